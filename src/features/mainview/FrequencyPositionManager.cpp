/*
 * Converts between frequency and vertical pixel position by interpolating linearly in the
 * logarithm of the frequency, with the direction flipped because y grows downwards. Every mapping
 * asks the virtual getters for the current pixel and frequency spans, so a zoom or resize takes
 * effect on the next call. The rounded, range and rectangle forms all reduce to the two
 * single-value mappings and inherit their guards.
 */
#include "features/mainview/FrequencyPositionManager.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
// ln f0 and ln f1 of a usable range (both ends positive, distinct); false otherwise.
bool getLogRange (juce::Range<MusicTheory::Frequency> range, double& logStart, double& logEnd)
{
    const auto f0 = range.getStart().getHz();
    const auto f1 = range.getEnd().getHz();

    // The negated comparisons also reject NaN. Equal ends are refused because their logarithms
    // would make the divisor in getYAtFrequency zero.
    if (! (f0 > 0.0) || ! (f1 > 0.0) || f0 == f1)
        return false;

    logStart = std::log (f0);
    logEnd = std::log (f1);
    return true;
}
} // namespace

double FrequencyPositionManager::getYAtFrequency (MusicTheory::Frequency frequency) const
{
    const auto pixels = getPixelRange();
    const auto y0 = static_cast<double> (pixels.getStart());
    const auto y1 = static_cast<double> (pixels.getEnd());
    double logStart = 0.0, logEnd = 0.0;

    if (! getLogRange (getFrequencyRange(), logStart, logEnd) || ! (frequency.getHz() > 0.0))
        return y0;

    // With 100 to 400 Hz over pixels 0 to 200, 200 Hz lies halfway in the logarithm and gives 100.
    // Nothing is clamped: 800 Hz gives -100.
    return y0 + (1.0 - (std::log (frequency.getHz()) - logStart) / (logEnd - logStart)) * (y1 - y0);
}

int FrequencyPositionManager::getRoundedYAtFrequency (MusicTheory::Frequency frequency) const
{
    return juce::roundToInt (getYAtFrequency (frequency));
}

juce::Range<double> FrequencyPositionManager::getYRangeOfFrequencyRange (juce::Range<MusicTheory::Frequency> frequencyRange) const
{
    const auto start = getYAtFrequency (frequencyRange.getEnd());
    // The lower frequency normally has the larger y. If it is not positive, its y falls back to
    // the top of the pixels, and jmax then yields an empty range.
    return { start, juce::jmax (start, getYAtFrequency (frequencyRange.getStart())) };
}

juce::Range<int> FrequencyPositionManager::getRoundedYRangeOfFrequencyRange (juce::Range<MusicTheory::Frequency> frequencyRange) const
{
    // Each edge is rounded on its own, so bands that share a frequency also share a pixel edge,
    // without gap or overlap.
    const auto start = getRoundedYAtFrequency (frequencyRange.getEnd());
    return { start, juce::jmax (start, getRoundedYAtFrequency (frequencyRange.getStart())) };
}

MusicTheory::Frequency FrequencyPositionManager::getFrequencyAtY (double y) const
{
    const auto pixels = getPixelRange();
    const auto y0 = static_cast<double> (pixels.getStart());
    const auto y1 = static_cast<double> (pixels.getEnd());
    const auto range = getFrequencyRange();
    double logStart = 0.0, logEnd = 0.0;

    if (y1 == y0 || ! getLogRange (range, logStart, logEnd))
        return range.getStart();

    return MusicTheory::Frequency (std::exp (logStart + (logEnd - logStart) * (1.0 - (y - y0) / (y1 - y0))));
}

MusicTheory::Frequency FrequencyPositionManager::getFrequencyAtY (int y) const
{
    return getFrequencyAtY (static_cast<double> (y));
}

juce::Range<MusicTheory::Frequency> FrequencyPositionManager::getFrequencyRangeOfYRange (juce::Range<double> yRange) const
{
    const auto start = getFrequencyAtY (yRange.getEnd());
    const auto atTop = getFrequencyAtY (yRange.getStart());
    // When the guards answer both edges with the same frequency, the result is an empty range
    // there.
    return { start, atTop.getHz() > start.getHz() ? atTop : start };
}

juce::Range<MusicTheory::Frequency> FrequencyPositionManager::getFrequencyRangeOfYRange (juce::Rectangle<int> bounds) const
{
    return getFrequencyRangeOfYRange (juce::Range<double> (bounds.getY(), bounds.getY() + bounds.getHeight()));
}
} // namespace velmora::Lirado
