#pragma once

#include <juce_core/juce_core.h>

namespace lirado::bench
{
/** Writes `minutes` of test music to `file` as 16-bit stereo at 44.1 kHz: chords of three harmonic tones
    changing every 2 s, with a click on every beat at 120 bpm. A ".flac" file is written as FLAC, any other
    as WAV. Replaces an existing file. False when the file could not be written. */
bool writeSyntheticSong (const juce::File& file, double minutes);
} // namespace lirado::bench
