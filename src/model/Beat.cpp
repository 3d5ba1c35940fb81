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
    // The order of the constructors above: the base writes the time, then the place in the bar;
    // a time equal to the default written first stays that default. Given whole to the node: no
    // change is announced per property.
    return juce::ValueTree (IDs::BEAT, { { IDs::timestamp, storedAfterWrite (time, juce::RelativeTime()) },
                                         { IDs::indexInRelationToDownbeat, storedAfterWrite (indexInBar, 0) } });
}
} // namespace velmora::Lirado::Model
