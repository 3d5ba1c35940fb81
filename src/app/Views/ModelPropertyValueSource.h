#pragma once

#include "model/ModelProperty.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmora::Lirado
{
/** A `juce::Value` source over one text property of the model, so that labels can show it; writes
    go through the property. Change messages are asynchronous. [message thread] */
class ModelPropertyValueSource : public juce::Value::ValueSource,
                                 private velmora::ModelPropertyListener
{
public:
    explicit ModelPropertyValueSource (velmora::ModelProperty<juce::String>& propertyToUse)
        : property (propertyToUse)
    {
        listenTo (property);
    }

    juce::var getValue() const override { return property.get(); }
    void setValue (const juce::var& newValue) override { property = newValue.toString(); }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { sendChangeMessage (false); }

    velmora::ModelProperty<juce::String>& property;
};
} // namespace velmora::Lirado
