/*
 * Checks a chord-analysis front end by synthesising notes, streaming them through it in blocks and
 * comparing the frames that come out with known values or with a second run. A typical test builds
 * the front end for the song's rate, length and channel count, pushes the audio with feed, calls
 * Finish to complete the frames and then reads the pitch and bass series, the tuning or the
 * chroma. Both series share one time grid, and the bass axis is the low end of the pitch axis.
 * Tests share no front end, so each starts from a fresh state.
 */
#include "dsp/harmony/FerloFrontEnd.h"
#include "dsp/vector/VectorOperations.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Harmonic tones (six partials at 1/h) of the MIDI notes, `cents` off A = 440 Hz. */
std::vector<float> renderNotes (const std::vector<int>& notes, double seconds, double sampleRate, double cents = 0.0)
{
    std::vector<float> out (static_cast<size_t> (seconds * sampleRate), 0.f);
    for (const int note : notes)
    {
        // Note 69 gives 440 Hz and twelve notes double it, so note 57 gives 220 Hz; 1200 cents
        // also make an octave.
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0 + cents / 1200.0);
        // Partials at or above half the sample rate are left out because they would alias to other
        // pitches. One note peaks at no more than 0.1 * (1 + 1/2 + ... + 1/6) = 0.245, so even
        // four notes stay below 1.
        for (int h = 1; h <= 6 && f0 * h < sampleRate / 2; ++h)
            for (size_t n = 0; n < out.size(); ++n)
                out[n] += static_cast<float> (0.1 / h * std::sin (2.0 * pi * f0 * h * static_cast<double> (n) / sampleRate));
    }
    return out;
}

// Streams the whole song but leaves Finish to the caller, so a test can look at the state in
// between. The first channel sets the length, so the others must be at least as long. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void feed (FerloFrontEnd& frontEnd, std::vector<std::vector<float>>& channels, int blockFrames)
{
    const auto length = static_cast<int> (channels[0].size());
    std::vector<float*> pointers (channels.size());
    for (int start = 0; start < length; start += blockFrames)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        // The last block is usually shorter: 44100 samples in blocks of 1024 give 43 full blocks
        // and one of 68.
        ASSERT_TRUE (frontEnd.Process (pointers.data(), std::min (blockFrames, length - start)));
    }
}

// Turns the constructor's outcome into a string that names the rejected argument. Exceptions of
// other types pass through and fail the test.
std::string creationError (float rate, int size, int channels)
{
    try
    {
        FerloFrontEnd frontEnd (rate, size, channels);
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "created";
}

class ChordFrontEnd : public ::testing::Test
{
protected:
    void SetUp() override { vmrfInitDispatch (-1); }
};
} // namespace

TEST_F (ChordFrontEnd, CreationChecksInOrder)
{
    // All three arguments are bad here, yet the rate must be the one reported; the later cases
    // repair one argument at a time to expose the next check.
    EXPECT_EQ (creationError (0.f, 0, 0), "fSampleRate");
    // NaN makes every ordered comparison false, so a check written as rate <= 0 would let it
    // through.
    EXPECT_EQ (creationError (std::nanf (""), 10, 1), "fSampleRate");
    EXPECT_EQ (creationError (44100.f, 0, 0), "iFileSizeInFrames");
    EXPECT_EQ (creationError (44100.f, 1, 0), "iNumOfChannels");
    EXPECT_EQ (creationError (44100.f, 1, 1), "created");
}

TEST_F (ChordFrontEnd, DimensionsAxesAndInfo)
{
    FerloFrontEnd frontEnd (44100.f, 44100, 1);
    EXPECT_EQ (frontEnd.GetPitchSeries().GetDimension(), 256);
    EXPECT_EQ (frontEnd.GetBassSeries().GetDimension(), 112);
    const auto pitchAxis = frontEnd.GetAxis (frontEnd.GetPitchSeries());
    const auto bassAxis = frontEnd.GetAxis (frontEnd.GetBassSeries());
    ASSERT_EQ (pitchAxis.size(), 256u);
    ASSERT_EQ (bassAxis.size(), 112u);
    // Bins are spaced 36 to the octave: bin 111 is 220 Hz, bin 147 = 111 + 36 is 440 Hz, and bin
    // 255 = 147 + 108 lies three octaves higher at 3520 Hz.
    EXPECT_NEAR (pitchAxis[0], 25.956539f, 1e-4f);
    EXPECT_NEAR (pitchAxis[111], 220.f, 1e-3f);
    EXPECT_NEAR (pitchAxis[147], 440.f, 1e-3f);
    EXPECT_NEAR (pitchAxis[255], 3520.f, 1e-2f);
    for (size_t i = 0; i < bassAxis.size(); ++i)
        EXPECT_EQ (bassAxis[i], pitchAxis[i]);
    // The bass dimension is every bin up to the one centred on 220 Hz: ceil (36 ln (220 / f0) / ln 2) + 1 in
    // single precision.
    const float f0 = 440.f * std::pow (2.0f, -4.0833335f);
    // The result lies at about 111, where rounding matters: a value slightly above 111 would be
    // raised to 112 and give 113 bins instead of 112.
    const float binOf220 = 36.f * std::log (220.f / f0) / std::log (2.0f);
    EXPECT_EQ (static_cast<int> (std::ceil (binOf220)) + 1, Ferlo::PitchExtraction::numBassBins);
    EXPECT_NEAR (bassAxis.back(), 220.f, 1e-3f);
    // The first bin outside the bass range is 220 * 2^(1/36), about 224.3 Hz.
    EXPECT_GT (pitchAxis[112], 221.f);

    // The axis travels with its series: a clone is a separate copy.
    const auto* info = frontEnd.GetPitchSeries().GetInfo();
    ASSERT_NE (info, nullptr);
    const auto clone = info->Clone();
    ASSERT_NE (clone.get(), info);
    EXPECT_EQ (dynamic_cast<const PitchResultInfo&> (*clone).getFrequencies(), pitchAxis);
}

