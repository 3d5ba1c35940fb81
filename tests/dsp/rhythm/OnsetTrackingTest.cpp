/*
 * Drives the onset detector with synthetic signals and checks its error codes, derived frame
 * sizes, filter, onset positions and merging. Audio goes in through Process in blocks of varying
 * length, Finish closes the stream, and the onsets are then read from the list the detector owns.
 * Positions are counted in sample frames from the start of the signal, so tolerances are converted
 * from seconds with the sample rate.
 */
#include "dsp/rhythm/MettraCodes.h"
#include "dsp/rhythm/OnsetTracking.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// A failed Create is recorded but does not stop the test, so the returned pointer can be null.
std::unique_ptr<COnsetTrackingIntern> makeDetector (int fs, int channels = 1)
{
    std::unique_ptr<COnsetTrackingIntern> detector;
    EXPECT_EQ (COnsetTrackingIntern::Create (detector, fs, channels), 0);
    return detector;
}

std::vector<int> detectOnsets (const std::vector<float>& signal, int fs, int blockFrames)
{
    auto detector = makeDetector (fs);
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t> (blockFrames))
    {
        // Process takes an array of channel pointers; the address of this one pointer serves as a
        // mono array.
        const float* channel = signal.data() + start;
        // The last block may be shorter: 529200 frames in blocks of 1024 end with one of 816.
        const int frames = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockFrames), signal.size() - start));
        EXPECT_EQ (detector->Process (&channel, frames), 0);
    }
    EXPECT_EQ (detector->Finish(), 0);
    std::vector<int> positions;
    for (int i = 0; i < detector->GetOnsets().GetCount(); ++i)
        positions.push_back (detector->GetOnsets().GetPosition (i));
    return positions;
}
} // namespace

TEST (OnsetTracking, CreationRejectsBadArguments)
{
    std::unique_ptr<COnsetTrackingIntern> detector;
    EXPECT_EQ (COnsetTrackingIntern::Create (detector, 8000, 1), 5000004);
    EXPECT_EQ (detector, nullptr);
    EXPECT_EQ (COnsetTrackingIntern::Create (detector, 44100, 0), 5000005);
    EXPECT_EQ (detector, nullptr);
}

TEST (OnsetTracking, UnusableBuffersAreRefusedWithoutReading)
{
    auto detector = makeDetector (44100, 2);
    const std::vector<float> left (512, 0.5f);
    const float* oneMissing[2] = { left.data(), nullptr };
    EXPECT_EQ (detector->Process (nullptr, 512), 5000003);
    EXPECT_EQ (detector->Process (oneMissing, 512), 5000003);
    const float* both[2] = { left.data(), left.data() };
    EXPECT_EQ (detector->Process (both, -1), 5000003);
    // An empty block is valid, unlike a negative length, and adds nothing to the frame count.
    EXPECT_EQ (detector->Process (both, 0), 0);
    EXPECT_EQ (detector->GetFrameCount(), 0);
}

TEST (OnsetTracking, FirFilterImpulseResponseIsItsCoefficients)
{
    const float coefficients[4] = { 0.25f, 0.5f, -1.0f, 2.0f };
    vmrOnsetTracking::CFIRFilter filter (coefficients, 4);
    // A one followed by zeros walks through the taps, so output k equals coefficient k. The fifth
    // output is 0 because the one has left the four-sample history.
    EXPECT_EQ (filter.Filter (1.0f), 0.25f);
    EXPECT_EQ (filter.Filter (0.0f), 0.5f);
    EXPECT_EQ (filter.Filter (0.0f), -1.0f);
    EXPECT_EQ (filter.Filter (0.0f), 2.0f);
    EXPECT_EQ (filter.Filter (0.0f), 0.0f);
    filter.Filter (3.0f);
    // Without Clear, the stored 3.0 would meet the second coefficient and the next output would be
    // 1.5.
    filter.Clear();
    EXPECT_EQ (filter.Filter (0.0f), 0.0f);
}

