// The beat-grid re-analysis operations on the stored state of one real analysis (resources/, no audio):
// the user's corrections of downbeat, time signature, beats and key, and damaged stored states.

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"
#include "processors/ThrowIfError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using velmora::Lirado::BeatsSectionsAndChordsProcessor;
using Result = BeatsSectionsAndChordsProcessor::Result;
using Impl = BeatsSectionsAndChordsProcessor::Impl;
namespace Ids = velmora::Lirado::BeatsSectionsAndChordsIdentifiers;
namespace MusicTheory = velmora::MusicTheory;

// Grids in these tests count a bar in eighth notes, so 4/4 gives 8 and both 3/4 and 6/8 give 6.
// The last two differ in the step of a downbeat shift: two eighths for a quarter-note beat, one
// for an eighth-note beat.
const MusicTheory::TimeSignature fourFour { 4, MusicTheory::NoteValue::quarter };
const MusicTheory::TimeSignature threeFour { 3, MusicTheory::NoteValue::quarter };
const MusicTheory::TimeSignature sixEight { 6, MusicTheory::NoteValue::eighth };
// PitchClass::none marks the absence of a key; the chord tests pass this value to decode without a
// key prior.
const MusicTheory::Key noKey { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
const MusicTheory::Key cMajor { MusicTheory::PitchClass::C, MusicTheory::KeyType::major };

// The file is read and unpacked once, on the first call, and the tree is then shared by every test
// in the process. A ValueTree is a handle to shared data, so writing through a plain copy of it
// would change the state for all later tests; take freshNode() for anything that gets modified.
const juce::ValueTree& storedAnalysis()
{
    static const juce::ValueTree node = [] {
        // Declared before the decompressor, which reads from it but does not own it (the false
        // argument), so the file stream is destroyed last.
        juce::FileInputStream file (juce::File (LIRADO_ANALYSED_SONG_STATE));
        juce::GZIPDecompressorInputStream in (&file, false, juce::GZIPDecompressorInputStream::gzipFormat);
        return juce::ValueTree::readFromStream (in);
    }();
    return node;
}

/** A copy of the stored analysis that an operation may change. */
juce::ValueTree freshNode()
{
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so only compiles
    // in a void function. A resource that could not be read shows up here as a tree of the wrong
    // type.
    EXPECT_TRUE (storedAnalysis().hasType (Ids::BeatsPartsAndChordsProcessor)) << "missing resource " << LIRADO_ANALYSED_SONG_STATE;
    // createCopy is deep, so property changes on the result never reach the shared tree.
    return storedAnalysis().createCopy();
}

// Decodes the named property into a new grid object. Changing that grid leaves the node as it is
// until the grid is written back with writeMettraResult.
velmora::Lirado::MettraResultPtr gridOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    return Impl::readMettraResult (Impl::getBinaryProperty (node, name));
}

// Gives a reference for comparing stored bytes. An absent property yields an empty block, so two
// absent properties compare as equal. The reference is no copy: use it before the property is
// replaced.
const juce::MemoryBlock& blobOf (const juce::ValueTree& node, const juce::Identifier& name)
{
    // Static because the function returns a reference, which must outlive the call.
    static const juce::MemoryBlock none;
    const auto* block = Impl::getBinaryProperty (node, name);
    return block != nullptr ? *block : none;
}

// Pins the facts about the resource that other tests lean on: enough beats to index into, bars of
// eight eighth notes, a tempo near 120 quarter notes a minute, and a sample rate of 44100. If the
// resource is replaced and this test fails, expect the numbers in the tests below to need new
// values too.
TEST (StoredAnalysis, IsARealAnalysisWithSections)
{
    const auto node = freshNode();
    const auto grid = gridOf (node, Ids::initialMettraResult);
    EXPECT_GT (grid->GetNumBeats(), 200);
    EXPECT_EQ (grid->GetBeatsPerBar(), 8);
    EXPECT_NEAR (grid->GetTempo(), 120.0f, 1.0f);
    EXPECT_EQ (static_cast<double> (node[Ids::sampleRate]), 44100.0);
}

//==============================================================================
struct ShiftCase
{
    // The index stored in the node before the call. It need not lie inside one bar: the table also
    // starts from 2147483647.
    int firstDownBeatIndex;
    // Counted in beats of the time signature, not in eighth notes; the sign gives the direction.
    int shift;
    MusicTheory::TimeSignature timeSignature;
    // The place in the beat list after the shift, reduced to 0 up to one less than the bar length,
    // for negative sums as well.
    int expectedDownbeat;
    int expectedBeatsPerBar;
};