TEST_F (ChordFrontEnd, FrameTimesAndCountsWhateverTheRate)
{
    struct Case
    {
        float rate;
        double seconds;
    };
    for (const Case c : { Case { 44100.f, 2.0 }, Case { 48000.f, 1.5 }, Case { 22050.f, 2.0 }, Case { 11025.f, 1.0 }, Case { 8000.f, 1.0 } })
    {
        std::vector<std::vector<float>> song { renderNotes ({ 60, 64, 67 }, c.seconds, c.rate) };
        FerloFrontEnd frontEnd (c.rate, static_cast<int> (song[0].size()), 1);
        feed (frontEnd, song, 1024);
        frontEnd.Finish();
        const auto& series = frontEnd.GetPitchSeries();
        const int frames = series.GetNumFrames();
        // About one frame per 512 resampled samples of the song, plus the frames that Finish adds.
        const double resampledLength = c.seconds * 11025.0;
        // Two seconds give 22050 / 512 + 1, about 44.07, so 42 to 46 frames pass.
        EXPECT_NEAR (frames, resampledLength / 512.0 + 1.0, 2.5) << c.rate;
        EXPECT_EQ (frontEnd.GetBassSeries().GetNumFrames(), frames);
        for (int k = 0; k < frames; ++k)
        {
            // Frame times follow the 11025 Hz grid whatever the input rate. They are compared
            // exactly, so the series must round as this single-precision division does.
            ASSERT_EQ (series.GetTime (k), static_cast<float> (512 * k) / 11025.f) << c.rate << " " << k;
            ASSERT_EQ (frontEnd.GetBassSeries().GetTime (k), series.GetTime (k));
        }
        EXPECT_EQ (series.GetTime (0), 0.f);
    }
}

TEST_F (ChordFrontEnd, VeryShortSongGivesOneFrame)
{
    // About 1764 samples, or 441 after resampling, which is less than one 512-sample hop. No frame
    // exists until Finish adds it.
    std::vector<std::vector<float>> song { renderNotes ({ 57 }, 0.04, 44100.0) };
    FerloFrontEnd frontEnd (44100.f, static_cast<int> (song[0].size()), 1);
    feed (frontEnd, song, 1024);
    EXPECT_EQ (frontEnd.GetPitchSeries().GetNumFrames(), 0);
    frontEnd.Finish();
    EXPECT_EQ (frontEnd.GetPitchSeries().GetNumFrames(), 1);

    // Finish must also work with no audio at all and still deliver one frame.
    FerloFrontEnd neverFed (44100.f, 10, 2);
    neverFed.Finish();
    EXPECT_EQ (neverFed.GetPitchSeries().GetNumFrames(), 1);
}

