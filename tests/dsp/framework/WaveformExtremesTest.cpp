// The extremes levels of a waveform summary: any run of waveform samples gives the same lowest and
// highest amplitude as walking its records.

#include "dsp/framework/WaveformContainer.h"
#include "dsp/framework/WaveformExtremes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
/** A summary of `numWaveformSamples` random ranges per channel, with a NaN record here and there. */
WaveformContainer makeRandom (int numWaveformSamples, int numChannels, unsigned seed)
{
    auto* impl = new WaveformContainer::Impl (44100.0f, numChannels, 32, AmplitudeMode::MinAndMax);
    WaveformContainer container (impl);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<WaveformSample::Impl> records (static_cast<size_t> (numChannels));

    for (int i = 0; i < numWaveformSamples; ++i)
    {
        for (auto& record : records)
        {
            const auto a = value (random), b = value (random);
            record.amplitude = Range<float> (std::fmin (a, b), std::fmax (a, b));

            if (random() % 97 == 0)
                record.amplitude = Range<float> (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
        }

        EXPECT_TRUE (impl->append (records));
    }

    return container;
}

/** The extremes of the records `first` to `last`, walked one by one. */
std::pair<float, float> walk (const WaveformContainer& container, int first, int last)
{
    auto lowest = std::numeric_limits<float>::max();
    auto highest = -std::numeric_limits<float>::max();

    for (int i = first; i <= last; ++i)
        for (int c = 0; c < container.getImpl().getNumChannels(); ++c)
        {
            lowest = std::fmin (lowest, container.getImpl().getSample (i, c).amplitude.getLow());
            highest = std::fmax (highest, container.getImpl().getSample (i, c).amplitude.getHigh());
        }

    return { lowest, highest };
}

std::pair<float, float> find (const WaveformExtremes& extremes, int first, int last)
{
    auto lowest = std::numeric_limits<float>::max();
    auto highest = -std::numeric_limits<float>::max();
    extremes.find (first, last, lowest, highest);
    return { lowest, highest };
}

TEST (WaveformExtremes, EveryRunOfSmallSummariesMatchesTheWalkOfItsRecords)
{
    // Lengths around powers of two, where the levels end with an unpaired value, and around multiples of
    // four, where the first level ends with a value of fewer samples.
    for (const auto length : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 17, 31, 33, 64, 66, 100 })
    {
        for (const auto channels : { 1, 2 })
        {
            const auto container = makeRandom (length, channels, static_cast<unsigned> (length * 10 + channels));
            const WaveformExtremes extremes (container);

            for (int first = 0; first < length; ++first)
                for (int last = first; last < length; ++last)
                    ASSERT_EQ (find (extremes, first, last), walk (container, first, last))
                        << length << " samples, " << channels << " channels, " << first << " .. " << last;
        }
    }
}

TEST (WaveformExtremes, RandomRunsOfALongSummaryMatchTheWalkOfTheirRecords)
{
    const auto container = makeRandom (100003, 2, 7);
    const WaveformExtremes extremes (container);
    std::mt19937 random (11);
    std::uniform_int_distribution<int> index (0, 100002);

    for (int trial = 0; trial < 2000; ++trial)
    {
        auto first = index (random), last = index (random);

        if (first > last)
            std::swap (first, last);

        ASSERT_EQ (find (extremes, first, last), walk (container, first, last)) << first << " .. " << last;
    }

    // A reversed run folds nothing in.
    EXPECT_EQ (find (extremes, 10, 9), std::make_pair (std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()));
}
} // namespace