class ShiftDownbeat : public ::testing::TestWithParam<ShiftCase>
{
};

// The new index is (old index + shift x eighths per beat) modulo the eighths in the bar. For the
// first row: 1 - 3 x 2 = -5, and -5 modulo 8 is 3. Each row then checks that the grid blob, the
// stored index and the returned record all tell the same result.
TEST_P (ShiftDownbeat, MovesTheFirstDownbeatModuloTheBar)
{
    const auto& c = GetParam();
    auto node = freshNode();
    // Overwrites the index of the real analysis, so that each row starts from its own known
    // position.
    node.setProperty (Ids::firstDownBeatIndex, c.firstDownBeatIndex, nullptr);

    Result result;
    BeatsSectionsAndChordsProcessor::shiftDownbeat (node, c.shift, c.timeSignature, result);

    const auto grid = gridOf (node, Ids::mettraResult);
    EXPECT_EQ (grid->GetFirstDownbeatIndex(), c.expectedDownbeat);
    EXPECT_EQ (grid->GetBeatsPerBar(), c.expectedBeatsPerBar);
    EXPECT_EQ (static_cast<int> (node[Ids::firstDownBeatIndex]), c.expectedDownbeat); // kept by the bar library
    // The record is filled from the grid that was written, so bar length and tempo must agree with
    // the decoded blob exactly, without a tolerance.
    EXPECT_EQ (result.beatsPerBar, c.expectedBeatsPerBar);
    EXPECT_EQ (result.tempo.getBpm(), static_cast<double> (grid->GetTempo()));

    // The beat at the new downbeat index starts a bar.
    ASSERT_EQ (static_cast<int> (result.beats.size()), grid->GetNumBeats());
    // Each beat pairs a time with its place in the bar, 0 being the bar line. The size check
    // before this keeps std::next inside the list.
    EXPECT_EQ (std::next (result.beats.begin(), c.expectedDownbeat)->second, 0);
    // Beats ahead of the first downbeat belong to an incomplete bar and count up to it. With the
    // downbeat at 3 in bars of 8 the list starts at 5, 6, 7, 0. The outer modulo covers a downbeat
    // at 0, where 6 - 0 = 6 has to become 0.
    EXPECT_EQ (result.beats.begin()->second, (c.expectedBeatsPerBar - c.expectedDownbeat) % c.expectedBeatsPerBar);
    EXPECT_FALSE (result.sections.empty());
    // A downbeat shift decodes no chords, so the list of a fresh record stays empty.
    EXPECT_TRUE (result.chords.empty());
    // The initial grid stays as it was.
    EXPECT_EQ (blobOf (node, Ids::initialMettraResult), blobOf (storedAnalysis(), Ids::initialMettraResult));
}

// The last two rows need arithmetic wider than int. 3 + 2 x (-2147483648) is 3 - 2^32, which is 3
// modulo 8. 2147483647 + 2 x 2147483647 is 3 x 2^31 - 3, which is 5 modulo 8. The fourth row, 5 +
// 13 = 18 in bars of 6, lands exactly on 0.
INSTANTIATE_TEST_SUITE_P (Table, ShiftDownbeat,
                          ::testing::Values (ShiftCase { 1, -3, fourFour, 3, 8 },
                                             ShiftCase { 2, 1, fourFour, 4, 8 },
                                             ShiftCase { 0, -1, threeFour, 4, 6 },
                                             ShiftCase { 5, 13, sixEight, 0, 6 },
                                             ShiftCase { 3, -2147483647 - 1, fourFour, 3, 8 },
                                             ShiftCase { 2147483647, 2147483647, fourFour, 5, 8 }));

//==============================================================================
/** The positions in the beat list (a pulse of eighth notes) of the bar lines of `result`. */
std::vector<int> barLinePositions (const Result& result)
{
    // Filled in rising order, which the binary search in barLinesMovedBy depends on.
    std::vector<int> positions;
    int position = 0;

    for (const auto& beat : result.beats)
    {
        if (beat.second == 0)
            positions.push_back (position);
        ++position;
    }

    return positions;
}

/** True when every bar line of `before` lies `steps` beats of the beat list later in `after` and every
    bar line of `after` came from one of `before`, wherever the list holds both places. */
