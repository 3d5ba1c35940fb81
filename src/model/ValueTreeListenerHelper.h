#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
/** A value-tree listener whose callbacks do nothing, so that properties and lists override only
    what they need. [message thread] */
class ValueTreeListenerHelper : public juce::ValueTree::Listener
{
public:
    ~ValueTreeListenerHelper() override = default;

    /** Ignored unless overridden. */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    /** Ignored unless overridden. */
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}

    /** Ignored unless overridden. */
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}

    /** Ignored unless overridden. */
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}

    /** Ignored unless overridden. */
    void valueTreeParentChanged (juce::ValueTree&) override {}
};
} // namespace velmora
