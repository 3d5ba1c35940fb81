#include "model/Section.h"

#include "model/AnalysisIdentifiers.h"
#include "model/Identifiers.h"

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

juce::ValueTree Section::createNode (juce::RelativeTime time, int partIndexToUse, const juce::String& labelToUse)
{
    // As a Section built on an empty node stores them: the base writes the time; the kind and the
    // label are written after it, each only when it differs from its default.
    juce::ValueTree node (AnalysisIDs::PART);
    node.setProperty (IDs::timestamp, storedAfterWrite (time, juce::RelativeTime()), nullptr);

    if (partIndexToUse != 0)
        node.setProperty (AnalysisIDs::partIndex, StoredForm<int>::toVar (partIndexToUse), nullptr);

    if (labelToUse.isNotEmpty())
        node.setProperty (AnalysisIDs::label, StoredForm<juce::String>::toVar (labelToUse), nullptr);

    return node;
}
} // namespace velmora::Lirado::Model