testing::AssertionResult barLinesMovedBy (const Result& before, const Result& after, int steps)
{
    // Positions of the two records can only be compared when both lists hold the same number of
    // beats, so that is settled first.
    const auto numBeats = static_cast<int> (before.beats.size());
    if (static_cast<int> (after.beats.size()) != numBeats)
        return testing::AssertionFailure() << "the beats changed in number";

    const auto from = barLinePositions (before), to = barLinePositions (after);
    const auto holds = [] (const std::vector<int>& positions, int p) { return std::binary_search (positions.begin(), positions.end(), p); };

    // A line pushed past either end of the list has no place to be looked up and is skipped. With
    // 10 beats and 2 steps, a bar line at 9 would land on 11 and is not asked for.
    for (const int p : from)
        if (p + steps >= 0 && p + steps < numBeats && ! holds (to, p + steps))
            return testing::AssertionFailure() << "the bar line at beat " << p << " is not at beat " << p + steps;

    // The reverse direction catches surplus bar lines. Without it, a record that marked every beat
    // as a bar line would pass the loop above.
    for (const int p : to)
        if (p - steps >= 0 && p - steps < numBeats && ! holds (from, p - steps))
            return testing::AssertionFailure() << "the bar line at beat " << p << " was not at beat " << p - steps;

    return testing::AssertionSuccess();
}

struct MeterCase
{
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores and
    // must differ between the cases.
    const char* name;
    MusicTheory::TimeSignature timeSignature;
    /** Eighth notes of the beat list in one beat of the meter. */
    int eighthsPerBeat;
};

class EachDownbeatArrow : public ::testing::TestWithParam<MeterCase>
{
};

// Starts from the song barred in the meter under test, moves the downbeat one beat each way and
// checks the result by position, by time and by undoing it with the opposite shift.
TEST_P (EachDownbeatArrow, DownbeatMovesByOneBeatOfTheMeterAndBack)
{
    const auto& c = GetParam();
    const int n = MusicTheory::getNumEighthNotesInBar (c.timeSignature);

    // The song barred in its meter, as the edit page's time signature leaves it.
    auto node = freshNode();
    Result barred;
    // changeTimeSignature takes the wanted bar length from the record, so this field is an input
    // and has to be set before the call.
    barred.beatsPerBar = n;
    BeatsSectionsAndChordsProcessor::changeTimeSignature (node, barred);
    const auto first = barLinePositions (barred);
    // Guards the use of first[1] below and keeps the comparison of bar lines from passing on a
    // list with hardly any bars.
    ASSERT_GE (first.size(), 4u);

    // Collected into a vector so that beats can be looked up by position. The times of the barred
    // grid also serve the shifted one, as a shift changes which beat starts a bar and not where
    // the beats lie.
    std::vector<juce::RelativeTime> times;
    for (const auto& beat : barred.beats)
        times.push_back (beat.first);

    // One beat of the meter in seconds at the song's tempo (a quarter note is one beat of the tempo).
    const auto beatSeconds = 60.0 / barred.tempo.getBpm() * c.eighthsPerBeat / 2.0;

    // Beat lengths at 120 quarter notes a minute, for the time check in this loop: 60 / 120 x 2 /
    // 2 = 0.5 s where a beat has two eighths, and 0.25 s in 6/8, where it has one.
    for (const int direction : { 1, -1 })
    {
        SCOPED_TRACE (direction > 0 ? "> then <" : "< then >");
        // Both directions must start from the same state, so each works on its own deep copy and
        // node stays as the reference.
        auto shifted = node.createCopy();
        Result moved;
        BeatsSectionsAndChordsProcessor::shiftDownbeat (shifted, direction, c.timeSignature, moved);
        EXPECT_EQ (moved.beatsPerBar, n);
        EXPECT_TRUE (barLinesMovedBy (barred, moved, direction * c.eighthsPerBeat));

        // The second bar line of the song, in time: one beat of the meter later or earlier.
        const auto was = static_cast<size_t> (first[1]);
        // The sum is formed in int and converted afterwards, so a negative direction subtracts
        // instead of wrapping. The second bar line is used because it has a whole bar in front of
        // it, which leaves room for the step to the left.
        const auto now = static_cast<size_t> (first[1] + direction * c.eighthsPerBeat);
        EXPECT_EQ (std::next (moved.beats.begin(), static_cast<std::ptrdiff_t> (now))->second, 0);
        // Real beats are not evenly spaced, hence the tolerance of 15 percent, which is 0.075 s
        // for a beat of 0.5 s. That is still well below one eighth note, so a step of the wrong
        // size fails.
        EXPECT_NEAR (std::abs ((times[now] - times[was]).inSeconds()), beatSeconds, 0.15 * beatSeconds);

        // The other arrow brings every bar line back.
        Result back;
        // Runs on the already shifted node, so it relies on the first call having stored its new
        // downbeat index.
        BeatsSectionsAndChordsProcessor::shiftDownbeat (shifted, -direction, c.timeSignature, back);
        // Compares times as well as places in the bar, over the whole list.
        EXPECT_EQ (back.beats, barred.beats);
        EXPECT_EQ (static_cast<int> (shifted[Ids::firstDownBeatIndex]), static_cast<int> (node[Ids::firstDownBeatIndex]));
    }
}

