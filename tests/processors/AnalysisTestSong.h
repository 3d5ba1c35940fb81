#pragma once

#include <vector>

namespace lirado::test
{
/** A synthetic song for the beats, sections and chords analysis: 44100 Hz stereo, 120 BPM in 4/4, thirty
    bars from 0.5 s in four sections A B A B of eight bars (the last B of six), one chord per bar (A: C, Am,
    F, G; B: F, G, Em, Am), drums throughout (B adds a bass line and sixteenth hi-hats). Noise from a fixed
    seed, so the song is the same on every machine. */
struct AnalysisTestSong
{
    static constexpr double sampleRate = 44100.0;
    static constexpr double tempoBpm = 120.0;
    static constexpr double firstBarSeconds = 0.5;
    static constexpr int numBars = 30;
    static constexpr double lengthSeconds = 62.0;

    /** How the song is played: the rock groove with its sections above, or one steady part whose
        loudest hits (snare and open hi-hat) fall on the off-beat eighth notes between kicks on every beat,
        over one chord (C) throughout: nothing in it marks a bar but the kick. */
    enum class Groove
    {
        rock,
        offBeatAccents
    };

    std::vector<std::vector<float>> channels; ///< two channels of lengthSeconds * sampleRate frames

    /** Renders the song. Allocates. */
    static AnalysisTestSong make (Groove groove = Groove::rock);
};
} // namespace lirado::test
