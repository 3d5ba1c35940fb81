#pragma once

#include "model/ValueTreeListenerHelper.h"

#include <functional>

namespace velmora::Lirado::Scripting
{
/** Calls its callback whenever one property of one tree changes: the tree itself, not one of its
    descendants, and only a real change (writing the value a property already has notifies
    nobody). Registers itself with the tree when created and unregisters when destroyed.
    [message thread] */
class ModelPropertyChangeEvent final : public velmora::ValueTreeListenerHelper
{
public:
    /** Starts listening to `property` of `node`. [message thread] */
    ModelPropertyChangeEvent (juce::ValueTree node, juce::Identifier property, std::function<void()> callback);

    /** Stops listening. [message thread] */
    ~ModelPropertyChangeEvent() override;

    /** Calls the callback when `tree` is the watched node and `property` the watched property. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    juce::ValueTree watchedNode;
    const juce::Identifier watchedProperty;
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (ModelPropertyChangeEvent)
};
} // namespace velmora::Lirado::Scripting
