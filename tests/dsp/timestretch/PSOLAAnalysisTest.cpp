// PSOLA analysis: marks one period apart near half a window, whole periods for shorter periods, silence,
// onsets and the flush at the end of a stream.

#include "PsolaTestSignals.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace psola_test;

namespace
{
constexpr double rate = 44100.0;

// Samples after position p at which the tone's phase has advanced by one whole cycle (linear
// interpolation of the running phase).
double onePeriodAfter (const std::vector<double>& phase, int p)
{
    // The phase is counted in cycles, not radians, so one period later means 1.0 more. The caller
    // must pick p so that a full cycle still follows in `phase`.
    const double target = phase[static_cast<std::size_t> (p)] + 1.0;
    std::size_t n = static_cast<std::size_t> (p);
    while (n + 1 < phase.size() && phase[n + 1] < target)
        ++n;
    // The loop stops with the target between phase[n] and phase[n + 1]; the fraction places it
    // between the two samples, so periods need not be whole numbers.
    const double fraction = (target - phase[n]) / (phase[n + 1] - phase[n]);
    return static_cast<double> (n) + fraction - p;
}
} // namespace

TEST (PSOLAAnalysis, SilenceGivesUnvoicedMarksEveryHalfWindow)
{
    struct Case
    {
        float sampleRate;
        int halfWindow;
    };
    // The half window doubles with the rate range, from 128 samples at 22050 Hz to 2048 at 384000
    // Hz. At 44100 Hz the full window is 512 samples.
    const Case cases[] = { { 22050.0f, 128 }, { 44100.0f, 256 }, { 96000.0f, 512 }, { 192000.0f, 1024 }, { 384000.0f, 2048 } };
    for (const auto& c : cases)
    {
        AnalysisRig rig (c.sampleRate);
        rig.feed (std::vector<float> (static_cast<std::size_t> (c.halfWindow) * 40, 0.0f), 700);
        const int count = rig.store->GetNumOfMarks();
        // The signal is 40 half windows long; the lower limit leaves room for the input the
        // analysis still holds back at the end.
        ASSERT_GT (count, 20) << c.sampleRate;
        for (int i = 0; i + 1 < count; ++i)
        {
            // Without a period to follow, marks fall back to a fixed grid. Distance i runs from
            // mark i to mark i + 1, so the last mark has none and the loop stops one short.
            EXPECT_EQ (rig.store->GetDistance (i), c.halfWindow) << c.sampleRate << " mark " << i;
            // Values are read from mark i + 1 because mark 0 is in the store before any input
            // arrives and describes no analysed stretch.
            EXPECT_EQ (rig.store->GetEnergy (i + 1), 0.0f);
            EXPECT_EQ (rig.store->GetVoicing (i + 1), 0.0f);
            EXPECT_EQ (rig.store->GetOnset (i + 1), 0.0f);
        }
    }
}

