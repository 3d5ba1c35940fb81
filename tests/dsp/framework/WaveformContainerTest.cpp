// The waveform container: construction checks, appending, copies and the iterator that merges steps.

#include "dsp/framework/WaveformContainer.h"
#include "dsp/framework/WaveformIterator.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// One waveform sample lasts 1/64 s, a binary fraction, so that times convert to positions exactly.
constexpr float kSampleRateHz = 1024.0f;
// 16 source samples at 1024 Hz make the 1/64 s of one waveform sample.
constexpr int kSamplesPerWaveformSample = 16;

// A container whose record i of channel c has the range [i, i + 0.5 + c] (MinAndMax), so a merged span
// from first to last reads back as [first, last + 0.5 + c], and the colour (i / 100, c, 0.5).
WaveformContainer makeIndexed (int numWaveformSamples, int numChannels = 1,
                               AmplitudeMode mode = AmplitudeMode::MinAndMax)
{
    // The container wraps this same object, so records appended through the raw pointer afterwards
    // show up in the container. The pointer is not deleted here, and must not be used once the
    // container is gone.
    auto* impl = new WaveformContainer::Impl (kSampleRateHz, numChannels, kSamplesPerWaveformSample, mode);
    WaveformContainer container (impl);
    std::vector<WaveformSample::Impl> records (static_cast<std::size_t> (numChannels));
    for (int i = 0; i < numWaveformSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // The same vector is refilled for every i, so append has to take over the values, not
            // refer to the vector. For i = 7 and c = 1 the range is [7, 8.5] and the colour (0.07,
            // 1, 0.5).
            auto& r = records[static_cast<std::size_t> (c)];
            r.amplitude = Range<float> (static_cast<float> (i), static_cast<float> (i) + 0.5f + static_cast<float> (c));
            r.color = RGBColor { static_cast<float> (i) / 100.0f, static_cast<float> (c), 0.5f };
        }
        EXPECT_TRUE (impl->append (records));
    }
    return container;
}

// Indices of the first and last record merged into one step, both inclusive.
struct Span
{
    int first;
    int last;
};

// Walks with start and step given in waveform samples; returns the spans read back from the ranges.
std::vector<Span> walk (const WaveformContainer& container, float startInWaveformSamples, float stepInWaveformSamples)
{
    const float seconds = container.getSecondsPerWaveformSample();
    auto iterator = container.createIterator (startInWaveformSamples * seconds, stepInWaveformSamples * seconds);
    std::vector<Span> spans;
    while (iterator.next())
    {
        // Only channel 0 is read, because there the upper end is last + 0.5 with no channel
        // offset. A step over records 3 to 5 reads back as [3, 5.5] and becomes { 3, 5 }.
        const auto& sample = iterator.getSamples().at (0);
        spans.push_back ({ static_cast<int> (sample.getMin()), static_cast<int> (std::lround (sample.getMax() - 0.5f)) });
        // An iterator that never ends then fails the caller's count check instead of hanging the
        // test.
        if (spans.size() > 1000)
            break;
    }
    return spans;
}

