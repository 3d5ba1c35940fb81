#pragma once

#include "model/TimedIndexSet.h"
#include "musictheory/Frequency.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

namespace velmora::Lirado::Features::PianoRoll
{
/** The tuning to draw pitches with: `tuning` itself, or 440 Hz when it is not a positive finite
    frequency (an analysis that has not set it yet reads 0 Hz). [any thread] */
MusicTheory::Frequency getDrawableTuning (MusicTheory::Frequency tuning);

/** The reference energy of a frame list: the sum over the frames with peaks of the root mean
    square of their peak energies, divided by the number of all frames (empty ones included);
    0 for an empty list. [any thread; no allocation] */
double computeReferenceEnergy (std::span<const Model::TimedIndexSet> frames);

/** The x (in `area`) at which the column of a frame that ends at `frameEnd` ends, for `times`
    spread over the area's width: x + roundToInt (w (end - t0) / (t1 - t0)). */
int getColumnEnd (juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times, juce::RelativeTime frameEnd);

/** Draws the spectral peaks of `frames` as bars into `area`, time along x over `times` and
    frequency upward on a logarithmic axis over `frequencies`. Frames whose start lies in `times`
    become adjacent columns, each reaching from the previous column's end to its own; a frame whose
    column ends on the previous column's end is skipped. Each peak, shifted by `semitones`, becomes
    a bar of colour base → full by its energy (20 % at the reference energy, full from 5 times the
    reference) and 0.05 .. 0.5 semitones high each way; peaks whose shifted frequency is outside
    [low, high) are left out. The rest of the area right of the last column is filled with `base`.
    Nothing is drawn for an empty time span, a frequency range without a positive low end, or when
    the reference energy is not positive. Frames must be ordered by start.
    [message thread or a worker drawing into its own image; no allocation] */
void drawPitchEnergies (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times,
                        std::span<const Model::TimedIndexSet> frames, juce::Range<MusicTheory::Frequency> frequencies,
                        double semitones, juce::Colour base, juce::Colour full);

/** As above with a reference energy computed beforehand (of the whole list the frames came from). */
void drawPitchEnergies (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<juce::RelativeTime> times,
                        std::span<const Model::TimedIndexSet> frames, juce::Range<MusicTheory::Frequency> frequencies,
                        double semitones, juce::Colour base, juce::Colour full, double referenceEnergy);
} // namespace velmora::Lirado::Features::PianoRoll
