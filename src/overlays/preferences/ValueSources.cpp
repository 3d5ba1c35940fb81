#include "overlays/preferences/ValueSources.h"

namespace velmora
{
ConstrainedValueSource::ConstrainedValueSource (const juce::Value& sourceToUse, RangeConstrainer rangeToUse)
    : source (sourceToUse),
      range (rangeToUse)
{
    source.addListener (this);
}

ConstrainedValueSource::~ConstrainedValueSource()
{
    source.removeListener (this);
}

juce::var ConstrainedValueSource::getValue() const
{
    return range.constrain (static_cast<double> (source.getValue()));
}

void ConstrainedValueSource::setValue (const juce::var& newValue)
{
    const auto constrained = range.constrain (static_cast<double> (newValue));

    // Compared with what is stored, not with what is shown: moving a control to the end of its range
    // stores that end even when the stored value lay beyond it.
    if (source.getValue().isDouble() && constrained == static_cast<double> (source.getValue()))
        return;

    source = constrained;
}

void ConstrainedValueSource::valueChanged (juce::Value&)
{
    sendChangeMessage (true);
}

ValueSourceAdapter::ValueSourceAdapter (const juce::Value& sourceToUse, Converter converterToUse)
    : source (sourceToUse),
      converter (std::move (converterToUse))
{
    source.addListener (this);
}

ValueSourceAdapter::~ValueSourceAdapter()
{
    source.removeListener (this);
}

juce::var ValueSourceAdapter::getValue() const
{
    return converter != nullptr ? converter (source.getValue()) : source.getValue();
}

void ValueSourceAdapter::valueChanged (juce::Value&)
{
    sendChangeMessage (false);
}
} // namespace velmora
