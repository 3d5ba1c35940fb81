#include "model/Chord.h"

#include "model/AnalysisIdentifiers.h"
#include "model/Identifiers.h"

namespace velmora::Lirado::Model
{
Chord::Chord (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo),
      chord (getTree(), AnalysisIDs::chord, undo, MusicTheory::Chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major))
{
}

Chord::~Chord() = default;

juce::ValueTree Chord::createNode (juce::RelativeTime time, const MusicTheory::Chord& value)
{
    // As a Chord built on an empty node stores them: the base writes the time; the chord follows
    // only when it differs from its default.
    juce::ValueTree node (AnalysisIDs::CHORD);
    node.setProperty (IDs::timestamp, storedAfterWrite (time, juce::RelativeTime()), nullptr);
    const MusicTheory::Chord defaultChord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major);

    if (! ModelValueEquality<MusicTheory::Chord>::areEqual (value, defaultChord))
        node.setProperty (AnalysisIDs::chord, StoredForm<MusicTheory::Chord>::toVar (value), nullptr);

    return node;
}
} // namespace velmora::Lirado::Model
