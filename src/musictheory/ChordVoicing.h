#pragma once

#include "musictheory/Chord.h"
#include "musictheory/Key.h"
#include "musictheory/Pitch.h"

#include <concepts>

namespace velmora::MusicTheory
{
/** `pitchClass` in the octave that puts it from 6 semitones below to 5 semitones above the key's tonic in
    octave 4 (for C: MIDI 54..65, so E gives E4 and G gives G3). A key without tonic voices around C.
    A pitch class without letter gives the default pitch. [any thread; allocates nothing] */
Pitch voicePitchClassNearKey (const PitchClass& pitchClass, const Key& key);

/** Calls `function` with each pitch class of `chord`, root first, voiced near `key` by
    voicePitchClassNearKey; for chord playback and chord MIDI export. A chord without root calls nothing.
    [any thread] */
template <std::invocable<const Pitch&> Function>
void forEachVoicedChordPitch (const Chord& chord, const Key& key, Function&& function)
{
    if (chord.getRoot() == PitchClass::none)
        return;

    for (int i = 0; i < chord.getNumPitchClasses(); ++i)
        function (voicePitchClassNearKey (chord.getPitchClass (i), key));
}
} // namespace velmora::MusicTheory