// In 6/8 the arrow moves by one eighth, the note value of the meter, and not by a dotted quarter.
// The function at the end replaces the running index in the test names with the name of the case.
INSTANTIATE_TEST_SUITE_P (Meters, EachDownbeatArrow,
                          ::testing::Values (MeterCase { "FourFour", fourFour, 2 }, MeterCase { "ThreeFour", threeFour, 2 },
                                             MeterCase { "FiveFour", { 5, MusicTheory::NoteValue::quarter }, 2 },
                                             MeterCase { "SixEight", sixEight, 1 }),
                          [] (const ::testing::TestParamInfo<MeterCase>& caseInfo) { return std::string (caseInfo.param.name); });

// The shift is reduced modulo the bar length in eighth notes, which needs a bar of at least one.
// The operation has to refuse other bars before it touches the node, as a caller that catches the
// error goes on using it.
TEST (ShiftDownbeatInABarWithoutEighthNotes, ThrowsBeforeWritingAnything)
{
    // Three ways to have no eighth note in the bar: the default time signature, one sixteenth note
    // (half an eighth, so no whole one), and a negative number of beats.
    for (const auto& timeSignature : { MusicTheory::TimeSignature(), MusicTheory::TimeSignature (1, MusicTheory::NoteValue (1.0f / 16.0f)),
                                       MusicTheory::TimeSignature (-4, MusicTheory::NoteValue::quarter) })
    {
        auto node = freshNode();
        // A known value, so that the check after the throw shows whether the index was written.
        node.setProperty (Ids::firstDownBeatIndex, 3, nullptr);
        Result result;
        EXPECT_THROW (BeatsSectionsAndChordsProcessor::shiftDownbeat (node, 1, timeSignature, result), velmora::AnalysisStatusError);
        EXPECT_EQ (static_cast<int> (node[Ids::firstDownBeatIndex]), 3);
        EXPECT_EQ (blobOf (node, Ids::mettraResult), blobOf (storedAnalysis(), Ids::mettraResult));
    }
}

//==============================================================================
TEST (ChangeTimeSignature, RebarsTheCurrentGridAndKeepsTheRecordsBeatsPerBar)
{
    auto node = freshNode();
    Result result;
    // Six eighth notes, the length of a bar in 3/4 or 6/8, in place of the 8 of the stored grid.
    result.beatsPerBar = 6;
    BeatsSectionsAndChordsProcessor::changeTimeSignature (node, result);

    const auto grid = gridOf (node, Ids::mettraResult);
    EXPECT_EQ (grid->GetBeatsPerBar(), 6);
    EXPECT_EQ (result.beatsPerBar, 6);
    EXPECT_NEAR (result.tempo.getBpm(), 120.0, 1.0);
    for (const auto& [time, index] : result.beats)
        EXPECT_LT (index, 6);
    // The index is kept twice, in the grid blob and as a property of its own, and the two must not
    // drift apart.
    EXPECT_EQ (static_cast<int> (node[Ids::firstDownBeatIndex]), grid->GetFirstDownbeatIndex());
}

