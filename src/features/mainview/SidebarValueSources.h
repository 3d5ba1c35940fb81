#pragma once

#include "model/ModelProperty.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::MainView
{
/** A boolean model property as a `juce::Value` source for a toggle button. A write that changes
    the value is a gesture of its own: it begins a new step named `undoStepName` in the property's
    own undo history, so that it never joins the step of an earlier edit, and then writes. Changes
    reach the value's listeners asynchronously.
    [message thread] */
class BoolModelPropertyValueSource : public juce::Value::ValueSource,
                                     private velmora::ModelPropertyListener
{
public:
    BoolModelPropertyValueSource (velmora::ModelProperty<bool>& propertyToUse, const juce::String& undoStepName)
        : property (propertyToUse),
          stepName (undoStepName)
    {
        listenTo (property);
    }

    juce::var getValue() const override { return property.get(); }

    void setValue (const juce::var& newValue) override { property.setAsGesture (static_cast<bool> (newValue), stepName); }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { sendChangeMessage (false); }

    velmora::ModelProperty<bool>& property;
    juce::String stepName;
};

/** The "label" of a bookmark or section as the text of a list row. It holds the item's node
    through values only, so a row that outlives its item (the list is rebuilt a moment later) reads
    and writes a detached node and harms nothing.

    Writing a text that is empty or equals the current label does nothing; any other text starts a
    new undo step and writes, first, each of `flagsToSet` as true, then the label. When the label
    changes (an edit, undo or redo), the row hears of it one message-loop turn later.
    [message thread] */
class ItemLabelValueSource : public juce::Value::ValueSource,
                             private juce::Value::Listener
{
public:
    ItemLabelValueSource (velmora::ModelProperty<juce::String>& labelProperty, juce::UndoManager& undoManagerToUse,
                          const juce::String& undoStepName, juce::Array<juce::Value> flagsToSet = {})
        : label (labelProperty.getPropertyAsValue (&undoManagerToUse)),
          flags (std::move (flagsToSet)),
          undoManager (undoManagerToUse),
          stepName (undoStepName)
    {
        label.addListener (this);
    }

    ~ItemLabelValueSource() override { label.removeListener (this); }

    juce::var getValue() const override { return label.getValue().toString(); }

    void setValue (const juce::var& newValue) override
    {
        const auto text = newValue.toString();

        if (text.isEmpty() || text == label.getValue().toString())
            return;

        undoManager.beginNewTransaction (stepName);

        for (auto& flag : flags)
            flag.setValue (true);

        label.setValue (text);
    }

private:
    // The node's value already reports changes one loop turn late; the row hears at that moment.
    void valueChanged (juce::Value&) override { sendChangeMessage (true); }

    juce::Value label;
    juce::Array<juce::Value> flags;
    juce::UndoManager& undoManager;
    juce::String stepName;
};
} // namespace velmora::Lirado::Features::MainView
