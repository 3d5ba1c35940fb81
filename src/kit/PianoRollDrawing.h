#pragma once

#include "musictheory/Frequency.h"
#include "musictheory/Pitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing helpers of the piano roll, its keyboard and the overlays drawn over it: the logarithmic
    mapping between frequency and vertical position (high frequencies at the top), lines snapped to
    physical pixels, and the semitone bands of pitches. [message thread, inside paint calls; the
    mappings from any thread] */
namespace velmora
{
/** A frequency range drawn over a rectangle: `high` at the top, `low` at the bottom. */
struct FrequencyRange
{
    MusicTheory::Frequency low;
    MusicTheory::Frequency high;
};

/** The colours of a semitone band. */
struct SemitoneBandColours
{
    /** The lines at the band's boundaries. */
    juce::Colour line;
    /** The fill of pitches with an accidental. */
    juce::Colour accidentalFill;
    /** The fill of natural pitches. */
    juce::Colour naturalFill;
};

/** The frequency at vertical position `y` (pixels) in `area`:
    exp ((ln high - ln low) x (1 - (y - top) / height) + ln low). */
MusicTheory::Frequency frequencyAtY (float y, juce::Rectangle<int> area, const FrequencyRange& range);

/** The vertical position (pixels, unrounded) of `frequency` in `area`:
    (1 - (ln f - ln low) / (ln high - ln low)) x height + top. */
float yOfFrequencyExact (MusicTheory::Frequency frequency, juce::Rectangle<int> area, const FrequencyRange& range);

/** `yOfFrequencyExact` rounded to the nearest pixel. */
int yOfFrequency (MusicTheory::Frequency frequency, juce::Rectangle<int> area, const FrequencyRange& range);

/** Fills x1 .. x2 at y with a line `thickness` physical pixels high; x1, x2 and y are each rounded to
    the nearest physical pixel of the context. */
void fillSnappedHorizontalLine (juce::Graphics& g, int y, int x1, int x2, float thickness);

/** Draws the band of `pitch` across `area`: a quarter tone above and below its frequency at the
    tuning `referenceA4`, filled with the accidental or natural colour and edged by one-pixel lines. */
void drawSemitoneBand (juce::Graphics& g, juce::Rectangle<int> area, const MusicTheory::Pitch& pitch,
                       const FrequencyRange& range, MusicTheory::Frequency referenceA4, const SemitoneBandColours& colours);

/** Draws the band of every chromatic pitch from C1 up to the octave that holds the range's high
    frequency; bands below the range are left to the clip. Draws nothing for a range without a
    positive low and a finite high frequency, or for a reference that is not a positive finite
    frequency. */
void drawSemitoneGrid (juce::Graphics& g, juce::Rectangle<int> area, const FrequencyRange& range,
                       MusicTheory::Frequency referenceA4, const SemitoneBandColours& colours);

/** Adds `rectangle` to `path` as one closed sub-path: top-left, bottom-left, bottom-right, top-right. */
void addClosedRectanglePath (juce::Path& path, juce::Rectangle<float> rectangle);
} // namespace velmora
