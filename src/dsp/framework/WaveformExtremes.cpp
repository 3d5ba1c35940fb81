/*
 * Answers lowest and highest queries over runs of waveform samples from a pyramid of precomputed
 * extremes. The constructor folds the records into blocks of four, then pairs each level into the
 * next until one value is left. find reads loose records at both ends through foldRecord and
 * climbs the levels for the rest. It widens the caller's bounds in place, so they must be
 * initialised before the call.
 */
#include "dsp/framework/WaveformExtremes.h"

#include "dsp/framework/WaveformContainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

WaveformExtremes::WaveformExtremes (const WaveformContainer& containerToUse) : container (containerToUse)
{
    const auto& data = container.getImpl();
    const auto numValues = data.getNumWaveformSamples();

    // A single waveform sample needs no level, as find then answers from its record.
    if (numValues < 2)
        return;

    // The first level straight from the records, four waveform samples of every channel each.
    std::vector<float> low (static_cast<size_t> ((numValues + samplesPerFirstValue - 1) / samplesPerFirstValue)), high (low.size());

    for (size_t i = 0; i < low.size(); ++i)
    {
        auto lowest = std::numeric_limits<float>::max();
        auto highest = -std::numeric_limits<float>::max();
        const auto first = static_cast<int> (samplesPerFirstValue * i);

        // The last block may be short: 10 waveform samples give 3 values, the third covering
        // samples 8 and 9.
        for (int record = first; record < std::min (first + samplesPerFirstValue, numValues); ++record)
            foldRecord (record, lowest, highest);

        low[i] = lowest;
        high[i] = highest;
    }

    lows.push_back (std::move (low));
    highs.push_back (std::move (high));

    while (lows.back().size() > 1)
    {
        // Fetched anew in each round, since the push_back below may move the level vectors.
        const auto& belowLow = lows.back();
        const auto& belowHigh = highs.back();
        std::vector<float> levelLow ((belowLow.size() + 1) / 2), levelHigh (levelLow.size());

        for (size_t i = 0; i < levelLow.size(); ++i)
        {
            // With an odd count the last value pairs with itself: for 3 values below, i = 1 gives
            // min (3, 2) = 2.
            const auto pair = std::min (2 * i + 1, belowLow.size() - 1);
            levelLow[i] = std::fmin (belowLow[2 * i], belowLow[pair]);
            levelHigh[i] = std::fmax (belowHigh[2 * i], belowHigh[pair]);
        }

        lows.push_back (std::move (levelLow));
        highs.push_back (std::move (levelHigh));
    }
}

void WaveformExtremes::foldRecord (int index, float& lowest, float& highest) const noexcept
{
    const auto& data = container.getImpl();

    for (int channel = 0; channel < data.getNumChannels(); ++channel)
    {
        lowest = std::fmin (lowest, data.getLow (index, channel));
        highest = std::fmax (highest, data.getHigh (index, channel));
    }
}

void WaveformExtremes::find (int first, int last, float& lowest, float& highest) const noexcept
{
    if (first > last)
        return;

    // The waveform samples at the ends that do not fill a whole first-level value come from the records.
    while (first <= last && first % samplesPerFirstValue != 0)
        foldRecord (first++, lowest, highest);

    while (first <= last && last % samplesPerFirstValue != samplesPerFirstValue - 1)
        foldRecord (last--, lowest, highest);

    if (first > last)
        return;

    // Whole first-level values from here: indices into the first level.
    auto from = static_cast<size_t> (first / samplesPerFirstValue);
    auto to = static_cast<size_t> (last / samplesPerFirstValue);

    for (size_t level = 0; level < lows.size(); ++level)
    {
        const auto take = [&] (size_t index)
        {
            lowest = std::fmin (lowest, lows[level][index]);
            highest = std::fmax (highest, highs[level][index]);
        };

        // An odd from, like an even to, shares its parent with an index outside the run, so it is
        // taken at this level. For 1 to 6, 1 and 6 are taken and 2 to 5 become 1 to 2 one level
        // up, where both are taken and the walk ends.
        if ((from & 1) != 0)
            take (from++);

        if (from <= to && (to & 1) == 0)
        {
            take (to);

            // Decrementing an unsigned 0 would wrap to a huge index and defeat the from > to test.
            if (to == 0)
                return;

            --to;
        }

        if (from > to)
            return;

        from >>= 1;
        to >>= 1;
    }
}
