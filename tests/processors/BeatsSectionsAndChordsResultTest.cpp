// How the beats, sections and chords processor turns the libraries' results into its Result: bar indices,
// section labels and chords.

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using velmora::Lirado::BeatsSectionsAndChordsProcessor;
using velmora::Lirado::MettraResultPtr;
using Impl = BeatsSectionsAndChordsProcessor::Impl;
using Result = BeatsSectionsAndChordsProcessor::Result;
namespace Ids = velmora::Lirado::BeatsSectionsAndChordsIdentifiers;
namespace MusicTheory = velmora::MusicTheory;

// The times are taken as given, in order and without a check for duplicates, so a test can pass
// two equal ones. Every beat gets the same 120.0f and 1.0f; only its time and the bar length vary
// between tests.
MettraResultPtr gridOf (const std::vector<float>& beatTimes, int beatsPerBar)
{
    auto grid = velmora::Lirado::createMettraResult();
    grid->SetBeatsPerBar (beatsPerBar);
    // An empty list never calls SetNumBeats, so the grid stays as createMettraResult made it; the
    // table case with 0 beats relies on this.
    if (! beatTimes.empty())
        grid->SetNumBeats (static_cast<int> (beatTimes.size()));
    for (int i = 0; i < static_cast<int> (beatTimes.size()); ++i)
        grid->SetBeat (i, beatTimes[static_cast<size_t> (i)], 120.0f, 1.0f);
    return grid;
}

// Multiples of 0.25 are exact in binary floating point, so no two beats fall on the same time and
// each keeps its own entry in the result.
std::vector<float> evenBeats (int count)
{
    std::vector<float> times;
    for (int i = 0; i < count; ++i)
        times.push_back (0.25f * static_cast<float> (i));
    return times;
}

// The times are dropped, so a comparison checks the number of beats and the order of their
// indices, not where the beats lie.
std::vector<int> indicesOf (const Result& result)
{
    std::vector<int> indices;
    for (const auto& [time, index] : result.beats)
        indices.push_back (index);
    return indices;
}

//==============================================================================
struct BarIndexCase
{
    // Position of a beat in the grid, not in a bar. It may be negative or beyond the grid; the
    // table uses both ends of the int range.
    int firstDownBeatIndex;
    // 0 stands for a grid with no measured bar.
    int beatsPerBar;
    int numBeats;
    std::vector<int> expected;
};

class BarIndices : public ::testing::TestWithParam<BarIndexCase>
{
};

// Beat i is expected to get i - firstDownBeatIndex, wrapped into 0 .. b - 1 even when the
// difference is negative. With downbeat 2 and bars of 8, beat 0 gives -2, which wraps to 6, and
// beat 2 gives 0.
TEST_P (BarIndices, CountFromTheFirstDownbeatModuloTheBar)
{
    const auto& c = GetParam();
    juce::ValueTree state (Ids::BeatsPartsAndChordsProcessor);
    // The downbeat reaches buildBarsFromMettraResult through the state the Impl is built from,
    // while the bar length comes from the grid, so the property must be set before the Impl is
    // constructed.
    state.setProperty (Ids::firstDownBeatIndex, c.firstDownBeatIndex, nullptr);
    Impl impl (state, false, false);

    Result result;
    result.beats.emplace (juce::RelativeTime::seconds (99.0), 3); // left over from an earlier analysis
    impl.buildBarsFromMettraResult (*gridOf (evenBeats (c.numBeats), c.beatsPerBar), result);

    // The entry at 99 s would come last as an extra 3, so equality also proves that old beats are
    // removed, even when the grid is empty.
    EXPECT_EQ (indicesOf (result), c.expected);
}

// In the extreme rows a plain int subtraction or negation could overflow. For the lowest int and
// bars of 7, beat 0 is 2147483648 past the downbeat, and 2147483648 mod 7 is 2. For 2147483647 and
// bars of 8, beat 0 gives -2147483647, which wraps to 1. Downbeat 9 in bars of 4 gives -9, which
// wraps to 3.
INSTANTIATE_TEST_SUITE_P (Table, BarIndices,
                          ::testing::Values (
                              // Beats before the first downbeat lead up to it.
                              BarIndexCase { 2, 8, 12, { 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 } },
                              BarIndexCase { 0, 6, 8, { 0, 1, 2, 3, 4, 5, 0, 1 } },
                              // A grid without a measured bar is counted in bars of 8.
                              BarIndexCase { 0, 0, 10, { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 } },
                              BarIndexCase { 3, 0, 5, { 5, 6, 7, 0, 1 } },
                              // A downbeat index past the bar or far out of range still gives 0 .. b - 1.
                              BarIndexCase { 9, 4, 4, { 3, 0, 1, 2 } },
                              BarIndexCase { -2147483647 - 1, 7, 3, { 2, 3, 4 } },
                              BarIndexCase { 2147483647, 8, 3, { 1, 2, 3 } },
                              BarIndexCase { 0, 4, 0, {} }));

