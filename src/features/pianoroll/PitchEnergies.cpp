/*
 * Draws spectral peaks as coloured bars on a time and log-frequency plane. A mean level over the
 * frames is computed first, and each peak's opacity and bar height are scaled against it. Columns
 * are laid left to right by one running x position, which is why frames must arrive in time order.
 */
#include "PitchEnergies.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado::Features::PianoRoll
{
using MusicTheory::Frequency;

Frequency getDrawableTuning (Frequency tuning)
{
    // The finite test also rejects NaN and infinity.
    const auto hz = tuning.getHz();
    return std::isfinite (hz) && hz > 0.0 ? tuning : Frequency (440.0);
}

double computeReferenceEnergy (std::span<const Model::TimedIndexSet> frames)
{
    if (frames.empty())
        return 0.0;

    double sum = 0.0;

    for (const auto& frame : frames)
    {
        // An empty frame has no mean (0 / 0) but still counts in the final division: frames {3, 4}
        // and {} give sqrt (12.5) / 2, about 1.77.
        if (frame.magnitudes.empty())
            continue;

        double squares = 0.0;
        for (auto magnitude : frame.magnitudes)
            squares += static_cast<double> (magnitude) * static_cast<double> (magnitude);

        sum += std::sqrt (squares / static_cast<double> (frame.magnitudes.size()));
    }

    return sum / static_cast<double> (frames.size());
}

// Each end is rounded from the absolute time, so rounding errors do not add up across columns.
// With x = 10, width 200 and times 0 to 4 s, a frame ending at 1 s gives 60. Ends after the range
// give an x past the right edge, and the time span must not be zero.
int getColumnEnd (juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times, juce::RelativeTime frameEnd)
{
    const auto span = (times.getEnd() - times.getStart()).inSeconds();
    return area.getX() + juce::roundToInt (area.getWidth() * (frameEnd - times.getStart()).inSeconds() / span);
}

// The reference comes from the frames passed in, so handing over only a section of a song would
// change its colours.
void drawPitchEnergies (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times,
                        std::span<const Model::TimedIndexSet> frames, juce::Range<Frequency> frequencies, double semitones,
                        juce::Colour base, juce::Colour full)
{
    drawPitchEnergies (g, area, times, frames, frequencies, semitones, base, full, computeReferenceEnergy (frames));
}

void drawPitchEnergies (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times,
                        std::span<const Model::TimedIndexSet> frames, juce::Range<Frequency> frequencies, double semitones,
                        juce::Colour base, juce::Colour full, double referenceEnergy)
{
    const auto lowHz = frequencies.getStart().getHz();
    const auto highHz = frequencies.getEnd().getHz();

    // The comparisons are negated so that NaN limits are refused too; the logarithms and divisions
    // below rely on this.
    if (! (times.getEnd() > times.getStart()) || ! (lowHz > 0.0) || ! (highHz > lowHz) || ! std::isfinite (highHz))
        return;

    const auto lnLow = std::log (lowHz);
    const auto lnSpan = std::log (highHz) - lnLow;
    const auto height = area.getHeight();
    // Equal frequency ratios get equal heights: from 100 to 400 Hz over 200 pixels, 200 Hz lies at
    // 100 pixels from the top.
    const auto yOfLn = [&] (double lnHz) { return area.getY() + juce::roundToInt ((1.0 - (lnHz - lnLow) / lnSpan) * height); };

    const auto ratio = std::pow (2.0, semitones / 12.0);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At a whole-number scale the snapped rectangle is the integer one, which fills much faster.
    const auto wholePixels = scale == std::round (scale);
    auto previousX = area.getX();

    // All-zero energies would make every opacity 0 / 0.
    if (referenceEnergy > 0.0 && std::isfinite (referenceEnergy))
    {
        // A binary search for the first frame starting in the range. A frame that began earlier is
        // left out even if it reaches in, and the first column stretches back to the area's left
        // edge.
        const auto first = std::lower_bound (frames.begin(), frames.end(), times.getStart(),
                                             [] (const Model::TimedIndexSet& frame, juce::RelativeTime time)
                                             { return frame.start < time; });

        for (auto frame = first; frame != frames.end() && frame->start < times.getEnd(); ++frame)
        {
            const auto columnEnd = getColumnEnd (area, times, frame->start + frame->length);

            // `previousX` stays put, so among frames that share a pixel column the first one is
            // drawn.
            if (columnEnd == previousX)
                continue;

            // The shorter list sets the count, so no index runs past either one.
            const auto numPeaks = std::min (frame->frequencies.size(), frame->magnitudes.size());

            for (size_t i = 0; i < numPeaks; ++i)
            {
                const auto hz = static_cast<double> (frame->frequencies[i]) * ratio;

                if (! (hz >= lowHz && hz < highHz))
                    continue;

                // A magnitude equal to the reference gives 0.2, and five times the reference or
                // more gives 1.
                const auto alpha = juce::jlimit (0.0, 1.0, static_cast<double> (frame->magnitudes[i]) / referenceEnergy * 0.2);

                // A quarter of the opacity in semitones each way, at most half a semitone.
                const auto lnFrequency = std::log (hz);
                // Adding on the log axis multiplies the frequency, so bars are equally high at any
                // pitch. An alpha of 0.2 gives 0.05 semitones each way, which is about 0.0029 in
                // natural-log units.
                const auto lnHalfHeight = juce::jlimit (0.0, 0.5, alpha * 0.25) / 12.0 * std::log (2.0);
                const auto top = yOfLn (lnFrequency + lnHalfHeight);
                const auto bottom = yOfLn (lnFrequency - lnHalfHeight);

                // Bars thinner than a pixel round to nothing.
                if (bottom <= top)
                    continue;

                g.setColour (base.interpolatedWith (full, static_cast<float> (alpha)));

                // At other scales the corner is moved to a physical pixel: at scale 1.25, x = 3 is
                // 3.75 physical pixels, rounds to 4 and becomes 3.2.
                if (wholePixels)
                    g.fillRect (previousX, top, columnEnd - previousX, bottom - top);
                else
                    g.fillRect (juce::Rectangle<float> (static_cast<float> (juce::roundToInt (previousX * scale) / scale),
                                                        static_cast<float> (juce::roundToInt (top * scale) / scale),
                                                        static_cast<float> (columnEnd - previousX),
                                                        static_cast<float> (bottom - top)));
            }

            previousX = columnEnd;
        }
    }

    // With an unusable reference energy no column has moved `previousX`, so this fill starts at
    // the area's left edge.
    g.setColour (base);
    g.fillRect (previousX, area.getY(), std::max (0, area.getWidth() - previousX), height);
}
} // namespace velmora::Lirado::Features::PianoRoll
