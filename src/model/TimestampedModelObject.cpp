/*
 * Constructs the base before the timestamp, which attaches to the node the base holds by then.
 */
#include "model/TimestampedModelObject.h"

#include "model/Identifiers.h"

namespace velmora
{
TimestampedModelObject::TimestampedModelObject (juce::ValueTree node, juce::UndoManager* undo)
    : ModelObject (std::move (node), undo),
      timestamp (getTree(), Lirado::Model::IDs::timestamp, undo, juce::RelativeTime(), true)
{
}

// Passes the item itself instead of its tree; the unnamed tag only selects this overload.
TimestampedModelObject::TimestampedModelObject (juce::ValueTree node, juce::UndoManager* undo, HeardThroughList)
    : ModelObject (std::move (node), undo),
      timestamp (*this, Lirado::Model::IDs::timestamp, undo, juce::RelativeTime(), true)
{
}

TimestampedModelObject::~TimestampedModelObject() = default;
} // namespace velmora
