/*
 * Walks a waveform summary step by step, merging the records of each step into one range and one
 * colour per channel. next rounds the current position and its end to a run of whole waveform
 * samples, fills the per-channel vectors of the state and then advances; getSamples exposes the
 * results, which the next successful call overwrites. A false return leaves position and results
 * untouched.
 */
#include "dsp/framework/WaveformIterator.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
float clampUnit (float value) noexcept
{
    // Both comparisons are false for a NaN, which is returned unchanged.
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}
} // namespace

WaveformIterator::WaveformIterator (std::unique_ptr<Impl> state) noexcept : impl (std::move (state)) {}

WaveformIterator::~WaveformIterator() = default;

bool WaveformIterator::next() noexcept
{
    Impl& it = *impl;
    // Negated tests so that a NaN position or step ends the walk as well.
    if (! (it.step >= 1.0f) || ! (it.position >= 0.0f))
        return false;

    // Position 2.5 with step 3 starts at trunc (3.0) = 3 and ends at trunc (6.0) - 1 = 5; the next
    // step starts from 5.5, hence at 6, without gap or overlap.
    const double firstIndex = std::trunc (static_cast<double> (it.position) + 0.5);
    const float end = it.position + it.step;
    const double endRounded = end >= 0.0f ? static_cast<double> (end) + 0.5 : static_cast<double> (end) - 0.5;
    const double lastIndex = std::trunc (endRounded) - 1.0;

    const WaveformContainer::Impl& container = *it.container;
    // An infinite step (or one beyond every index) is past the end too; comparing doubles avoids
    // converting an out-of-range value to int.
    if (! (lastIndex < static_cast<double> (container.getNumWaveformSamples())))
        return false;

    const auto first = static_cast<int> (firstIndex);
    const auto last = static_cast<int> (lastIndex);
    const int count = last - first + 1;
    const int channels = container.getNumChannels();
    const AmplitudeMode mode = container.getAmplitudeMode();

    for (int c = 0; c < channels; ++c)
    {
        const auto ch = static_cast<std::size_t> (c);
        if (mode == AmplitudeMode::AbsMax || mode == AmplitudeMode::MinAndMax)
        {
            float minimum = std::numeric_limits<float>::max();
            float maximum = -std::numeric_limits<float>::max();
            for (int i = first; i <= last; ++i)
            {
                const auto amplitude = container.getSample (i, c).amplitude;
                // std::fmin and std::fmax pass over a NaN operand, so one NaN record does not
                // spoil the range.
                minimum = std::fmin (minimum, amplitude.getLow());
                maximum = std::fmax (maximum, amplitude.getHigh());
            }
            it.ranges[ch] = Range<float> (minimum, maximum);
        }
        else if (mode == AmplitudeMode::RMS)
        {
            float sumOfSquares = 0.0f;
            for (int i = first; i <= last; ++i)
            {
                // The low end alone stands for the record, and the result is made symmetric: lows
                // of -0.3 and -0.4 give sqrt (0.25 / 2), about 0.354, on either side of zero.
                const float low = container.getSample (i, c).amplitude.getLow();
                sumOfSquares += low * low;
            }
            const float rms = std::sqrt (sumOfSquares / static_cast<float> (count));
            it.ranges[ch] = Range<float> (-rms, rms);
        }

        float red = 0.0f, green = 0.0f, blue = 0.0f;
        for (int i = first; i <= last; ++i)
        {
            const RGBColor color = container.getSample (i, c).color;
            red += color.red;
            green += color.green;
            blue += color.blue;
        }
        // Each record weighs the same in the mean colour.
        const auto n = static_cast<float> (count);
        it.colors[ch] = RGBColor { clampUnit (red / n), clampUnit (green / n), clampUnit (blue / n) };
        it.results[ch].set (it.ranges[ch], it.colors[ch]);
    }

    // The unrounded position advances, so fractional steps keep their average length: from 0 in
    // steps of 1.5 the runs are 0 to 1, 2 alone, then 3 to 4.
    it.position += it.step;
    return true;
}

const std::vector<WaveformSample>& WaveformIterator::getSamples() const noexcept
{
    // The reference points into the iterator's own state and must not outlive it.
    return impl->results;
}
