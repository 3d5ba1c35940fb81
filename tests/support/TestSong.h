#pragma once

#include "musictheory/TimeSignature.h"

#include <juce_core/juce_core.h>

namespace velmora::Lirado::Model
{
class Model;
}

namespace lirado::test
{
/** The song that time-line tests open: 60 s long, 4/4 at 120 bpm with its first downbeat at 0 s
    (30 bars of 2 s, an eighth-note beat every 0.25 s), three sections (0 s "Intro", 16 s "Verse",
    40 s "Chorus"), a chord on every bar (cycling C, Am, F, G), two bookmarks, a stereo waveform
    summary and spectrogram frames. */
struct TestSong
{
    static constexpr double lengthInSeconds = 60.0;
    static constexpr double bpm = 120.0;
    static constexpr double secondsPerBeat = 60.0 / bpm;
    static constexpr double secondsPerBar = 4.0 * secondsPerBeat;
    static constexpr int numBars = 30;

    /** Sample rate, channels and block length of the waveform summary. */
    static constexpr float waveformSampleRate = 44100.0f;
    static constexpr int waveformChannels = 2;
    static constexpr int samplesPerWaveformValue = 441;
    /** Seconds per stored waveform value (0.01 s). */
    static constexpr double secondsPerWaveformValue = samplesPerWaveformValue / static_cast<double> (waveformSampleRate);

    /** Low and high end of stored value `index` of `channel`: a deterministic envelope with a
        stroke on every beat; channel 1 is a little quieter and lopsided. */
    static juce::Range<float> getWaveformValue (int index, int channel);

    /** The peak of all stored values (the analysis' gain is its inverse). */
    static float getWaveformPeak();
};

/** Fills `model`'s open document with the test song and sets its load state to opened: file length,
    analysis (tempo, time signature, key, tuning, beats, sections, chords, waveform with gain,
    spectrogram frames), bookmarks, the grids, and a loop view showing 8 s .. 24 s. Writes outside
    the undo history and clears it afterwards. [message thread; allocates] */
void openTestSong (velmora::Lirado::Model::Model& model);

/** The same song in another time signature: an eighth-note beat every 0.25 s from 0 s, bars of as
    many eighths as `timeSignature` holds (6/8: 1.5 s bars); sections, chords and bookmarks as in
    the 4/4 song. */
void openTestSong (velmora::Lirado::Model::Model& model, velmora::MusicTheory::TimeSignature timeSignature);
} // namespace lirado::test