// Without the bar library's chunk the bars keep their downbeat: the new bar length counts from the mark
// the song is barred by now (modulo the new bar), so the beats never move by a mark; one section remains.
TEST (ChangeTimeSignature, WithoutBarChunkTheDownbeatStaysAndOneSectionRemains)
{
    struct Case
    {
        // The index before the change. It may lie beyond the new bar, as 7 does for bars of 6.
        int storedDownbeat;
        int beatsPerBar;
        int expectedDownbeat;
    };
    // Reduction keeps the old mark on a bar line: 7 in bars of 6 becomes 1, and the bars then
    // start at 1, 7, 13 and so on. The other rows are already smaller than the new bar length and
    // stay the same.
    for (const auto& c : { Case { 5, 8, 5 }, Case { 7, 6, 1 }, Case { 2, 6, 2 }, Case { 0, 7, 0 } })
    {
        SCOPED_TRACE (c.storedDownbeat);
        auto node = freshNode();
        node.removeProperty (Ids::ostinelDataChunk, nullptr);
        node.setProperty (Ids::firstDownBeatIndex, c.storedDownbeat, nullptr);

        Result result;
        result.beatsPerBar = c.beatsPerBar;
        BeatsSectionsAndChordsProcessor::changeTimeSignature (node, result);

        EXPECT_EQ (static_cast<int> (node[Ids::firstDownBeatIndex]), c.expectedDownbeat);
        EXPECT_EQ (gridOf (node, Ids::mettraResult)->GetFirstDownbeatIndex(), c.expectedDownbeat);
        // ASSERT, because the next lines dereference begin(), which an empty list does not allow.
        ASSERT_EQ (result.sections.size(), 1u);
        // The one section starts at time zero, even when the first downbeat comes later.
        EXPECT_EQ (result.sections.begin()->first, juce::RelativeTime());
        EXPECT_EQ (result.sections.begin()->second, (BeatsSectionsAndChordsProcessor::Section { 0, "A" }));
        // Makes sure that the beat at the old index exists before std::next steps to it.
        ASSERT_GT (static_cast<int> (result.beats.size()), c.storedDownbeat);
        EXPECT_EQ (std::next (result.beats.begin(), c.storedDownbeat)->second, 0) << "the old downbeat still starts a bar";
    }
}

//==============================================================================
TEST (CorrectBeatDetection, AnchorsTheTrackingAtTheGivenPosition)
{
    // 12.5 s x 44100 samples a second = 551250 samples, the anchor used in the rest of this test.
    EXPECT_EQ (velmora::Lirado::sampleNearestTo (juce::RelativeTime::seconds (12.5), 44100.0), 551250);

    auto node = freshNode();
    Result result;
    // Unlike changeTimeSignature, this operation takes the meter as an argument: 3/4 gives the 6
    // eighths checked below. The tempo is the user's, and the tracked tempo may differ from it a
    // little.
    BeatsSectionsAndChordsProcessor::correctBeatDetection (node, juce::RelativeTime::seconds (12.5), velmora::Lirado::Model::Tempo (120.0),
                                                           threeFour, result);

    EXPECT_EQ (result.beatsPerBar, 6);
    EXPECT_NEAR (result.tempo.getBpm(), 120.0, 1.5);
    const auto grid = gridOf (node, Ids::mettraResult);
    EXPECT_EQ (grid->GetBeatsPerBar(), 6);
    ASSERT_GT (grid->GetNumBeats(), 200);

    // A beat of the new grid lies on the anchor.
    double nearest = 1e9;
    // The search starts from 1e9, so an empty beat list fails the check on the distance instead of
    // passing it.
    for (const auto& [time, index] : result.beats)
        nearest = std::min (nearest, std::abs (time.inSeconds() - 12.5));
    // Eighth notes at 120 a minute lie 0.25 s apart, so a grid that ignored the anchor could miss
    // it by up to 0.125 s. The limit allows 0.02 s.
    EXPECT_LT (nearest, 0.02);
    // Shows that a new grid was tracked and stored, not the initial one handed back.
    EXPECT_NE (blobOf (node, Ids::mettraResult), blobOf (node, Ids::initialMettraResult));
}

TEST (SampleNearestTo, RoundsAndClampsToTheIntRange)
{
    // Covers rounding, negative positions, both ends of the int range and a NaN rate, which must
    // give 0 because converting NaN to int is undefined. The smallest int is written as
    // -2147483647 - 1 since the literal 2147483648 does not fit an int.
    const std::vector<std::tuple<double, double, int>> table {
        { 12.5, 44100.0, 551250 }, { 0.0, 48000.0, 0 }, { 1.0 / 3.0, 44100.0, 14700 }, { -2.0, 44100.0, -88200 },
        { 1e12, 44100.0, 2147483647 }, { -1e12, 44100.0, -2147483647 - 1 }, { 1.0, std::nan (""), 0 },
    };
    for (const auto& [seconds, rate, sample] : table)
        EXPECT_EQ (velmora::Lirado::sampleNearestTo (juce::RelativeTime::seconds (seconds), rate), sample) << seconds << " " << rate;
}

