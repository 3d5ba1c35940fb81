/*
 * Checks the metronome as plain data, without audio: hand-made grids go in, and the resulting
 * clicks, MIDI notes and count-in lengths are compared with worked-out values. Grids and a time
 * signature become clicks with a time and a level; a resolution then picks among them and turns
 * them into notes whose pitch and velocity follow the level. The count-in is computed separately
 * from the eighth grid, the bar grid and the tempo. Bar positions are counted in thirty-seconds
 * throughout.
 */
#include "engine/MetronomeClicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::Lirado
{
namespace
{
using Model::Grid;
using MusicTheory::TimeSignature;

// The note value is a fraction of a whole note, so a 6/8 bar has 6 x 0.125 x 32 = 24
// thirty-seconds, as does 3/4, while 2/2 has 32.
const TimeSignature sixEight { 6, MusicTheory::NoteValue (0.125) };
const TimeSignature threeFour { 3, MusicTheory::NoteValue (0.25) };
const TimeSignature twoTwo { 2, MusicTheory::NoteValue (0.5) };

// `count` points `step` seconds apart from `start`, the first at `firstIndex` thirty-seconds into
// its bar and each `indexStep` further, wrapping at `barLength` thirty-seconds.
Grid makeGrid (double start, double step, int count, int firstIndex, int indexStep, int barLength)
{
    std::vector<Grid::Point> points;

    for (int n = 0; n < count; ++n)
        points.emplace_back (juce::RelativeTime (start + n * step), (firstIndex + n * indexStep) % barLength);

    return Grid (std::move (points));
}

// A 120 bpm 4/4 song whose first beat (a downbeat) is at 0.5 s and which lasts 10.5 s.
struct FourFourSong
{
    // All three grids run from 0.5 s to 10.5 s: 40 steps of 0.25 s, 160 of 0.0625 s and 5 of 2 s,
    // with one more point than steps. The bar grid has index step 0 because each of its points is
    // a downbeat.
    Grid eighths = makeGrid (0.5, 0.25, 41, 0, 4, 32);
    Grid thirtySeconds = makeGrid (0.5, 0.0625, 161, 0, 1, 32);
    Grid bars = makeGrid (0.5, 2.0, 6, 0, 0, 32);
};

TEST (MetronomeClicksTest, LevelOfBarPositions)
{
    // Pairs of position and level: 0 is the downbeat, other multiples of 8 are quarters (2), of 4
    // eighths (3), of 2 sixteenths (4), and odd positions are thirty-seconds (5).
    const std::pair<int, int> cases[] = { { 0, 1 }, { 8, 2 }, { 16, 2 }, { 4, 3 }, { 12, 3 }, { 2, 4 }, { 6, 4 }, { 1, 5 }, { 31, 5 } };

    for (const auto& [position, level] : cases)
        EXPECT_EQ (Metronome::getLevelOfBarPosition (position), level) << position;
}

TEST (MetronomeClicksTest, TwoBarsOfLeadInBeforeTheFirstBeatThenEveryThirtySecond)
{
    const FourFourSong song;
    const auto result = Metronome::createClicks (song.eighths, song.thirtySeconds, TimeSignature::fourFour, 120.0);

    // Two 4/4 bars of lead-in give 2 x 32 = 64 clicks, followed by one for each of the 161 grid
    // points.
    ASSERT_EQ (result.clicks.size(), 64u + 161u);
    EXPECT_EQ (result.beatLevel, 2);

    // Lead-in: 64 thirty-seconds of 0.0625 s ending just before 0.5 s, starting on a downbeat.
    EXPECT_NEAR (result.clicks[0].time.inSeconds(), -3.5, 1.0e-9);
    // Click n of the lead-in sits at bar position n modulo 32, so 32 is the second downbeat and 63
    // is position 31, level 5.
    EXPECT_EQ (result.clicks[0].level, 1);
    EXPECT_EQ (result.clicks[8].level, 2);
    EXPECT_EQ (result.clicks[4].level, 3);
    EXPECT_EQ (result.clicks[32].level, 1);
    EXPECT_NEAR (result.clicks[63].time.inSeconds(), 0.5 - 0.0625, 1.0e-9);
    EXPECT_EQ (result.clicks[63].level, 5);

    EXPECT_NEAR (result.clicks[64].time.inSeconds(), 0.5, 1.0e-9);
    EXPECT_EQ (result.clicks[64].level, 1);
    // The song's clicks begin at index 64, so this one is at bar position 24, the fourth quarter.
    EXPECT_EQ (result.clicks[64 + 24].level, 2);
}

TEST (MetronomeClicksTest, LeadInContinuesTheBarPositionOfTheFirstBeat)
{
    // The first beat is the second quarter of its bar: the lead-in starts there too, two bars earlier.
    const auto eighths = makeGrid (1.0, 0.25, 8, 8, 4, 32);
    const auto result = Metronome::createClicks (eighths, Grid(), TimeSignature::fourFour, 120.0);

    ASSERT_EQ (result.clicks.size(), 64u);
    // The lead-in starts at position 8, a quarter. After 24 more thirty-seconds the position is
    // 32, which wraps to 0 and gives the downbeat.
    EXPECT_EQ (result.clicks[0].level, 2);
    EXPECT_EQ (result.clicks[24].level, 1);
}

TEST (MetronomeClicksTest, MissingLeadIn)
{
    // With a lead-in this song has 225 clicks, so 161 means that it was left out while the song's
    // own clicks stayed. In the long-bar case 300000000 quarters make 2.4 billion thirty-seconds,
    // more than the 2147483647 an int can hold.
    const FourFourSong song;

    // No eighth points: no lead-in, the thirty-second clicks stay.
    EXPECT_EQ (Metronome::createClicks (Grid(), song.thirtySeconds, TimeSignature::fourFour, 120.0).clicks.size(), 161u);

    // A time signature without eighths.
    EXPECT_EQ (Metronome::createClicks (song.eighths, song.thirtySeconds, TimeSignature(), 120.0).clicks.size(), 161u);

    // A bar far longer than any stored time signature gives, its thirty-seconds beyond an int.
    EXPECT_EQ (Metronome::createClicks (song.eighths, song.thirtySeconds, TimeSignature (300000000, MusicTheory::NoteValue (0.25)), 120.0)
                   .clicks.size(),
               161u);

    // A song with beats but no tempo: no lead-in, and every click time stays finite.
    const auto noTempo = Metronome::createClicks (song.eighths, song.thirtySeconds, TimeSignature::fourFour, 0.0);
    // A thirty-second lasts 60 / bpm / 8 seconds, which has no finite value at 0 bpm, so the
    // lead-in has to be dropped before such times arise.
    EXPECT_EQ (noTempo.clicks.size(), 161u);

    for (const auto& click : noTempo.clicks)
        EXPECT_TRUE (std::isfinite (click.time.inSeconds()));
}

TEST (MetronomeClicksTest, BeatLevelFollowsTheDenominator)
{
    // The beat level depends on the time signature alone, so empty grids are enough. A half-note
    // beat gets level 2 like a quarter, since no level stands for halves.
    EXPECT_EQ (Metronome::createClicks (Grid(), Grid(), TimeSignature::fourFour, 120.0).beatLevel, 2);
    EXPECT_EQ (Metronome::createClicks (Grid(), Grid(), sixEight, 120.0).beatLevel, 3);
    EXPECT_EQ (Metronome::createClicks (Grid(), Grid(), twoTwo, 120.0).beatLevel, 2);

    // One bar: a half-note beat counts as eighth level there.
    const juce::Range<juce::RelativeTime> second { juce::RelativeTime (0.0), juce::RelativeTime (1.0) };
    EXPECT_EQ (Metronome::createClicksForRange (second, TimeSignature::fourFour).beatLevel, 2);
    EXPECT_EQ (Metronome::createClicksForRange (second, twoTwo).beatLevel, 3);
}

TEST (MetronomeClicksTest, OneBarForTheCorrectionMode)
{
    const juce::Range<juce::RelativeTime> second { juce::RelativeTime (2.0), juce::RelativeTime (3.0) };
    // The range is divided evenly among the beats: 1 s / 3 gives a click every third of a second.
    // None falls on the end at 3.0 s.
    const auto result = Metronome::createClicksForRange (second, threeFour);

    ASSERT_EQ (result.clicks.size(), 3u);
    const double times[] = { 2.0, 2.0 + 1.0 / 3.0, 2.0 + 2.0 / 3.0 };
    const int levels[] = { 1, 2, 2 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (result.clicks[i].time.inSeconds(), times[i], 1.0e-9);
        EXPECT_EQ (result.clicks[i].level, levels[i]);
    }

    // A time signature without beats gives no clicks at all.
    EXPECT_TRUE (Metronome::createClicksForRange (second, TimeSignature()).clicks.empty());
}

struct SoundingNote
{
    double time;
    int note;
    int velocity;
};

// Collects the note-ons with their times and skips the note-offs, so the result has one entry per
// click. The channel is checked on the way; channels count from 1, so 16 is the last one.
std::vector<SoundingNote> getNotes (const juce::MidiMessageSequence& sequence)
{
    std::vector<SoundingNote> notes;

    for (const auto* event : sequence)
    {
        if (event->message.isNoteOn())
        {
            EXPECT_EQ (event->message.getChannel(), 16);
            notes.push_back ({ event->message.getTimeStamp(), event->message.getNoteNumber(), event->message.getVelocity() });
        }
    }

    return notes;
}

TEST (MetronomeClicksTest, ResolutionPicksClicksAndLevelsPickNotesAndVelocities)
{
    // One bar of thirty-seconds at 120 bpm without lead-in.
    const auto bar = makeGrid (0.0, 0.0625, 32, 0, 1, 32);

    {
        SCOPED_TRACE ("4/4 at eighth resolution");
        const auto clicks = Metronome::createClicks (Grid(), bar, TimeSignature::fourFour, 120.0);
        // Resolution 3 keeps levels 1 to 3, that is positions 0, 4, 8 and so on up to 28: eight
        // notes. The last argument is the time stretch, 1.0 for none.
        const auto notes = getNotes (Metronome::createSequence (clicks, 3, 1.0));
        ASSERT_EQ (notes.size(), 8u);
        EXPECT_EQ (notes[0].note, 72);
        EXPECT_EQ (notes[0].velocity, 127);
        EXPECT_EQ (notes[1].note, 60);
        // Velocity depends on the distance from the beat level. The beat is a quarter here, so an
        // eighth is one level finer and drops from 127 to 88.
        EXPECT_EQ (notes[1].velocity, 88);
        EXPECT_EQ (notes[2].note, 60);
        EXPECT_EQ (notes[2].velocity, 127);
        // The third note kept is at position 8, and 8 x 0.0625 s = 0.5 s.
        EXPECT_NEAR (notes[2].time, 0.5, 1.0e-9);
    }

    {
        SCOPED_TRACE ("6/8 at thirty-second resolution");
        const auto sixEightBar = makeGrid (0.0, 0.0625, 24, 0, 1, 24);
        const auto clicks = Metronome::createClicks (Grid(), sixEightBar, sixEight, 120.0);
        // The beat of 6/8 is the eighth, level 3, so eighths get full velocity here, sixteenths 88
        // and thirty-seconds 50. Only the downbeat has the higher note.
        const auto notes = getNotes (Metronome::createSequence (clicks, 5, 1.0));
        ASSERT_EQ (notes.size(), 24u);
        EXPECT_EQ (notes[0].note, 72);
        EXPECT_EQ (notes[0].velocity, 127); // downbeat
        EXPECT_EQ (notes[4].velocity, 127); // eighth
        EXPECT_EQ (notes[2].velocity, 88); // sixteenth
        EXPECT_EQ (notes[1].velocity, 50); // thirty-second
        EXPECT_EQ (notes[1].note, 60);
    }

    {
        SCOPED_TRACE ("resolution 0 keeps only points without a bar position");
        MetronomeClicks clicks;
        // Built by hand, because the clicks made from the grids above all have a level of at least
        // 1. Level 0 stands for no bar position; levels 1 and 2 lie above resolution 0 and are
        // dropped.
        clicks.clicks = { { juce::RelativeTime (0.0), 1 }, { juce::RelativeTime (0.1), 0 }, { juce::RelativeTime (0.2), 2 } };
        const auto notes = getNotes (Metronome::createSequence (clicks, 0, 1.0));
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_NEAR (notes[0].time, 0.1, 1.0e-9);
    }

    EXPECT_EQ (getNotes (Metronome::createSequence (Metronome::createClicks (Grid(), bar, TimeSignature::fourFour, 120.0), 5, 1.0)).size(), 32u);
}

TEST (MetronomeClicksTest, NoteLengthsKeepTwentyMillisecondsOfSound)
{
    MetronomeClicks clicks;
    clicks.clicks = { { juce::RelativeTime (1.0), 1 } };

    // Pairs of stretch and expected note length. Below 1 the length is 0.02 / stretch, so 0.5
    // gives 0.04 s. At 2.0 it stays at 0.02 instead of falling to 0.01, and a stretch of 0 must
    // not lead to a division.
    const std::pair<double, double> cases[] = { { 0.5, 0.04 }, { 1.0, 0.02 }, { 2.0, 0.02 }, { 0.0, 0.02 } };

    for (const auto& [stretch, length] : cases)
    {
        auto sequence = Metronome::createSequence (clicks, 5, stretch);
        // One click gives exactly a note-on and its note-off, so the difference of the two event
        // times is the note length.
        ASSERT_EQ (sequence.getNumEvents(), 2);
        ASSERT_TRUE (sequence.getEventPointer (1)->message.isNoteOff());
        EXPECT_NEAR (sequence.getEventTime (1) - sequence.getEventTime (0), length, 1.0e-9) << stretch;
    }
}

juce::Range<juce::RelativeTime> range (double start, double end)
{
    return { juce::RelativeTime (start), juce::RelativeTime (end) };
}

TEST (MetronomeClicksTest, CountInLengths)
{
    const FourFourSong song;

    struct Case
    {
        const char* name;
        double start;
        int numBars;
        double bpm;
        bool withBars;
        // Includes the extra millisecond that a count-in carries: one bar of 2 s is expected as
        // 2.001.
        double expected;
    };

    // Most lengths come from stepping back over eighth points, 8 to a bar. 4.5 s is point 16, so
    // one bar leads to point 8 at 2.5 s, a length of 2 s. Where the points run out, the count goes
    // on from time 0 at 0.25 s per eighth: two bars from 2.5 s need 16 eighths but only 8 exist,
    // so 2.5 + 8 x 0.25 = 4.5 s. Without a tempo it ends at the first point, 0.5 s.
    const Case cases[] = {
        { "on a bar line", 4.5, 1, 120.0, true, 2.001 },
        { "two bars on a bar line", 4.5, 2, 120.0, true, 4.001 },
        { "mid-bar: from the start of its bar", 5.5, 1, 120.0, true, 1.001 },
        { "between eighth points", 5.6, 1, 120.0, true, 1.101 },
        { "before the song start", 0.5, 1, 120.0, true, 2.501 },
        { "partly before the song start: counted from time 0", 2.5, 2, 120.0, true, 4.501 },
        { "no tempo: from the first eighth point", 2.5, 2, 0.0, true, 2.001 },
        { "no tempo at the first eighth point", 0.5, 1, 0.0, true, 0.001 },
        { "no bar grid: counted from the start's own point", 5.5, 1, 120.0, false, 2.001 },
        { "no bars asked", 4.5, 0, 120.0, true, 0.0 },
        // Bars times eighths beyond an int: counted back from time 0 all the same.
        { "300 000 000 bars", 4.5, 300000000, 120.0, true, 4.5 + (8.0 * 300000000 - 16.0) * 0.25 + 0.001 },
        { "the most bars an int holds", 4.5, std::numeric_limits<int>::max(), 120.0, true,
          4.5 + (8.0 * std::numeric_limits<int>::max() - 16.0) * 0.25 + 0.001 },
        { "the most bars an int holds, no tempo", 4.5, std::numeric_limits<int>::max(), 0.0, true, 4.001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto length = Metronome::computePrerollLength (song.eighths, c.withBars ? song.bars : Grid(), TimeSignature::fourFour,
                                                             juce::RelativeTime (c.start), c.numBars, c.bpm);
        EXPECT_TRUE (std::isfinite (length.inSeconds()));
        // The longest count-in is about 4.3 billion seconds, where neighbouring doubles are some
        // 0.0000005 apart, so a fixed 1.0e-9 could not be met. The relative part takes over there
        // and allows about 0.000004 s.
        EXPECT_NEAR (length.inSeconds(), c.expected, std::max (1.0e-9, c.expected * 1.0e-15));
    }

    // Without eighth points there is nothing to count back over, so the length is 0 even though
    // bars and tempo are given.
    EXPECT_EQ (Metronome::computePrerollLength (Grid(), song.bars, TimeSignature::fourFour, juce::RelativeTime (4.5), 1, 120.0).inSeconds(), 0.0);
}

TEST (MetronomeClicksTest, CountInNeedsMetronomeBarsAndALoopEqualToTheView)
{
    const FourFourSong song;
    const auto loop = range (4.5, 8.5);

    const auto full = Metronome::computePreroll (true, 1, true, loop, loop, song.eighths, song.bars, TimeSignature::fourFour, 120.0);
    // The loop starts on a bar line, so this is the same 2.001 s as in the first case of the
    // length test.
    EXPECT_NEAR (full.length.inSeconds(), 2.001, 1.0e-9);
    EXPECT_TRUE (full.repeat);

    // The third argument decides whether the count-in repeats.
    EXPECT_FALSE (Metronome::computePreroll (true, 1, false, loop, loop, song.eighths, song.bars, TimeSignature::fourFour, 120.0).repeat);

    // Each entry breaks one condition of the working call above: metronome off, no bars, a view
    // starting half a second before the loop, no eighth points.
    const PrerollInfo none[] = {
        Metronome::computePreroll (false, 1, true, loop, loop, song.eighths, song.bars, TimeSignature::fourFour, 120.0),
        Metronome::computePreroll (true, 0, true, loop, loop, song.eighths, song.bars, TimeSignature::fourFour, 120.0),
        Metronome::computePreroll (true, 1, true, loop, range (4.0, 8.5), song.eighths, song.bars, TimeSignature::fourFour, 120.0),
        Metronome::computePreroll (true, 1, true, loop, loop, Grid(), song.bars, TimeSignature::fourFour, 120.0),
    };

    for (const auto& info : none)
    {
        EXPECT_EQ (info.length.inSeconds(), 0.0);
        // Repeat was requested in all four calls, but it must not be reported for a count-in that
        // does not take place.
        EXPECT_FALSE (info.repeat);
    }
}
} // namespace
} // namespace velmora::Lirado
