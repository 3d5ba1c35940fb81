#pragma once

#include "model/ModelObject.h"
#include "model/ModelProperty.h"

namespace velmora
{
/** Base of every list item that has a position in time. [message thread only] */
class TimestampedModelObject : public ModelObject
{
public:
    /** Wraps `node`; writes the "timestamp" default (0 s) outside the undo history when absent. */
    TimestampedModelObject (juce::ValueTree node, juce::UndoManager* undoManager);

    /** Selects the constructor whose timestamp hears the node through the list of the item. */
    struct HeardThroughList
    {
    };

    /** Wraps `node` like the constructor above, with a timestamp that hears its node through the
        list mirroring this item (see ModelProperty's item constructor). */
    TimestampedModelObject (juce::ValueTree node, juce::UndoManager* undoManager, HeardThroughList);

    ~TimestampedModelObject() override;

    /** Time of the item, seconds from the song start; default 0 s, always present in the node. */
    ModelProperty<juce::RelativeTime> timestamp;
};
} // namespace velmora