//==============================================================================
TEST (ResetBeatDetection, AfterCorrectionsTheCurrentGridIsTheInitialOneAgain)
{
    // Three different corrections in a row, so that the reset has to undo a moved downbeat, a new
    // bar length and a newly tracked grid together.
    auto node = freshNode();
    Result ignored;
    BeatsSectionsAndChordsProcessor::shiftDownbeat (node, 3, fourFour, ignored);
    ignored.beatsPerBar = 6;
    BeatsSectionsAndChordsProcessor::changeTimeSignature (node, ignored);
    BeatsSectionsAndChordsProcessor::correctBeatDetection (node, juce::RelativeTime::seconds (7.0), velmora::Lirado::Model::Tempo (95.0),
                                                           sixEight, ignored);
    // Without this difference the comparison after the reset would prove nothing.
    ASSERT_NE (blobOf (node, Ids::mettraResult), blobOf (node, Ids::initialMettraResult));

    Result result;
    BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result);

    EXPECT_EQ (blobOf (node, Ids::mettraResult), blobOf (node, Ids::initialMettraResult));
    // The line above would also hold if both blobs had changed alike; comparing with the stored
    // analysis rules that out.
    EXPECT_EQ (blobOf (node, Ids::mettraResult), blobOf (storedAnalysis(), Ids::initialMettraResult));
    EXPECT_EQ (static_cast<int> (node[Ids::firstDownBeatIndex]), static_cast<int> (storedAnalysis()[Ids::firstDownBeatIndex]));

    // The same record as a reset of the untouched analysis.
    Result untouched;
    // The expected record comes from the same operation on an untouched copy, so the lists need
    // not be written out here and no trace of the corrections may remain in the result.
    BeatsSectionsAndChordsProcessor::resetBeatDetection (freshNode(), untouched);
    EXPECT_EQ (result.beats, untouched.beats);
    EXPECT_EQ (result.sections, untouched.sections);
    EXPECT_EQ (result.chords, untouched.chords);
    EXPECT_EQ (result.beatsPerBar, 8);
    // Lower bounds that keep the equalities above from being met by two empty lists.
    EXPECT_GE (result.sections.size(), 2u);
    EXPECT_GE (result.chords.size(), 20u);
}

TEST (ResetBeatDetection, AnInitialGridWithoutBarGivesBarsOfEight)
{
    auto node = freshNode();
    auto grid = gridOf (node, Ids::initialMettraResult);
    // Turns the real initial grid into one without a bar length and keeps its beats; it is written
    // back to the node on the next line.
    ASSERT_TRUE (grid->SetBeatsPerBar (0));
    node.setProperty (Ids::initialMettraResult, Impl::writeMettraResult (*grid), nullptr);

    Result result;
    // A value other than 8, so a reset that merely left the record's bar length alone would be
    // noticed.
    result.beatsPerBar = 3;
    BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result);

    EXPECT_EQ (result.beatsPerBar, 8);
    for (const auto& [time, index] : result.beats)
        EXPECT_LT (index, 8);
}

//==============================================================================
TEST (RecalculateChords, DecodesOnTheInitialGridWhateverCorrectionsFollowed)
{
    Result before;
    // The reference: chords decoded from the untouched state with the same key.
    BeatsSectionsAndChordsProcessor::recalculateChords (freshNode(), cMajor, before);
    ASSERT_GE (before.chords.size(), 20u);

    auto node = freshNode();
    Result ignored;
    BeatsSectionsAndChordsProcessor::correctBeatDetection (node, juce::RelativeTime::seconds (3.1), velmora::Lirado::Model::Tempo (90.0),
                                                           fourFour, ignored);
    // A deep copy taken after the correction. A second handle would share its data with node and
    // compare as equal whatever happened.
    const auto corrected = node.createCopy();

    Result after;
    // The tempo of 77 and the bar length of 5 occur nowhere else in the test, so any write to
    // these fields shows.
    after.tempo = velmora::Lirado::Model::Tempo (77.0);
    after.beatsPerBar = 5;
    BeatsSectionsAndChordsProcessor::recalculateChords (node, cMajor, after);

    EXPECT_EQ (after.chords, before.chords);
    // Only the chords change: neither the record's grid nor the node.
    EXPECT_EQ (after.tempo.getBpm(), 77.0);
    EXPECT_EQ (after.beatsPerBar, 5);
    EXPECT_TRUE (after.beats.empty());
    // Compares the content of the two trees, including the stored blobs, and not whether they are
    // the same object.
    EXPECT_TRUE (node.isEquivalentTo (corrected));
}

// The reset has no key argument and decodes without a prior. Passing noKey must take the same path
// and give the same chords.
TEST (RecalculateChords, NoKeyDecodesWithoutKeyPriorLikeTheReset)
{
    Result recalculated, reset;
    BeatsSectionsAndChordsProcessor::recalculateChords (freshNode(), noKey, recalculated);
    BeatsSectionsAndChordsProcessor::resetBeatDetection (freshNode(), reset);
    EXPECT_EQ (recalculated.chords, reset.chords);
}