// A tone whose period is near half the 512-sample window: one mark per period, also while it glides.
TEST (PSOLAAnalysis, MarksFollowAPeriodNearHalfTheWindow)
{
    struct Case
    {
        const char* name;
        double startHz, endHz;
    };
    // Frequencies are written as rate / period, so the period in samples can be read directly; all
    // lie close to the half window of 256.
    const Case cases[] = { { "steady 250 samples", rate / 250.0, rate / 250.0 },
                           { "steady 262 samples", rate / 262.0, rate / 262.0 },
                           { "glide 276 to 236 samples", rate / 276.0, rate / 236.0 },
                           { "glide 240 to 270 samples", rate / 240.0, rate / 270.0 } };
    const std::size_t length = 2 * 44100;
    for (const auto& c : cases)
    {
        std::vector<double> phase;
        // The frequency runs in a straight line from startHz to endHz over the signal, and the
        // running phase is kept as the reference for the marks.
        const auto tone = makeHarmonicTone (length, rate, [&] (double n) {
            return c.startHz + (c.endHz - c.startHz) * n / static_cast<double> (length);
        }, 0.3, &phase);
        AnalysisRig rig (static_cast<float> (rate));
        EXPECT_NO_ALLOCATION (rig.feed (tone));
        const auto marks = rig.positions();
        // Even the longest period, 276 samples, fits 319 times into 88200, so one mark per period
        // gives more than 300. Marks at every second period would fail.
        ASSERT_GT (marks.size(), 300u) << c.name;
        double worst = 0.0;
        // The first marks settle from the initial search; the last one has no successor.
        for (std::size_t i = 3; i + 1 < marks.size(); ++i)
        {
            // The expected distance starts at the mark actually found, not at an ideal grid, so
            // small errors don't add up and the changing period of a glide is taken at the right
            // place.
            const double expected = onePeriodAfter (phase, marks[i]);
            const double error = (marks[i + 1] - marks[i]) - expected;
            worst = std::max (worst, std::fabs (error));
            EXPECT_NEAR (marks[i + 1] - marks[i], expected, 2.0) << c.name << " mark " << i << " at " << marks[i];
            // 12 is the voicing value these tests expect for a sounding periodic stretch; silence
            // gives 0.
            EXPECT_EQ (rig.store->GetVoicing (static_cast<int> (i)), 12.0f);
        }
        std::printf ("%s: %zu marks, largest deviation from one period %.2f samples\n", c.name, marks.size(), worst);
    }
}

// Shorter periods: the mark spacing stays near half a window and is a whole number of periods.
TEST (PSOLAAnalysis, ShorterPeriodsGiveWholeNumbersOfPeriods)
{
    for (const double period : { 64.0, 100.0, 150.0, 90.5 })
    {
        const auto tone = makeHarmonicTone (44100, rate, [&] (double) { return rate / period; });
        AnalysisRig rig (static_cast<float> (rate));
        rig.feed (tone, 333);
        const auto marks = rig.positions();
        // Asks for an average spacing below about 440 samples, tighter than the limit on each
        // single distance.
        ASSERT_GT (marks.size(), 100u) << period;
        for (std::size_t i = 3; i + 1 < marks.size(); ++i)
        {
            const double distance = marks[i + 1] - marks[i];
            // The nearest whole number of periods. At period 100 a distance of 300 counts as 3 and
            // fits; 250 also rounds to 3 but misses by 50 and fails.
            const double periods = std::round (distance / period);
            EXPECT_GE (periods, 1.0) << period;
            // The two samples of tolerance are needed because marks sit on whole samples: three
            // periods of 90.5 make 271.5.
            EXPECT_NEAR (distance, periods * period, 2.0) << "period " << period << " mark " << i;
            EXPECT_GE (distance, 256.0 / 16.0);
            EXPECT_LE (distance, 512.0 + 2.0);
        }
    }
}

TEST (PSOLAAnalysis, ChannelsAreSummedWithoutScaling)
{
    const auto tone = makeHarmonicTone (8192, rate, [] (double) { return 180.0; });
    // Two equal channels add up to twice the tone, so the mono reference is the doubled signal. If
    // the channels were averaged, the stereo energies would be a quarter of these.
    std::vector<float> doubled (tone.size());
    for (std::size_t n = 0; n < tone.size(); ++n)
        doubled[n] = 2.0f * tone[n];

    AnalysisRig mono (static_cast<float> (rate));
    mono.feed (doubled);
    AnalysisRig stereo (static_cast<float> (rate), 2);
    float* channels[] = { const_cast<float*> (tone.data()), const_cast<float*> (tone.data()) };
    EXPECT_EQ (stereo.analysis->Process (channels, static_cast<int> (tone.size())), 0);

    ASSERT_EQ (mono.store->GetNumOfMarks(), stereo.store->GetNumOfMarks());
    for (int i = 0; i < mono.store->GetNumOfMarks(); ++i)
    {
        EXPECT_EQ (mono.store->GetPosition (i), stereo.store->GetPosition (i));
        EXPECT_FLOAT_EQ (mono.store->GetEnergy (i), stereo.store->GetEnergy (i));
    }
    // Mean square of the summed channels over the stretch before each mark.
    const int last = mono.store->GetNumOfMarks() - 1;
    double sum = 0.0;
    // The energy of a mark covers the stretch that ends at it, from the previous mark up to but
    // not including its own position. Its length is therefore the distance stored with the
    // previous mark.
    for (int n = mono.store->GetPosition (last - 1); n < mono.store->GetPosition (last); ++n)
        sum += static_cast<double> (doubled[static_cast<std::size_t> (n)]) * doubled[static_cast<std::size_t> (n)];
    EXPECT_NEAR (mono.store->GetEnergy (last), sum / mono.store->GetDistance (last - 1), 1e-5);
}