TEST (OnsetTracking, DerivedConstantsPerSampleRate)
{
    struct Case
    {
        // At 44100 Hz the hop is 2048 / 8 = 256. 384 ms is 66.15 hops, listed as 67, and exactly
        // 72 hops at 48000 Hz gives 73: the whole part plus one. The other lengths are cut down:
        // halfL 33, l96 16, l120 20, w50 2205 samples and hops50 2205 / 256 = 8.
        int fs, n, hop, l384, halfL, l96, l120, w50, hops50;
    };
    // Worked out by hand from the frame-size table and the millisecond lengths (384, 96, 120, 50 ms).
    const Case cases[] = {
        { 11025, 512, 64, 67, 33, 16, 20, 551, 8 },    { 16000, 1024, 128, 49, 24, 12, 15, 800, 6 },
        { 22050, 1024, 128, 67, 33, 16, 20, 1102, 8 }, { 32000, 2048, 256, 49, 24, 12, 15, 1600, 6 },
        { 44100, 2048, 256, 67, 33, 16, 20, 2205, 8 }, { 48000, 2048, 256, 73, 36, 18, 22, 2400, 9 },
        { 88200, 4096, 512, 67, 33, 16, 20, 4410, 8 }, { 96000, 4096, 512, 73, 36, 18, 22, 4800, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        auto detector = makeDetector (c.fs);
        ASSERT_NE (detector, nullptr);
        EXPECT_EQ (detector->GetFrameSize(), c.n);
        EXPECT_EQ (detector->GetHop(), c.hop);
        EXPECT_EQ (detector->GetL384(), c.l384);
        EXPECT_EQ (detector->GetHalfL(), c.halfL);
        EXPECT_EQ (detector->GetL96(), c.l96);
        EXPECT_EQ (detector->GetL120(), c.l120);
        EXPECT_EQ (detector->GetW50(), c.w50);
        EXPECT_EQ (detector->GetHops50(), c.hops50);
    }
}

TEST (OnsetTracking, OneOnsetPerClickOfAClickTrack)
{
    struct Case
    {
        int fs;
        double bpm;
        int blockFrames;
    };
    // The 40000-frame block exercises the internal split of blocks larger than the fifo's reserve.
    const Case cases[] = { { 44100, 120.0, 1024 }, { 48000, 97.0, 40000 }, { 22050, 150.0, 512 }, { 96000, 80.0, 4096 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        const double seconds = 12.0;
        const auto signal = lirado::test::makeClickTrack (c.bpm, c.fs, static_cast<std::size_t> (seconds * c.fs));
        const auto onsets = detectOnsets (signal, c.fs, c.blockFrames);

        // For 120 BPM at 44100 Hz, clicks lie 22050 frames apart and the tolerance is 220.5
        // frames. An onset at 44200 is assigned to click 2 with an error of 100.
        const double spacing = 60.0 / c.bpm * c.fs;
        const double tolerance = 0.005 * c.fs;
        const double warmUp = 1.0 * c.fs;
        // Twelve seconds at 120 BPM give 24 slots plus 2 spare, so an onset rounded up to click 24
        // still has a slot.
        std::vector<int> hitsPerClick (static_cast<std::size_t> (seconds * c.bpm / 60.0) + 2, 0);
        for (int position : onsets)
        {
            const long click = std::lround (position / spacing);
            const double error = position - static_cast<double> (std::llround (click * spacing));
            EXPECT_LE (std::fabs (error), tolerance) << "onset at " << position;
            if (click >= 0 && click < static_cast<long> (hitsPerClick.size()))
                ++hitsPerClick[static_cast<std::size_t> (click)];
        }
        for (std::size_t k = 0; k < hitsPerClick.size(); ++k)
        {
            const double clickPosition = static_cast<double> (k) * spacing;
            // Clicks in the first second may be missed, though onsets found there must still meet
            // the tolerance. The upper bound leaves out slots past the signal, such as click 24 at
            // frame 529200.
            if (clickPosition >= warmUp && clickPosition < seconds * c.fs)
            {
                EXPECT_EQ (hitsPerClick[k], 1) << "click " << k;
            }
        }
    }
}

TEST (OnsetTracking, SilenceGivesNoOnsets)
{
    const std::vector<float> silence (44100 * 3, 0.0f);
    EXPECT_TRUE (detectOnsets (silence, 44100, 1024).empty());
}

TEST (OnsetTracking, MergeKeepsStrongestWithinFiftyMilliseconds)
{
    auto detector = makeDetector (44100);
    // Must be a reference: the pushes have to reach the list that MergeOnsets works on.
    auto& onsets = detector->GetOnsets();
    // 40 ms is 1764 frames, inside the 2205-frame window, so the first two onsets merge. The later
    // one is stronger and gives its position, while the strengths add up to 0.8.
    const int fortyMs = 1764;
    onsets.Push (10000, 0.3f);
    onsets.Push (10000 + fortyMs, 0.5f);
    onsets.Push (50000, 0.4f);
    detector->MergeOnsets();
    ASSERT_EQ (onsets.GetCount(), 2);
    EXPECT_EQ (onsets.GetPosition (0), 10000 + fortyMs);
    EXPECT_EQ (onsets.GetPosition (1), 50000);
    // The largest accumulated strength is 0.8: it maps to 1 - e^-3, the other to 1 - e^(-3 * 0.4 / 0.8).
    EXPECT_NEAR (onsets.GetStrength (0), 1.0 - std::exp (-3.0), 1e-6);
    EXPECT_NEAR (onsets.GetStrength (1), 1.0 - std::exp (-1.5), 1e-6);
}

// The first pass is reset without Finish, so state left in mid-stream must not leak into the
// second. The reference run used 1024-frame blocks and this one passes the whole signal at once,
// so the positions must not depend on block size either.
TEST (OnsetTracking, ResetStartsAgainFromScratch)
{
    const auto signal = lirado::test::makeClickTrack (120.0, 44100, 44100 * 4);
    const auto first = detectOnsets (signal, 44100, 1024);
    auto detector = makeDetector (44100);
    const float* channel = signal.data();
    detector->Process (&channel, static_cast<int> (signal.size()));
    detector->Reset();
    // The onset list is emptied explicitly, so the count below covers the second pass alone.
    detector->GetOnsets().Clear();
    detector->Process (&channel, static_cast<int> (signal.size()));
    detector->Finish();
    // Equal counts are required before the loop, which indexes both lists by the reference's size.
    ASSERT_EQ (detector->GetOnsets().GetCount(), static_cast<int> (first.size()));
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (detector->GetOnsets().GetPosition (static_cast<int> (i)), first[i]);
}