// Counting runs over grid positions, not over distinct times: the four beats count 0, 1, 2, 3, the
// two at 0.5 s share one entry that ends as 2, and the beat at 1.0 s is still 3.
TEST (BarIndicesOfEqualTimes, TheLaterBeatReplacesTheEarlier)
{
    juce::ValueTree state (Ids::BeatsPartsAndChordsProcessor);
    state.setProperty (Ids::firstDownBeatIndex, 0, nullptr);
    Impl impl (state, false, false);

    Result result;
    impl.buildBarsFromMettraResult (*gridOf ({ 0.0f, 0.5f, 0.5f, 1.0f }, 4), result);

    ASSERT_EQ (result.beats.size(), 3u);
    EXPECT_EQ (result.beats.at (juce::RelativeTime::seconds (0.5)), 2);
    EXPECT_EQ (result.beats.at (juce::RelativeTime::seconds (1.0)), 3);
}

//==============================================================================
/** A section list given by its (start, label) pairs. */
class SectionList final : public OstinelResultIf
{
public:
    explicit SectionList (std::vector<OstinelSegment> segmentsToReport) : segments (std::move (segmentsToReport)) {}

    int GetNumSegments() override { return static_cast<int> (segments.size()); }

    // An index out of range yields a start of -1 and label 0 instead of reading past the vector.
    OstinelSegment GetSegment (int index) override
    {
        if (index < 0 || index >= GetNumSegments())
            return { -1.0f, 0 };
        return segments[static_cast<size_t> (index)];
    }

private:
    std::vector<OstinelSegment> segments;
};

// Leaves out each section's index, which is why tests that care about it check it separately.
std::vector<std::pair<double, juce::String>> labelsOf (const Result& result)
{
    std::vector<std::pair<double, juce::String>> labels;
    for (const auto& [time, section] : result.sections)
        labels.emplace_back (time.inSeconds(), section.label);
    return labels;
}

// Label numbers 3, 5 and 7 become A, B and C in the order they first occur, not by their value.
// The second 3 gives A2 and the third A3; a first appearance carries no number.
TEST (SectionLabels, RepeatedLabelsAreLetteredByFirstAppearanceAndNumberedFromTheSecond)
{
    SectionList sections ({ { 4.0f, 3 }, { 10.0f, 5 }, { 20.0f, 3 }, { 30.0f, 7 }, { 40.0f, 5 }, { 50.0f, 3 } });
    Result result;
    Impl::labelSections (sections, result);

    // The first section starts at 0 s whatever its segment reports.
    const std::vector<std::pair<double, juce::String>> expected {
        { 0.0, "A" }, { 10.0, "B" }, { 20.0, "A2" }, { 30.0, "C" }, { 40.0, "B2" }, { 50.0, "A3" }
    };
    EXPECT_EQ (labelsOf (result), expected);
    // The index keeps the segment's own label number, so C still holds 7 and the letter cannot be
    // derived from the index.
    EXPECT_EQ (result.sections.at (juce::RelativeTime::seconds (30.0)).index, 7);
    EXPECT_EQ (result.sections.at (juce::RelativeTime()).index, 3);
}

// The section left at 5 s must go, and the single fallback section has index 0, unlike the label
// numbers the other tests report.
TEST (SectionLabels, NoSegmentGivesOneSectionAAtZero)
{
    SectionList sections ({});
    Result result;
    result.sections.insert_or_assign (juce::RelativeTime::seconds (5.0), BeatsSectionsAndChordsProcessor::Section { 2, "B" });
    Impl::labelSections (sections, result);

    ASSERT_EQ (result.sections.size(), 1u);
    EXPECT_EQ (result.sections.begin()->first, juce::RelativeTime());
    EXPECT_EQ (result.sections.begin()->second, (BeatsSectionsAndChordsProcessor::Section { 0, "A" }));
}

// Labels 1 to 28 start at distinct times, so each has its own entry. The extra segment at 100 s
// repeats label 27, showing that the repeat number follows a two-letter name directly: AA2.
TEST (SectionLabels, LettersContinuePastZ)
{
    std::vector<OstinelSegment> segments;
    for (int label = 1; label <= 28; ++label)
        segments.push_back ({ static_cast<float> (label), label });
    segments.push_back ({ 100.0f, 27 });
    SectionList sections (segments);
    Result result;
    Impl::labelSections (sections, result);

    const auto labels = labelsOf (result);
    ASSERT_EQ (labels.size(), 29u);
    EXPECT_EQ (labels[25].second, "Z");
    EXPECT_EQ (labels[26].second, "AA");
    EXPECT_EQ (labels[27].second, "AB");
    EXPECT_EQ (labels[28].second, "AA2");
}