TEST (WaveformContainer, RefusesInvalidConstructionArgumentsInOrder)
{
    struct Case
    {
        float sampleRateHz;
        int channels;
        int samplesPerWaveformSample;
        const char* message;
    };
    // Cases with several bad arguments fix the order of the checks: with all three zero the sample
    // rate is reported, and with a good rate the channel count comes before the samples. NaN must
    // be refused as well, which a plain `rate <= 0` test would not do, as it is false for NaN.
    const Case cases[] = {
        { 0.0f, 0, 0, "Sample rate must be greater than 0." },
        { -44100.0f, 1, 30, "Sample rate must be greater than 0." },
        { std::numeric_limits<float>::quiet_NaN(), 1, 30, "Sample rate must be greater than 0." },
        { 44100.0f, 0, 0, "Number of channels must be greater than 0." },
        { 44100.0f, -2, 30, "Number of channels must be greater than 0." },
        { 44100.0f, 2, 0, "Number of source samples per waveform sample must be greater than 0." },
    };
    for (const auto& c : cases)
    {
        try
        {
            WaveformContainer::Impl impl (c.sampleRateHz, c.channels, c.samplesPerWaveformSample, AmplitudeMode::AbsMax);
            // Reached only when the constructor did not throw; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (WaveformContainer, AppendTakesExactlyOneRecordPerChannel)
{
    WaveformContainer::Impl impl (kSampleRateHz, 2, kSamplesPerWaveformSample, AmplitudeMode::AbsMax);
    // One record too few and one too many for two channels. A refused append must store nothing,
    // not even the records that would fit, so the count stays at 0 here and at 1 after the good
    // append below.
    EXPECT_FALSE (impl.append (std::vector<WaveformSample::Impl> (1)));
    EXPECT_FALSE (impl.append (std::vector<WaveformSample::Impl> (3)));
    EXPECT_EQ (impl.getNumWaveformSamples(), 0);

    std::vector<WaveformSample::Impl> records (2);
    records[0].amplitude = Range<float> (-0.1f, 0.1f);
    records[1].amplitude = Range<float> (-0.2f, 0.2f);
    EXPECT_TRUE (impl.append (records));
    EXPECT_FALSE (impl.append (std::vector<WaveformSample::Impl> (1)));
    EXPECT_EQ (impl.getNumWaveformSamples(), 1);
    EXPECT_EQ (impl.getSample (0, 1).amplitude.getHigh(), 0.2f);
    // One record of 16 samples at 1024 Hz lasts exactly 1/64 s, a value float holds without
    // rounding, so an exact comparison works.
    EXPECT_EQ (impl.getDuration(), 1.0f / 64.0f);
}

TEST (WaveformContainer, RangeOrdersItsEnds)
{
    // The higher end is passed first; the constructor has to swap the two.
    const Range<float> swapped (0.5f, -0.25f);
    EXPECT_EQ (swapped.getLow(), -0.25f);
    EXPECT_EQ (swapped.getHigh(), 0.5f);
}

TEST (WaveformContainer, ReadsBackEveryRecordWhetherColoursRepeatOrChange)
{
    // Records are kept packed, with one colour while all are the same: the first different colour (at
    // the start, in the middle, at the end, never) must not change what any record reads back.
    const RGBColor grey { 0.5f, 0.5f, 0.5f }, red { 1.0f, 0.0f, 0.0f };
    for (const int changeAt : { 0, 1, 5, 9, -1 })
    {
        auto* impl = new WaveformContainer::Impl (kSampleRateHz, 2, kSamplesPerWaveformSample, AmplitudeMode::MinAndMax);
        WaveformContainer container (impl);
        // From record `changeAt` on, only channel 1 turns red. With changeAt 0 the two channels
        // already differ in the first record, with 9 only the very last one does, and with -1 the
        // colour never changes.
        const auto expectedColour = [&] (int i, int c) { return (changeAt >= 0 && i >= changeAt && c == 1) ? red : grey; };
        std::vector<WaveformSample::Impl> records (2);
        for (int i = 0; i < 10; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                // The lower end never exceeds the upper one, so Range keeps the order given: i = 3
                // and c = 1 give [-0.4, 0.6].
                records[static_cast<std::size_t> (c)].amplitude = Range<float> (-0.1f * static_cast<float> (i + c), 0.2f * static_cast<float> (i));
                records[static_cast<std::size_t> (c)].color = expectedColour (i, c);
            }
            ASSERT_TRUE (impl->append (records));
        }

        // The copy is made before the swap, so it must still hold all ten records after the
        // original has given its own away.
        const WaveformContainer copy (container);
        WaveformContainer::Impl swapped (kSampleRateHz, 2, kSamplesPerWaveformSample, AmplitudeMode::MinAndMax);
        // `swapped` is empty before this call, so the exchange leaves the container with no
        // records, as the next check confirms.
        swapped.swapRecords (*impl);
        EXPECT_EQ (container.getNumWaveformSamples(), 0) << changeAt;
        // The cast gives both pointers one type, which the braced list needs. The same checks then
        // cover the copied and the swapped records.
        for (const auto* read : { &copy.getImpl(), static_cast<const WaveformContainer::Impl*> (&swapped) })
        {
            ASSERT_EQ (read->getNumWaveformSamples(), 10) << changeAt;
            for (int i = 0; i < 10; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const auto record = read->getSample (i, c);
                    EXPECT_EQ (record.amplitude.getLow(), -0.1f * static_cast<float> (i + c)) << changeAt << " " << i << " " << c;
                    EXPECT_EQ (record.amplitude.getHigh(), 0.2f * static_cast<float> (i)) << changeAt << " " << i << " " << c;
                    EXPECT_EQ (record.color.red, expectedColour (i, c).red) << changeAt << " " << i << " " << c;
                    EXPECT_EQ (record.color.green, expectedColour (i, c).green) << changeAt << " " << i << " " << c;
                }
        }
    }
}

TEST (WaveformContainer, CopiesAreDeepAndIndependent)
{
    auto* impl = new WaveformContainer::Impl (kSampleRateHz, 1, kSamplesPerWaveformSample, AmplitudeMode::RMS);
    WaveformContainer source (impl);
    impl->append (std::vector<WaveformSample::Impl> (1));
    const WaveformContainer copy (source);
    // Appended after the copy was taken: the source must grow to two records while the copy stays
    // at one.
    impl->append (std::vector<WaveformSample::Impl> (1));

    EXPECT_EQ (source.getNumWaveformSamples(), 2);
    EXPECT_EQ (copy.getNumWaveformSamples(), 1);
    EXPECT_EQ (copy.getImpl().getAmplitudeMode(), AmplitudeMode::RMS);
    EXPECT_EQ (copy.getSamplesPerWaveformSample(), kSamplesPerWaveformSample);
    EXPECT_EQ (copy.getSampleRate(), kSampleRateHz);
    EXPECT_EQ (copy.getSecondsPerWaveformSample(), 1.0f / 64.0f);
}

TEST (WaveformIterator, YieldsWholeStepsOnlyAndNeverShortensTheLast)
{
    struct Case
    {
        int length;
        float start;
        float step;
        std::vector<std::pair<int, int>> spans;
    };
    // The spans fit step edges that are computed in fractions and then rounded, halves upwards. A
    // step of 2.5 has edges 0, 2.5, 5, 7.5 and 10, rounded to 0, 3, 5, 8 and 10, hence spans of 3,
    // 2, 3 and 2 records. From 2.4 with step 1 the last edge is 6.4, which rounds to 6 and still
    // fits a length of 6.
    const Case cases[] = {
        { 10, 0.0f, 3.0f, { { 0, 2 }, { 3, 5 }, { 6, 8 } } },             // 9 .. 11 would pass the end
        { 9, 0.0f, 3.0f, { { 0, 2 }, { 3, 5 }, { 6, 8 } } },              // a multiple of the step
        { 8, 0.0f, 3.0f, { { 0, 2 }, { 3, 5 } } },
        { 2, 0.0f, 3.0f, {} },                                            // shorter than one step
        { 0, 0.0f, 1.0f, {} },                                            // empty container
        { 5, 0.0f, 1.0f, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } } },
        { 6, 2.5f, 1.0f, { { 3, 3 }, { 4, 4 }, { 5, 5 } } },              // halves go up
        { 6, 2.4f, 1.0f, { { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } } },
        { 10, 0.0f, 2.5f, { { 0, 2 }, { 3, 4 }, { 5, 7 }, { 8, 9 } } },  // fractional steps alternate
    };
    for (const auto& c : cases)
    {
        const auto container = makeIndexed (c.length);
        const auto spans = walk (container, c.start, c.step);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ (spans.size(), c.spans.size()) << "length " << c.length << " start " << c.start << " step " << c.step;
        for (std::size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_EQ (spans[i].first, c.spans[i].first) << "length " << c.length << " span " << i;
            EXPECT_EQ (spans[i].last, c.spans[i].second) << "length " << c.length << " span " << i;
        }
    }
}