//==============================================================================
// Damaged stored states: a missing, mistagged or truncated blob stands for an empty grid or state, a
// missing chord chunk is skipped, a refused one throws; nothing crashes.

enum class Damage
{
    missing,
    notBinary,
    mistagged,
    truncatedToHalf,
    truncatedInTheTag,
    hugeCount,
    empty
};

// Returns the value to store in place of the original. A void result means that the property is to
// be removed, which the caller has to do itself. A value that is not binary also gives void.
juce::var damaged (const juce::var& value, Damage damage)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr)
        return {};
    // Works on a copy, so the block inside the caller's value keeps its bytes.
    juce::MemoryBlock copy (*block);
    switch (damage)
    {
        case Damage::missing: return {};
        // A value of the wrong type whose text looks like a tag: the readers have to go by the
        // type of the property.
        case Damage::notBinary: return juce::String ("MettraResult");
        case Damage::mistagged: copy[0] = 'X'; break;
        case Damage::truncatedToHalf: copy.setSize (copy.getSize() / 2); break;
        // Five bytes end inside the tag, before its terminating zero, so the reader meets the end
        // of the block while still looking for it.
        case Damage::truncatedInTheTag: copy.setSize (5); break;
        // The bytes ff ff ff 7f read as 2147483647 in little-endian order, positive and so not
        // caught by a test for negative counts. In the pre-analysis state the words at 36 and 40
        // together form the int64 0x7fffffff7fffffff.
        case Damage::hugeCount:
            // The int32 after the tag "MettraResult" and three scalars, or the int64 onset count after the
            // 24-byte tag and 12-byte header; in a chunk, some word of its header.
            for (const size_t at : { size_t (25), size_t (36), size_t (40) })
                if (copy.getSize() >= at + 4)
                    for (size_t i = 0; i < 4; ++i)
                        copy[at + i] = static_cast<char> (i == 3 ? 0x7f : 0xff);
            break;
        // Still a binary property, only without content, unlike the missing case, where no
        // property is left.
        case Damage::empty: copy.setSize (0); break;
    }
    return copy;
}

using Operation = std::function<void (juce::ValueTree, Result&)>;

// One ready-made call per operation with fixed arguments, so the damage tests can loop over them.
// The ValueTree is passed by value, yet it is a handle, so changes do reach the caller's node.
const std::vector<std::pair<std::string, Operation>>& operations()
{
    static const std::vector<std::pair<std::string, Operation>> table {
        { "changeTimeSignature", [] (juce::ValueTree node, Result& result) { result.beatsPerBar = 6; BeatsSectionsAndChordsProcessor::changeTimeSignature (node, result); } },
        { "shiftDownbeat", [] (juce::ValueTree node, Result& result) { BeatsSectionsAndChordsProcessor::shiftDownbeat (node, -1, fourFour, result); } },
        { "correctBeatDetection",
          [] (juce::ValueTree node, Result& result) {
              BeatsSectionsAndChordsProcessor::correctBeatDetection (node, juce::RelativeTime::seconds (12.5), velmora::Lirado::Model::Tempo (120.0), fourFour, result);
          } },
        { "resetBeatDetection", [] (juce::ValueTree node, Result& result) { BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result); } },
        { "recalculateChords", [] (juce::ValueTree node, Result& result) { BeatsSectionsAndChordsProcessor::recalculateChords (node, cMajor, result); } },
    };
    return table;
}

/** Which operations read which stored property. */
const std::vector<std::pair<juce::Identifier, std::vector<std::string>>>& readers()
{
    // The names must match those in operations() exactly. A misspelt one matches nothing and is
    // passed over without a failure, so the pair would go untested. An operation that starts to
    // read another property needs an entry here.
    static const std::vector<std::pair<juce::Identifier, std::vector<std::string>>> table {
        { Ids::mettraResult, { "changeTimeSignature", "shiftDownbeat" } },
        { Ids::initialMettraResult, { "resetBeatDetection", "recalculateChords" } },
        { Ids::mettraPreAnalysisResult, { "correctBeatDetection" } },
        { Ids::ostinelDataChunk, { "changeTimeSignature", "shiftDownbeat", "correctBeatDetection", "resetBeatDetection" } },
        { Ids::ferloDataChunk, { "resetBeatDetection", "recalculateChords" } },
    };
    return table;
}

