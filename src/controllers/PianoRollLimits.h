#pragma once

#include "musictheory/Frequency.h"
#include "musictheory/Pitch.h"

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** The frequency limits of the piano roll: C1 .. C7 at A4 = 440 Hz (32.70 Hz .. 2093.00 Hz), computed
    once. The spectrogram controller keeps the spectrogram's range within them and the piano-roll
    views draw their whole pitch axis over them. [any thread] */
inline juce::Range<MusicTheory::Frequency> getPianoRollFrequencyLimits()
{
    static const juce::Range<MusicTheory::Frequency> limits {
        MusicTheory::Pitch (MusicTheory::PitchClass::C, 1).getFrequency (MusicTheory::Frequency (440.0)),
        MusicTheory::Pitch (MusicTheory::PitchClass::C, 7).getFrequency (MusicTheory::Frequency (440.0))
    };
    return limits;
}
} // namespace velmora::Lirado
