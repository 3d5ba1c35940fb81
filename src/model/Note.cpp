/*
 * Binds a note's properties to its tree node; they use getTree() because `node` has already been
 * moved into the base by then.
 */
#include "model/Note.h"

#include "model/AnalysisIdentifiers.h"

namespace velmora::Lirado::Model
{
Note::Note (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo),
      pitch (getTree(), AnalysisIDs::pitch, undo, MusicTheory::Pitch()),
      length (getTree(), AnalysisIDs::length, undo, juce::RelativeTime()),
      isMuted (getTree(), AnalysisIDs::isMuted, undo, false)
{
}

Note::~Note() = default;
} // namespace velmora::Lirado::Model