// Runs each of the 11 pairs of property and reading operation with 7 kinds of damage, 77 runs in
// all. A run may end in a usable record or in AnalysisStatusError; another type of exception
// escapes the catch and fails the test.
TEST (DamagedStoredState, EveryOperationFinishesOrThrowsAndNeverCrashes)
{
    for (const auto& [property, names] : readers())
    {
        for (const auto damage : { Damage::missing, Damage::notBinary, Damage::mistagged, Damage::truncatedToHalf, Damage::truncatedInTheTag,
                                   Damage::hugeCount, Damage::empty })
        {
            for (const auto& [name, operation] : operations())
            {
                if (std::find (names.begin(), names.end(), name) == names.end())
                    continue;

                // A new copy for each run, so exactly one property is damaged at a time.
                auto node = freshNode();
                const auto value = damaged (node[property], damage);
                if (value.isVoid())
                    node.removeProperty (property, nullptr);
                else
                    node.setProperty (property, value, nullptr);

                Result result;
                try
                {
                    operation (node, result);
                    // A grid read from a damaged blob never holds more beats than the blob had room for.
                    EXPECT_LE (result.beats.size(), 5000u) << name << " " << property.toString();
                    // The four operations that rebuild the bars report at least one section even
                    // for an empty grid. recalculateChords fills only the chords and is left out
                    // of the check.
                    EXPECT_FALSE (result.sections.empty() && name != "recalculateChords") << name;
                }
                catch (const velmora::AnalysisStatusError&)
                {
                }
            }
        }
    }
}

TEST (DamagedStoredState, MissingBlobsFallBackToEmptyGridsAndAMissingChordChunkToNoFeatures)
{
    {
        auto node = freshNode();
        node.removeProperty (Ids::mettraResult, nullptr);
        Result result;
        // Set as the wanted bar length, so the empty record below is due to the missing grid
        // alone.
        result.beatsPerBar = 8;
        BeatsSectionsAndChordsProcessor::changeTimeSignature (node, result);
        EXPECT_TRUE (result.beats.empty());
        EXPECT_EQ (result.tempo.getBpm(), 0.0);
    }
    {
        auto node = freshNode();
        // Text instead of binary data, equal to the tag of the real blob. It must count as no
        // state at all, which gives no beats and a tempo of 0.
        node.setProperty (Ids::mettraPreAnalysisResult, juce::String ("MettraPreAnalysisResult"), nullptr);
        Result result;
        BeatsSectionsAndChordsProcessor::correctBeatDetection (node, juce::RelativeTime::seconds (1.0), velmora::Lirado::Model::Tempo (120.0),
                                                               fourFour, result);
        EXPECT_TRUE (result.beats.empty());
        EXPECT_EQ (result.tempo.getBpm(), 0.0);
    }
    {
        // Without features the recogniser cannot decode.
        auto node = freshNode();
        node.removeProperty (Ids::ferloDataChunk, nullptr);
        Result result;
        EXPECT_THROW (BeatsSectionsAndChordsProcessor::recalculateChords (node, cMajor, result), velmora::AnalysisStatusError);
    }
    {
        auto node = freshNode();
        // Copies the block out of the property; the changed chunk is put back two lines further
        // on.
        auto chunk = *node[Ids::ferloDataChunk].getBinaryData();
        // The exclusive or flips four bits, so the first byte changes whatever its value was. The
        // chunk is then present but refused, and the reset throws instead of skipping the chords
        // as it does for a missing one.
        chunk[0] ^= 0x55;
        node.setProperty (Ids::ferloDataChunk, chunk, nullptr);
        Result result;
        EXPECT_THROW (BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result), velmora::AnalysisStatusError);
        EXPECT_EQ (blobOf (node, Ids::mettraResult), blobOf (storedAnalysis(), Ids::mettraResult)); // written only as the last step
    }
}

TEST (DamagedStoredState, WithoutSampleRateOrTuningTheLibrariesRefuseAndTheOperationsThrow)
{
    // A property that is not there reads as 0 when converted to a number, so all five operations
    // hand on a sample rate of 0 and must report the refusal.
    for (const auto& [name, operation] : operations())
    {
        auto node = freshNode();
        node.removeProperty (Ids::sampleRate, nullptr);
        Result result;
        EXPECT_THROW (operation (node, result), velmora::AnalysisStatusError) << name;
    }

    // The tuning frequency is tried with the reset, one of the operations that decode chords.
    auto node = freshNode();
    node.removeProperty (Ids::tuningFrequency, nullptr);
    Result result;
    EXPECT_THROW (BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result), velmora::AnalysisStatusError);
}
} // namespace
