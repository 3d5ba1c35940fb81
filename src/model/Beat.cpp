#include "model/Beat.h"

#include "model/Identifiers.h"

namespace velmora::Lirado::Model
{
Beat::Beat (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo),
      indexInRelationToDownbeat (getTree(), IDs::indexInRelationToDownbeat, undo, 0, true)
{
}

Beat::~Beat() = default;
} // namespace velmora::Lirado::Model
