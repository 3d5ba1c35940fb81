/*
 * Checks the generators against levels and positions worked out by hand, using the measuring
 * functions on their output, and checks the WAV writer and reader against each other through files
 * in the temporary directory.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace lirado::test;

TEST (TestSignals, SineHasItsFrequencyAndLevel)
{
    // One second holds 441 whole periods, so no partial period shifts the level away from
    // amplitude / sqrt (2).
    const auto sine = makeSine (441.0, 44100.0, 44100, 0.5f);
    EXPECT_NEAR (measureFrequencyByZeroCrossings (sine, 44100.0), 441.0, 0.01);
    EXPECT_NEAR (measureRms (sine), 0.5 / std::sqrt (2.0), 1e-4);
}

TEST (TestSignals, NoiseIsRepeatableBySeed)
{
    EXPECT_EQ (makeNoise (7, 256), makeNoise (7, 256));
    EXPECT_NE (makeNoise (7, 256), makeNoise (8, 256));
    // A uniform value in [-1, 1) has a mean square of 1/3.
    EXPECT_NEAR (measureRms (makeNoise (1, 100000)), 1.0 / std::sqrt (3.0), 0.01);
}

TEST (TestSignals, ClickTrackPutsOneClickPerBeat)
{
    // A beat is 500 samples, so clicks start at 0, 500, 1000 and 1500, and the one at 500 ends
    // before 510.
    const auto clicks = makeClickTrack (120.0, 1000.0, 2000, 10);
    int onsets = 0;
    for (std::size_t i = 0; i < clicks.size(); ++i)
        if (clicks[i] > 0.0f && (i == 0 || clicks[i - 1] == 0.0f))
            ++onsets;
    EXPECT_EQ (onsets, 4);
    EXPECT_EQ (clicks[500], 1.0f);
    EXPECT_EQ (clicks[510], 0.0f);
}

TEST (TestSignals, WavRoundTripsAtEachDepth)
{
    struct Case { int bits; double tolerance; };
    // Rounding to the nearest code is off by at most half a step; 32-bit float must come back
    // exactly.
    for (const auto c : { Case { 16, 0.5 / 32768.0 }, Case { 24, 0.5 / 8388608.0 }, Case { 32, 0.0 } })
    {
        WavData original;
        original.sampleRateHz = 48000.0;
        original.numChannels = 2;
        // A peak of 0.9 keeps clear of the clamp at full scale, which would exceed the tolerance.
        original.interleavedSamples = makeNoise (3, 2 * 1000, 0.9f);

        const auto path = (std::filesystem::temp_directory_path() / ("lirado-wav-" + std::to_string (c.bits) + ".wav")).string();
        ASSERT_TRUE (writeWavFile (path, original, c.bits));
        const auto readBack = readWavFile (path);
        std::filesystem::remove (path);

        EXPECT_EQ (readBack.sampleRateHz, 48000.0);
        EXPECT_EQ (readBack.numChannels, 2);
        ASSERT_EQ (readBack.interleavedSamples.size(), original.interleavedSamples.size());
        for (std::size_t i = 0; i < original.interleavedSamples.size(); ++i)
            ASSERT_NEAR (readBack.interleavedSamples[i], original.interleavedSamples[i], c.tolerance) << c.bits << " bit, sample " << i;
    }
}

TEST (TestSignals, ReadingSomethingElseThrows)
{
    const auto path = (std::filesystem::temp_directory_path() / "lirado-not-a-wav.wav").string();
    {
        std::FILE* f = std::fopen (path.c_str(), "wb");
        // Passes the RIFF/WAVE test, but the 4 bytes left are too few for a chunk header, so the
        // reader ends without a data chunk.
        std::fputs ("RIFF1234WAVEjunk", f);
        std::fclose (f);
    }
    EXPECT_THROW (readWavFile (path), std::runtime_error);
    EXPECT_THROW (readWavFile (path + ".missing"), std::runtime_error);
    std::filesystem::remove (path);
}
