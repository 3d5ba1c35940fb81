#include "model/Chord.h"

#include "model/AnalysisIdentifiers.h"

namespace velmora::Lirado::Model
{
Chord::Chord (juce::ValueTree node, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (node), undo),
      chord (getTree(), AnalysisIDs::chord, undo, MusicTheory::Chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major))
{
}

Chord::~Chord() = default;
} // namespace velmora::Lirado::Model
