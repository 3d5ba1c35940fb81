#pragma once

#include <juce_core/juce_core.h>

/** Names of the stored state of the beats, sections and chords analysis: the node type and its properties.
    The C++ name is the stored string. */
namespace velmora::Lirado::BeatsSectionsAndChordsIdentifiers
{
#define VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER(name) inline const juce::Identifier name { #name };
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (BeatsPartsAndChordsProcessor)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (sampleRate)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (numChannels)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (fileSizeInSamples)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (firstDownBeatIndex)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (mettraVersion)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (mettraPreAnalysisResult)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (initialMettraResult)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (mettraResult)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (ostinelVersion)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (ostinelDataChunk)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (ferloVersion)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (ferloDataChunk)
VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER (tuningFrequency)
#undef VELMORA_BEATS_SECTIONS_AND_CHORDS_IDENTIFIER
} // namespace velmora::Lirado::BeatsSectionsAndChordsIdentifiers