TEST (WaveformIterator, RefusesAStepBelowOneAndABadPosition)
{
    const auto container = makeIndexed (20);
    const float seconds = container.getSecondsPerWaveformSample();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs of start and step in seconds: a step of half a record, zero and negative steps, a
    // start before the beginning, NaN in either place, and an infinite step.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.5f * seconds }, { 0.0f, 0.0f }, { 0.0f, -seconds }, { -seconds, seconds },
        { nan, seconds }, { 0.0f, nan }, { 0.0f, std::numeric_limits<float>::infinity() },
    };
    for (const auto& [start, step] : cases)
    {
        // Creating the iterator with bad values does not throw; the refusal shows only when next()
        // returns false.
        auto iterator = container.createIterator (start, step);
        EXPECT_FALSE (iterator.next()) << "start " << start << " step " << step;
        // Nothing changed: the results are still the zero records.
        EXPECT_EQ (iterator.getSamples().at (0).getMax(), 0.0f);
    }
}

TEST (WaveformIterator, MergesEveryChannelAndAveragesColours)
{
    const auto container = makeIndexed (12, 2);
    // Four records per step, so the second step covers 4 to 7 in both channels. The upper ends are
    // 7 + 0.5 = 7.5 for channel 0 and 7 + 0.5 + 1 = 8.5 for channel 1, which shows that channels
    // are not mixed.
    auto iterator = container.createIterator (0.0f, 4.0f * container.getSecondsPerWaveformSample());
    ASSERT_TRUE (iterator.next());
    ASSERT_TRUE (iterator.next()); // records 4 .. 7
    const auto& samples = iterator.getSamples();
    ASSERT_EQ (samples.size(), 2u);
    EXPECT_EQ (samples[0].getMin(), 4.0f);
    EXPECT_EQ (samples[0].getMax(), 7.5f);
    EXPECT_EQ (samples[1].getMin(), 4.0f);
    EXPECT_EQ (samples[1].getMax(), 8.5f);
    EXPECT_NEAR (samples[0].getColor().red, 0.055f, 1.0e-6f); // mean of 0.04 .. 0.07
    EXPECT_EQ (samples[0].getColor().green, 0.0f);
    EXPECT_EQ (samples[1].getColor().green, 1.0f);
    EXPECT_EQ (samples[1].getColor().blue, 0.5f);
}

