/*
 * Keeps a fixed-capacity list of peaks and picks its strongest ones into another list. The valid
 * count bounds the views, getPeak and the source range of a copy. Copied peaks go straight to the
 * target's buffers, whatever its current count, so they show in its views only once the caller has
 * set that count. The specification compares capacity, not the number of valid peaks.
 */
#include "processors/PeakSpectrum.h"

#include <algorithm>

namespace velmora::Lirado
{
PeakSpectrum::PeakSpectrum (int maxNumPeaks)
    : frequencyBuffer (std::max (maxNumPeaks, 0)), magnitudeBuffer (std::max (maxNumPeaks, 0))
{
    heap.reserve (static_cast<std::size_t> (std::max (maxNumPeaks, 0)));
}

void PeakSpectrum::setNumPeaks (int count) noexcept
{
    numPeaks = std::max (0, std::min (count, frequencyBuffer.size));
    if (numPeaks == 0)
    {
        frequencies = Vector<float>::Section (nullptr, 0);
        magnitudes = Vector<float>::Section (nullptr, 0);
        return;
    }

    // The elements keep their values, so raising the count shows whatever the buffers already hold
    // there.
    frequencies = Vector<float>::Section (frequencyBuffer, 0, numPeaks);
    magnitudes = Vector<float>::Section (magnitudeBuffer, 0, numPeaks);
}

std::pair<float, float> PeakSpectrum::getPeak (int index) const noexcept
{
    if (index < 0 || index >= numPeaks)
        return { 0.0f, 0.0f };
    return { frequencyBuffer.data[index], magnitudeBuffer.data[index] };
}

void PeakSpectrum::copyStrongestPeaks (int firstIndex, int endIndex, int count, PeakSpectrum& target)
{
    // Only valid peaks can be strong: the others read as magnitude 0 and would end the copy anyway.
    const int first = std::max (firstIndex, 0);
    const int end = std::min (endIndex, numPeaks);

    heap.clear();
    for (int index = first; index < end; ++index)
        heap.push_back (index);

    const auto weaker = [this] (int a, int b) { return magnitudeBuffer.data[a] < magnitudeBuffer.data[b]; };
    // A heap puts in order only the peaks that are taken, not the whole range. With magnitudes
    // 0.2, 0.9, 0 and 0.5 and a count of 3, the front gives 0.9, then 0.5, then 0.2.
    std::make_heap (heap.begin(), heap.end(), weaker);

    std::fill (target.magnitudes.data, target.magnitudes.data + target.numPeaks, 0.0f);

    const int limit = std::min (count, target.getMaxNumPeaks());
    for (int i = 0; i < limit && ! heap.empty(); ++i)
    {
        const auto [frequency, magnitude] = getPeak (heap.front());
        if (! (magnitude > 0.0f))
            break;

        target.frequencyBuffer.data[i] = frequency;
        target.magnitudeBuffer.data[i] = magnitude;
        std::pop_heap (heap.begin(), heap.end(), weaker);
        heap.pop_back();
    }
}

ValidationResult PeakSpectrumSpecification::validate (const PeakSpectrum& peaks) const
{
    if (isMaxNumPeaksSet && peaks.getMaxNumPeaks() != maxNumPeaks)
        return ValidationResult (false, "maxNumPeaks doesn't match");
    return ValidationResult (true);
}
} // namespace velmora::Lirado
