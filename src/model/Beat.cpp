#include "model/Beat.h"

#include "model/Identifiers.h"

namespace velmora::Lirado::Model
{
Beat::Beat (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo, HeardThroughList()),
      indexInRelationToDownbeat (*this, IDs::indexInRelationToDownbeat, undo, 0, true)
{
}

Beat::~Beat() = default;

juce::ValueTree Beat::createNode (juce::RelativeTime time, int indexInBar)
{
    // The order of the constructors above: the base writes the time, then the place in the bar.
    juce::ValueTree node (IDs::BEAT);
    node.setProperty (IDs::timestamp, StoredForm<juce::RelativeTime>::toVar (time), nullptr);
    node.setProperty (IDs::indexInRelationToDownbeat, StoredForm<int>::toVar (indexInBar), nullptr);
    return node;
}
} // namespace velmora::Lirado::Model