TEST (WaveformIterator, RmsSpansGiveTheRmsOfTheWholeSpan)
{
    auto* impl = new WaveformContainer::Impl (kSampleRateHz, 1, kSamplesPerWaveformSample, AmplitudeMode::RMS);
    WaveformContainer container (impl);
    // All blocks have the same length, so the RMS of the span is the root of the mean square: sqrt
    // (0.79 / 4) = 0.444. The plain mean would be 0.375 and the maximum 0.7, so neither can pass
    // by chance.
    const float blockRms[] = { 0.1f, 0.5f, 0.2f, 0.7f };
    for (const float r : blockRms)
    {
        std::vector<WaveformSample::Impl> record (1);
        record[0].amplitude = Range<float> (-r, r);
        record[0].color = RGBColor { 1.5f, -0.5f, 0.5f }; // out of range on purpose: means are clamped
        impl->append (record);
    }
    auto iterator = container.createIterator (0.0f, 4.0f * container.getSecondsPerWaveformSample());
    ASSERT_TRUE (iterator.next());
    const double expected = std::sqrt ((0.01 + 0.25 + 0.04 + 0.49) / 4.0);
    const auto& sample = iterator.getSamples()[0];
    EXPECT_NEAR (sample.getMax(), expected, 1.0e-6);
    // RMS ranges are stored as [-r, r], and the merged range must stay symmetric too.
    EXPECT_EQ (sample.getMin(), -sample.getMax());
    EXPECT_EQ (sample.getColor().red, 1.0f);
    EXPECT_EQ (sample.getColor().green, 0.0f);
    EXPECT_FLOAT_EQ (sample.getColor().blue, 0.5f);
    // The single step of four used up all four records.
    EXPECT_FALSE (iterator.next());
}

TEST (WaveformIterator, AbsMaxSpansTakeTheWidestRange)
{
    auto* impl = new WaveformContainer::Impl (kSampleRateHz, 1, kSamplesPerWaveformSample, AmplitudeMode::AbsMax);
    WaveformContainer container (impl);
    // The widest range sits in the middle, so taking just the first or last record of the span
    // would fail.
    for (const float m : { 0.3f, 0.9f, 0.1f })
    {
        std::vector<WaveformSample::Impl> record (1);
        record[0].amplitude = Range<float> (-m, m);
        impl->append (record);
    }
    auto iterator = container.createIterator (0.0f, 3.0f * container.getSecondsPerWaveformSample());
    ASSERT_TRUE (iterator.next());
    EXPECT_EQ (iterator.getSamples()[0].getMin(), -0.9f);
    EXPECT_EQ (iterator.getSamples()[0].getMax(), 0.9f);
}

TEST (WaveformIterator, StepsDoNotAllocate)
{
    const auto container = makeIndexed (1000, 2);
    auto iterator = container.createIterator (0.0f, 3.3f * container.getSecondsPerWaveformSample());
    int steps = 0;
    // The whole loop runs inside the guard, while the container and the iterator are built before
    // it and may allocate.
    EXPECT_NO_ALLOCATION (while (iterator.next()) ++steps);
    // 1000 / 3.3 allows about 303 whole steps. The lower bound proves that the loop really walked
    // the container, since a loop that ended at once would not allocate either.
    EXPECT_GT (steps, 290);
}
} // namespace