TEST_F (ChordFrontEnd, BlockSizeDoesNotChangeTheFrames)
{
    const auto part = renderNotes ({ 48, 64, 67, 71 }, 1.5, 11025.0);
    std::vector<std::vector<float>> song { part };
    FerloFrontEnd small (11025.f, static_cast<int> (part.size()), 1), large (11025.f, static_cast<int> (part.size()), 1);
    feed (small, song, 1024);
    // A block of 16384 frames must be accepted; the last test shows that 16385 is refused.
    feed (large, song, 16384);
    small.Finish();
    large.Finish();
    ASSERT_EQ (small.GetPitchSeries().GetNumFrames(), large.GetPitchSeries().GetNumFrames());
    for (int k = 0; k < small.GetPitchSeries().GetNumFrames(); ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (small.GetPitchSeries().GetFrame (k)[i], large.GetPitchSeries().GetFrame (k)[i],
                         1e-3f * (1.f + std::fabs (large.GetPitchSeries().GetFrame (k)[i])))
                << k << " " << i;
    EXPECT_FLOAT_EQ (small.GetTuningFrequency(), large.GetTuningFrequency());
}

TEST_F (ChordFrontEnd, ThreadCountDoesNotChangeTheFrames)
{
    // Long enough for several batches of frames and a part batch before the end; a silent gap and
    // a second chord so that neighbouring frames differ.
    auto song = renderNotes ({ 48, 64, 67, 71 }, 4.0, 22050.0);
    const auto second = renderNotes ({ 45, 60, 64, 69 }, 3.3, 22050.0);
    song.resize (song.size() + 11025, 0.f);
    song.insert (song.end(), second.begin(), second.end());
    std::vector<std::vector<float>> channels { song };
    const auto size = static_cast<int> (song.size());

    FerloFrontEnd reference (22050.f, size, 1);
    feed (reference, channels, 4096);
    reference.Finish();

    for (const int threads : { 2, 3, 5 })
    {
        FerloFrontEnd threaded (22050.f, size, 1);
        // Set before the first block, so the whole song runs with this thread count.
        threaded.setNumThreads (threads);
        feed (threaded, channels, 4096);
        threaded.Finish();

        // Pointers to the two getters let one loop compare both series. Equality is exact, unlike
        // in the block size test: sharing out the work must not alter a single value.
        for (const auto series : { &FerloFrontEnd::GetPitchSeries, &FerloFrontEnd::GetBassSeries })
        {
            const auto& expected = (reference.*series)();
            const auto& actual = (threaded.*series)();
            ASSERT_EQ (actual.GetNumFrames(), expected.GetNumFrames()) << threads;
            for (int k = 0; k < expected.GetNumFrames(); ++k)
            {
                ASSERT_EQ (actual.GetTime (k), expected.GetTime (k)) << threads << " " << k;
                for (int i = 0; i < expected.GetDimension(); ++i)
                    ASSERT_EQ (actual.GetFrame (k)[i], expected.GetFrame (k)[i]) << threads << " " << k << " " << i;
            }
        }
        EXPECT_EQ (threaded.GetTuningFrequency(), reference.GetTuningFrequency()) << threads;
    }
}

// Two copies of a signal must count as one, so the channel count may not change the level of the
// frames beyond rounding.
TEST_F (ChordFrontEnd, StereoOfEqualChannelsGivesTheMonoFrames)
{
    const auto part = renderNotes ({ 45, 57, 60, 64 }, 1.0, 44100.0);
    std::vector<std::vector<float>> mono { part }, stereo { part, part };
    FerloFrontEnd one (44100.f, 44100, 1), two (44100.f, 44100, 2);
    feed (one, mono, 1024);
    feed (two, stereo, 1024);
    one.Finish();
    two.Finish();
    ASSERT_EQ (one.GetPitchSeries().GetNumFrames(), two.GetPitchSeries().GetNumFrames());
    for (int k = 0; k < one.GetPitchSeries().GetNumFrames(); ++k)
    {
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (one.GetPitchSeries().GetFrame (k)[i], two.GetPitchSeries().GetFrame (k)[i],
                         1e-3f * (1.f + std::fabs (one.GetPitchSeries().GetFrame (k)[i])));
        for (int i = 0; i < 112; ++i)
            ASSERT_NEAR (one.GetBassSeries().GetFrame (k)[i], two.GetBassSeries().GetFrame (k)[i],
                         1e-3f * (1.f + std::fabs (one.GetBassSeries().GetFrame (k)[i])));
    }
}

TEST_F (ChordFrontEnd, SilenceGivesZeroChroma)
{
    std::vector<std::vector<float>> song { std::vector<float> (44100, 0.f) };
    FerloFrontEnd frontEnd (44100.f, 44100, 1);
    feed (frontEnd, song, 1024);
    frontEnd.Finish();
    // Chroma halves normally sum to 1, so a silent frame is the case where normalising could
    // divide by zero; it must give exact zeros, not NaN.
    const auto chroma = frontEnd.ComputeChroma();
    ASSERT_GT (chroma->GetNumFrames(), 0);
    for (int k = 0; k < chroma->GetNumFrames(); ++k)
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ (chroma->GetFrame (k)[i], 0.f);
    // With nothing to measure, the tuning estimate ends at 440 Hz.
    EXPECT_NEAR (frontEnd.GetTuningFrequency(), 440.f, 0.01f);
}

TEST_F (ChordFrontEnd, ChromaOfATriadWithItsBass)
{
    // C major triad over a low C, and A minor over a low A: treble chroma on the triad, bass chroma on the root.
    struct Case
    {
        std::vector<int> notes;
        std::vector<int> triad;
        int bass;
    };
    // Triad and bass are pitch classes, the note modulo 12 with C as 0: 64 gives 4, 67 gives 7 and
    // 45 gives 9.
    const Case cases[] { { { 36, 60, 64, 67 }, { 0, 4, 7 }, 0 }, { { 45, 57, 60, 64 }, { 9, 0, 4 }, 9 } };
    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> song { renderNotes (c.notes, 1.0, 44100.0) };
        FerloFrontEnd frontEnd (44100.f, 44100, 1);
        feed (frontEnd, song, 1024);
        frontEnd.Finish();
        const auto chroma = frontEnd.ComputeChroma();
        ASSERT_EQ (chroma->GetDimension(), 24);
        ASSERT_EQ (chroma->GetNumFrames(), frontEnd.GetPitchSeries().GetNumFrames());
        // The middle frame is farthest from the song's start and end. Its first 12 values are
        // treble, the next 12 bass.
        const float* middle = chroma->GetFrame (chroma->GetNumFrames() / 2);
        double trebleSum = 0.0, bassSum = 0.0, onTriad = 0.0;
        int bassPeak = 0;
        for (int i = 0; i < 12; ++i)
        {
            trebleSum += middle[i];
            bassSum += middle[12 + i];
            if (std::find (c.triad.begin(), c.triad.end(), i) != c.triad.end())
                onTriad += middle[i];
            if (middle[12 + i] > middle[12 + bassPeak])
                bassPeak = i;
        }
        // Treble and bass are normalised separately, each to a sum of 1.
        EXPECT_NEAR (trebleSum, 1.0, 1e-5);
        EXPECT_NEAR (bassSum, 1.0, 1e-5);
        // Some energy falls outside the triad because partials have pitches of their own: the
        // third partial of note 64 lies near note 83, class 11.
        EXPECT_GT (onTriad, 0.7);
        // An all-zero bass half would also leave the peak at 0, the expected value for C; the
        // bassSum check rules that out.
        EXPECT_EQ (bassPeak, c.bass);
    }
}

