/*
 * Narrows a tree's property notifications down to one property of one node and hands them to a
 * callback.
 */
#include "scripting/ModelPropertyChangeEvent.h"

namespace velmora::Lirado::Scripting
{
ModelPropertyChangeEvent::ModelPropertyChangeEvent (juce::ValueTree node, juce::Identifier property, std::function<void()> callbackToUse)
    : watchedNode (std::move (node)), watchedProperty (property), callback (std::move (callbackToUse))
{
    watchedNode.addListener (this);
}

ModelPropertyChangeEvent::~ModelPropertyChangeEvent()
{
    watchedNode.removeListener (this);
}

void ModelPropertyChangeEvent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // JUCE also reports changes in descendants here; == compares node identity, so a child with
    // equal contents does not match.
    if (tree == watchedNode && property == watchedProperty && callback != nullptr)
        callback();
}
} // namespace velmora::Lirado::Scripting