// Numbers start at 1 and there is no zero digit, so this is not ordinary base 26: 52 is 1 * 26 +
// 26, hence AZ, 53 is 2 * 26 + 1, hence BA, and 702 is 26 * 26 + 26, hence ZZ, after which a third
// letter begins.
TEST (SectionLabels, LettersOfLabelNumbers)
{
    const std::vector<std::pair<int, juce::String>> table {
        { 1, "A" }, { 2, "B" }, { 26, "Z" }, { 27, "AA" }, { 52, "AZ" }, { 53, "BA" }, { 702, "ZZ" }, { 703, "AAA" }
    };
    for (const auto& [number, letters] : table)
        EXPECT_EQ (velmora::Lirado::sectionLetters (number), letters) << number;
}

// Label 2 would be B at 8 s, but the following segment overwrites it as the second appearance of
// label 1, leaving A2 and no B at all.
TEST (SectionLabels, ALaterSegmentAtTheSameStartReplacesTheEarlier)
{
    SectionList sections ({ { 0.0f, 1 }, { 8.0f, 2 }, { 8.0f, 1 } });
    Result result;
    Impl::labelSections (sections, result);

    const std::vector<std::pair<double, juce::String>> expected { { 0.0, "A" }, { 8.0, "A2" } };
    EXPECT_EQ (labelsOf (result), expected);
}

//==============================================================================
struct ChordEntry
{
    float startSeconds;
    int root; ///< pitch class index, -1 none
    int type; ///< chord type index
    // An entry with false here is expected to add no chord, even if its root and type are usable.
    bool valid = true;
};

// Entries are appended in the order given, so the order of two entries at the same time is up to
// the test.
velmora::Lirado::FerloResultPtr chordListOf (const std::vector<ChordEntry>& entries)
{
    auto list = velmora::Lirado::createFerloResult();
    // Appending is done through the concrete FerloResult; this pointer only borrows the object,
    // which list goes on owning and hands to the caller.
    auto* concrete = dynamic_cast<FerloResult*> (list.get());
    for (const auto& e : entries)
    {
        FerloResultEntry entry;
        entry.startTime = e.startSeconds;
        entry.chord = FerloGlobals::Chord (e.root, e.type);
        entry.score = 0.5f;
        entry.isValid = e.valid;
        concrete->append (entry, {});
    }
    return list;
}

// Of five entries two survive: the one without a root and the invalid one add nothing, and at 4 s
// A minor stays. This is the reverse of beats and sections, where the later entry at a time wins.
// The D minor already at 1 s must be cleared.
TEST (Chords, NoChordLeavesAGapAndTheFirstEntryAtATimeIsKept)
{
    auto list = chordListOf ({ { 0.0f, 0, 1 },   // C maj
                               { 2.0f, -1, 0 },  // no chord
                               { 4.0f, 9, 2 },   // A min
                               { 4.0f, 5, 1 },   // F maj at the same time: dropped
                               { 6.0f, 7, 1, false } });
    Result result;
    result.chords.emplace (juce::RelativeTime::seconds (1.0), MusicTheory::Chord (MusicTheory::PitchClass::D, MusicTheory::ChordType::minor));
    Impl::addChordsFromFerloResult (*list, result);

    ASSERT_EQ (result.chords.size(), 2u);
    EXPECT_EQ (result.chords.at (juce::RelativeTime()), MusicTheory::Chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major));
    EXPECT_EQ (result.chords.at (juce::RelativeTime::seconds (4.0)), MusicTheory::Chord (MusicTheory::PitchClass::A, MusicTheory::ChordType::minor));
}

// Types 5 to 11 are reduced to one of the triads of types 1 to 4, so several indices share a
// result: 1, 5, 7 and 10 all enter as major.
TEST (Chords, SeventhAndSixthChordsEnterAsTheirTriads)
{
    // Type index -> the triad it enters as; the root stays.
    const std::vector<std::pair<int, const MusicTheory::ChordType*>> table {
        { 1, &MusicTheory::ChordType::major },      { 2, &MusicTheory::ChordType::minor },
        { 3, &MusicTheory::ChordType::diminished }, { 4, &MusicTheory::ChordType::augmented },
        { 5, &MusicTheory::ChordType::major },      { 6, &MusicTheory::ChordType::minor },
        { 7, &MusicTheory::ChordType::major },      { 8, &MusicTheory::ChordType::diminished },
        { 9, &MusicTheory::ChordType::diminished }, { 10, &MusicTheory::ChordType::major },
        { 11, &MusicTheory::ChordType::minor },
    };
    for (const auto& [typeIndex, triad] : table)
    {
        // Root 10 is expected back as ASharp for every type, and 1.5 s is exact in float, so the
        // start time can be compared for equality.
        auto list = chordListOf ({ { 1.5f, 10, typeIndex } });
        Result result;
        Impl::addChordsFromFerloResult (*list, result);

        ASSERT_EQ (result.chords.size(), 1u) << typeIndex;
        const auto& chord = result.chords.begin()->second;
        EXPECT_EQ (result.chords.begin()->first, juce::RelativeTime::seconds (1.5)) << typeIndex;
        EXPECT_EQ (chord.getRoot(), MusicTheory::PitchClass::ASharp) << typeIndex;
        EXPECT_EQ (chord.getType(), *triad) << typeIndex << " gave " << chord.getType().getName();
    }
}
} // namespace
