#include "model/Section.h"

#include "model/AnalysisIdentifiers.h"

namespace velmora::Lirado::Model
{
Section::Section (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo),
      partIndex (getTree(), AnalysisIDs::partIndex, undo, 0),
      label (getTree(), AnalysisIDs::label, undo, juce::String()),
      wasModified (getTree(), AnalysisIDs::wasModified, undo, false)
{
}

Section::~Section() = default;
} // namespace velmora::Lirado::Model