// A tone that starts after silence: the first sounding mark carries a strong onset and the next two none.
TEST (PSOLAAnalysis, AnOnsetIsReportedOnceAndBlocksTheNextTwoMarks)
{
    std::vector<float> signal (44100, 0.0f);
    const auto tone = makeHarmonicTone (22050, rate, [] (double) { return 200.0; }, 0.6);
    // The tone fills frames 10000 to 32049, with silence on both sides.
    std::copy (tone.begin(), tone.end(), signal.begin() + 10000);
    AnalysisRig rig (static_cast<float> (rate));
    rig.feed (signal);

    int onsetMark = -1;
    // Stops at the first mark with any onset at all, so a weak false onset in the silence would be
    // picked and then fail the strength and position checks.
    for (int i = 0; i < rig.store->GetNumOfMarks(); ++i)
        if (rig.store->GetOnset (i) > 0.0f)
        {
            onsetMark = i;
            break;
        }
    ASSERT_GE (onsetMark, 0);
    EXPECT_GT (rig.store->GetOnset (onsetMark), 0.7f);
    EXPECT_GE (rig.store->GetPosition (onsetMark), 10000);
    // The mark before the onset may lie past the start of the tone, but by no more than half a
    // window.
    EXPECT_LE (rig.store->GetPosition (onsetMark - 1), 10000 + 256);
    EXPECT_EQ (rig.store->GetOnset (onsetMark + 1), 0.0f);
    EXPECT_EQ (rig.store->GetOnset (onsetMark + 2), 0.0f);
    EXPECT_EQ (rig.store->GetVoicing (onsetMark - 2), 0.0f) << "silence is unvoiced";
    // Voicing has settled by the third mark after the onset; the marks between are left unchecked
    // for voicing.
    EXPECT_EQ (rig.store->GetVoicing (onsetMark + 3), 12.0f);
}

TEST (PSOLAAnalysis, FlushEndsTheStoreAtTheTrueEndOfTheInput)
{
    // 300 frames is less than one 512-sample window, so the flush has to end the store even when
    // no full window ever arrived.
    for (const int length : { 300, 5000, 20000 })
    {
        const auto tone = makeHarmonicTone (static_cast<std::size_t> (length), rate, [] (double) { return 170.0; });
        AnalysisRig rig (static_cast<float> (rate));
        rig.feed (tone);
        EXPECT_EQ (rig.analysis->Flush(), 0);
        const auto marks = rig.positions();
        ASSERT_GE (marks.size(), 2u);
        EXPECT_EQ (marks.front(), 0);
        // The last mark is exactly the input length, wherever the periods end, so the distances
        // add up to the whole input.
        EXPECT_EQ (marks.back(), length);
        // Strictly rising positions: the end mark must not double a mark that already lies at the
        // end.
        for (std::size_t i = 0; i + 1 < marks.size(); ++i)
            EXPECT_LT (marks[i], marks[i + 1]);
        if (length >= 5000)
        {
            // At 170 Hz a period is 259 samples, so 5000 frames hold about 19 and the limit is 16.
            // Without marks in the tail the count would fall short.
            EXPECT_GT (marks.size(), static_cast<std::size_t> (length / 300)) << "the padding analysed the tail";
        }
    }
}

