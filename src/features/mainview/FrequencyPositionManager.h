#pragma once

#include "musictheory/Frequency.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Maps frequencies to vertical positions and back on a logarithmic axis, the lowest frequency of
    the range at the bottom of the pixel range and the highest at its top. One octave covers the
    same number of pixels anywhere on the axis. Nothing is cached.

    Guards: a non-positive frequency, a range with a non-positive end or an empty frequency range
    gives the pixel range's start as y; an empty pixel range or an unusable frequency range gives the
    frequency range's start as frequency. No mapping returns NaN for finite inputs.
    Never deleted through this base. [message thread; no allocation] */
class FrequencyPositionManager
{
public:
    /** The vertical pixel span; views return 0 .. max (0, height). */
    virtual juce::Range<int> getPixelRange() const = 0;

    /** The frequency span shown; its start is drawn at the bottom, its end at the top. */
    virtual juce::Range<MusicTheory::Frequency> getFrequencyRange() const = 0;

    /** The song's tuning reference, for views that turn frequencies into pitches (the mappings
        here do not use it). */
    virtual MusicTheory::Frequency getTuningFrequency() const = 0;

    /** y0 + (1 - (ln f - ln f0) / (ln f1 - ln f0)) (y1 - y0). */
    double getYAtFrequency (MusicTheory::Frequency frequency) const;

    /** The y of `frequency` rounded to the nearest pixel, halves to the even neighbour. */
    int getRoundedYAtFrequency (MusicTheory::Frequency frequency) const;

    /** From the y of the range's upper frequency to the y of its lower one (never inverted). */
    juce::Range<double> getYRangeOfFrequencyRange (juce::Range<MusicTheory::Frequency> frequencyRange) const;

    /** The rounded form of getYRangeOfFrequencyRange. */
    juce::Range<int> getRoundedYRangeOfFrequencyRange (juce::Range<MusicTheory::Frequency> frequencyRange) const;

    /** exp (ln f0 + (ln f1 - ln f0) (1 - (y - y0) / (y1 - y0))). */
    MusicTheory::Frequency getFrequencyAtY (double y) const;

    /** The frequency at the whole pixel row `y`. */
    MusicTheory::Frequency getFrequencyAtY (int y) const;

    /** From the frequency at the range's end (the lower edge) to the higher of that and the
        frequency at its start. */
    juce::Range<MusicTheory::Frequency> getFrequencyRangeOfYRange (juce::Range<double> yRange) const;

    /** The frequency span of the rows of `bounds`. */
    juce::Range<MusicTheory::Frequency> getFrequencyRangeOfYRange (juce::Rectangle<int> bounds) const;

protected:
    ~FrequencyPositionManager() = default;
};
} // namespace velmora::Lirado