TEST_F (ChordFrontEnd, TuningEstimateAndRange)
{
    for (const double cents : { -30.0, 0.0, 20.0 })
    {
        std::vector<std::vector<float>> song { renderNotes ({ 48, 60, 64, 67 }, 1.0, 44100.0, cents) };
        FerloFrontEnd frontEnd (44100.f, 44100, 1);
        // Zero means that no tuning has been estimated or set yet.
        EXPECT_EQ (frontEnd.GetTuningFrequency(), 0.f);
        feed (frontEnd, song, 1024);
        frontEnd.Finish();
        // Converts the estimate back to cents: -30 cents is about 432.4 Hz. The margin of 8 is
        // smaller than both offsets, so an estimate stuck at 440 Hz would fail.
        EXPECT_NEAR (1200.0 * std::log2 (frontEnd.GetTuningFrequency() / 440.0), cents, 8.0) << cents;
    }

    FerloFrontEnd frontEnd (44100.f, 44100, 1);
    struct Case
    {
        float hertz;
        bool accepted;
    };
    // The accepted range fits a quarter tone either side of 440 Hz, about 427.47 to 452.893, and
    // the cases sit close to both limits.
    for (const Case c : { Case { 427.4f, false }, Case { 427.5f, true }, Case { 440.f, true }, Case { 420.f, false }, Case { 460.f, false },
                          Case { 452.89f, true }, Case { 452.9f, false }, Case { std::nanf (""), false } })
    {
        // A refused value must leave the previous tuning in place: after 440 is set, 420 and 460
        // change nothing.
        const float before = frontEnd.GetTuningFrequency();
        EXPECT_EQ (frontEnd.SetTuningFrequency (c.hertz), c.accepted) << c.hertz;
        EXPECT_EQ (frontEnd.GetTuningFrequency(), c.accepted ? c.hertz : before) << c.hertz;
    }
}

TEST_F (ChordFrontEnd, ProcessAllocatesNothingWithinTheReservedLength)
{
    auto part = renderNotes ({ 60, 64, 67 }, 1.0, 44100.0);
    FerloFrontEnd frontEnd (44100.f, static_cast<int> (part.size()), 1);
    float* channels[1] {};
    const auto length = static_cast<int> (part.size());
    // Created after the song and the front end, so their allocations stay out of the count. The
    // loop is written out because feed allocates its pointer vector.
    lirado::test::AllocationGuard guard;
    for (int start = 0; start < length; start += 1024)
    {
        channels[0] = part.data() + start;
        ASSERT_TRUE (frontEnd.Process (channels, std::min (1024, length - start)));
    }
    EXPECT_EQ (guard.getAllocationCount(), 0u);
    // One frame above the largest accepted block is refused through the return value, not an
    // exception.
    EXPECT_FALSE (frontEnd.Process (channels, 16385));
}
