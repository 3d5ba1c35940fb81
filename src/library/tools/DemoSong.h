#pragma once

#include "model/File.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::Lirado::DemoSong
{
/** The demo song of the tutorial, made of synthetic instruments: twelve bars of 4/4 at 80 bpm (a
    bar lasts 3 s), the first downbeat at 0.01 s, in A minor, in three sections of four bars that
    start at 0.01 s, 12.01 s and 24.01 s; the third is a solo of a lead voice panned to the right
    over drums, bass and chords. 36.51 s of stereo audio at 22050 Hz. */
inline constexpr double sampleRate = 22050.0;
inline constexpr double beatsPerMinute = 80.0;
inline constexpr double firstDownbeatInSeconds = 0.01;
inline constexpr int numBars = 12;
inline constexpr int barsPerSection = 4;
inline constexpr double secondsPerBar = 4.0 * 60.0 / beatsPerMinute;
inline constexpr double lengthInSeconds = firstDownbeatInSeconds + numBars * secondsPerBar + 0.5;

/** The song's stereo audio, peaks at 0.9 or below. The same samples on every call (seeded noise).
    [any thread; allocates] */
juce::AudioBuffer<float> renderAudio();

/** Fills `document` with the song's analysis (tempo, key, time signature, the eighth-note beat
    pulse, sections and one chord per bar) and its view: step size "part", the loop on the first
    section, the waveform loop view, and a stored focus (off) on the band and the stereo positions
    of the lead voice. The document is marked opened. [message thread; allocates] */
void fillDocument (Model::File& document);
} // namespace velmora::Lirado::DemoSong