TEST (PSOLAAnalysis, SkipAndResetManageTheStore)
{
    AnalysisRig rig (static_cast<float> (rate));
    EXPECT_EQ (rig.positions(), std::vector<int> ({ 0 }));
    EXPECT_EQ (rig.analysis->Skip(), 0);
    EXPECT_EQ (rig.analysis->Skip(), 0);
    // Each Skip adds one mark half a window, 256 samples, after the last, with no input needed.
    EXPECT_EQ (rig.positions(), std::vector<int> ({ 0, 256, 512 }));
    rig.feed (makeHarmonicTone (6000, rate, [] (double) { return 170.0; }));
    EXPECT_GT (rig.store->GetNumOfMarks(), 3);
    // Reset clears marks and buffered input alike: only the mark at 0 is left and the full 32768
    // frames are free again.
    EXPECT_EQ (rig.analysis->Reset(), 0);
    EXPECT_EQ (rig.positions(), std::vector<int> ({ 0 }));
    EXPECT_EQ (rig.analysis->GetFreeSpace(), 32768);
}

// A full store stops the analysis instead of reallocating; trimming lets it go on.
TEST (PSOLAAnalysis, AFullStoreHoldsTheInputBack)
{
    // The store holds 8 marks here, far fewer than the 32 half windows in 8192 frames of silence
    // call for.
    AnalysisRig rig (static_cast<float> (rate), 1, 8);
    const auto silence = std::vector<float> (8192, 0.0f);
    float* channels[] = { const_cast<float*> (silence.data()) };
    EXPECT_EQ (rig.analysis->Process (channels, 8192), 0);
    EXPECT_EQ (rig.store->GetNumOfMarks(), 8);
    // More than 4096 frames must still be waiting, since the 8 marks reach only to 7 x 256 = 1792.
    EXPECT_LT (rig.analysis->GetFreeSpace(), 32768 - 4096) << "input waits in the buffer";
    // Keeps the mark at 1792, so the analysis goes on from there with seven free places.
    rig.store->KeepLast (1);
    // No new frames are given; the call only works off the held input. Seven more marks bring the
    // last position to 1792 + 1792 = 3584, or 14 x 256.
    EXPECT_EQ (rig.analysis->Process (channels, 0), 0);
    EXPECT_EQ (rig.store->GetNumOfMarks(), 8);
    EXPECT_EQ (rig.store->GetLastPosition(), 14 * 256) << "the held input was analysed without gaps";
}

TEST (PSOLAAnalysis, CreationRejectsWhatItCannotAnalyse)
{
    CPitchMarksIf* store = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (store), 0);
    struct Case
    {
        CPitchMarksIf* marks;
        float sampleRate;
        int frameSize, channels, tracked, kind;
    };
    // Each row differs in one argument from { store, 44100, -1, 1, 0, 1 }, so each refusal has a
    // single cause.
    const Case cases[] = { { nullptr, 44100.0f, -1, 1, 0, 1 }, { store, 512000.0f, -1, 1, 0, 1 },
                           { store, 0.0f, -1, 1, 0, 1 },       { store, 44100.0f, 1024, 1, 0, 1 },
                           { store, 44100.0f, -1, 0, 0, 1 },   { store, 44100.0f, -1, 1, 1, 1 },
                           { store, 44100.0f, -1, 1, 0, 2 } };
    for (const auto& c : cases)
    {
        // A non-null pointer that points to no analysis object and is never used as one. It shows
        // that a refused creation clears the pointer itself instead of leaving it as it was.
        CPSOLAAnalysisIf* analysis = reinterpret_cast<CPSOLAAnalysisIf*> (&store);
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (analysis, c.marks, c.sampleRate, c.frameSize, c.channels,
                                                     c.tracked, c.kind, 0),
                   5000003);
        EXPECT_EQ (analysis, nullptr);
    }
    // A working analysis puts a first mark at 0 into its store, so an empty store shows that the
    // refused calls left it untouched.
    EXPECT_EQ (store->GetNumOfMarks(), 0);
    CPitchMarksIf::DestroyInstance (store);
}
