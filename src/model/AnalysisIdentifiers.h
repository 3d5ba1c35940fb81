#pragma once

#include <juce_core/juce_core.h>

/** Names of the nodes and properties of the song analysis in the stored document tree: the
    "ANALYSIS" node, its lists of sections, chords and notes, and their items. Each C++ name equals
    the text stored in project files, so renaming one changes the file format. The shared
    "timestamp" of list items is Model::IDs::timestamp. */
namespace velmora::Lirado::Model::AnalysisIDs
{
#define LIRADO_ANALYSIS_DECLARE_ID(name) inline const juce::Identifier name { #name };

// The analysis node and its song-wide properties.
LIRADO_ANALYSIS_DECLARE_ID (ANALYSIS)
LIRADO_ANALYSIS_DECLARE_ID (INTERMEDIATE_RESULTS)
LIRADO_ANALYSIS_DECLARE_ID (tempo)
LIRADO_ANALYSIS_DECLARE_ID (tuningFrequency)
LIRADO_ANALYSIS_DECLARE_ID (key)
LIRADO_ANALYSIS_DECLARE_ID (timeSignature)
LIRADO_ANALYSIS_DECLARE_ID (rms)

// Sections ("parts" in the stored form).
LIRADO_ANALYSIS_DECLARE_ID (PARTS)
LIRADO_ANALYSIS_DECLARE_ID (PART)
LIRADO_ANALYSIS_DECLARE_ID (partIndex)
LIRADO_ANALYSIS_DECLARE_ID (label)
LIRADO_ANALYSIS_DECLARE_ID (wasModified)

// Chords.
LIRADO_ANALYSIS_DECLARE_ID (CHORDS)
LIRADO_ANALYSIS_DECLARE_ID (CHORD)
LIRADO_ANALYSIS_DECLARE_ID (chord)

// Notes.
LIRADO_ANALYSIS_DECLARE_ID (NOTES)
LIRADO_ANALYSIS_DECLARE_ID (NOTE)
LIRADO_ANALYSIS_DECLARE_ID (pitch)
LIRADO_ANALYSIS_DECLARE_ID (length)
LIRADO_ANALYSIS_DECLARE_ID (isMuted)

#undef LIRADO_ANALYSIS_DECLARE_ID
} // namespace velmora::Lirado::Model::AnalysisIDs
