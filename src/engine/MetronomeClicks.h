#pragma once

#include "model/Grid.h"
#include "musictheory/TimeSignature.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmora::Lirado
{
namespace Model
{
    class File;
}

/** One possible metronome click: a time in song time and a metric level (0 none, 1 downbeat,
    2 quarter, 3 eighth, 4 sixteenth, 5 thirty-second). Plain value. */
struct MetronomeClick
{
    juce::RelativeTime time;
    int level = 0;

    bool operator== (const MetronomeClick&) const = default;
};

/** The count-in before the play range: its length and whether it returns before every loop pass. */
struct PrerollInfo
{
    juce::RelativeTime length;
    bool repeat = false;
};

/** The click candidates of a song and their beat level. */
struct MetronomeClicks
{
    std::vector<MetronomeClick> clicks;
    int beatLevel = 2;
};

/** Builds the metronome's clicks, its MIDI sequence and the count-in from the song's grids.
    [message thread; allocates] */
namespace Metronome
{
    /** The metric level of a position in the bar in thirty-second notes: 1 for 0, 2 for multiples
        of 8, 3 for multiples of 4, 4 when even, 5 otherwise. */
    int getLevelOfBarPosition (int position) noexcept;

    /** Clicks on every point of the song's thirty-second grid, after two bars of lead-in clicks
        before the eighth grid's first point. Without eighth points there is no lead-in, nor with a
        time signature of no eighths or of more than 1024 eighths, or a song tempo not above 0 bpm.
        The beat level is 3 for a denominator of 8, else 2. */
    MetronomeClicks createClicks (const Model::Grid& eighthGrid, const Model::Grid& thirtySecondGrid,
                                  const MusicTheory::TimeSignature& timeSignature, double songBpm);

    /** Clicks for one bar over `range` (the correction mode): the numerator's beats evenly spread,
        the first a downbeat. The beat level is 2 for a denominator of 4, else 3. Empty for a
        numerator not above 0. */
    MetronomeClicks createClicksForRange (juce::Range<juce::RelativeTime> range, const MusicTheory::TimeSignature& timeSignature);

    /** Note-on and note-off pairs on MIDI channel 16 for the clicks whose level is at most
        `resolution`: note 72 for downbeats, else 60; velocity 50 two levels below the beat, 88 one
        level below, else 127; each note lasts 0.02 s of sound, at least 0.02 s of song time. */
    juce::MidiMessageSequence createSequence (const MetronomeClicks& clicks, int resolution, double stretchFactor);

    /** How long the count-in before `start` lasts (song time): `numBars` bars of `timeSignature`
        (its eighth notes per bar, 8 for a signature of none) counted back in eighth points from a
        reference point up to `start`, plus 1 ms. The reference is `start`'s own eighth point when
        it is the first of its bar, else the first eighth point of the next bar, so the count-in
        starts on a downbeat. Eighth points missing before the song's first one are counted from
        time 0 at `songBpm`; with no tempo (not above 0) the count-in starts no earlier than the
        first eighth point. 0 without eighth points or for `numBars` not above 0. Any number of bars
        and any signature are counted without overflow. */
    juce::RelativeTime computePrerollLength (const Model::Grid& eighthGrid, const Model::Grid& barGrid,
                                             const MusicTheory::TimeSignature& timeSignature, juce::RelativeTime start,
                                             int numBars, double songBpm);

    /** The count-in for a play range: none unless the metronome is on, `numBars` is above 0 and
        the loop equals the visible range; repeat only for a count-in that is there. */
    PrerollInfo computePreroll (bool metronomeEnabled, int numBars, bool repeatPreroll,
                                juce::Range<juce::RelativeTime> loopBounds, juce::Range<juce::RelativeTime> zoomBounds,
                                const Model::Grid& eighthGrid, const Model::Grid& barGrid,
                                const MusicTheory::TimeSignature& timeSignature, double songBpm);

    /** The click list of `document`'s beat grid: its straight eighth and thirty-second grids (with
        end point), its time signature and its analysed tempo. */
    MetronomeClicks createClicks (Model::File& document);

    /** The count-in for `document`'s engine and view state, grids, time signature and analysed tempo. */
    PrerollInfo computePreroll (Model::File& document);
} // namespace Metronome
} // namespace velmora::Lirado
