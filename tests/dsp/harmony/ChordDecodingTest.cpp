/*
 * Tests chord recognition from its value types up to the decoded chord list. makeChroma turns a
 * plan of states and lengths into noisy chroma frames, and decodeToEntries sends them through the
 * mapper, first decode and then buildResult, and returns plain times and indices to compare with
 * the plan. The tests before that pin down what the decoding builds on: index tables, state order,
 * templates and dictionary codes. The last ones drive the Viterbi search directly with hand-made
 * scores, where the best path is known in advance.
 */
#include "dsp/harmony/ChordTemplateSet.h"
#include "dsp/harmony/Chromagram2ChordSequenceMapper.h"
#include "dsp/harmony/FerloDictionary.h"
#include "dsp/harmony/FerloGlobals.h"
#include "dsp/harmony/FerloResult.h"
#include "dsp/harmony/Viterbi.h"
#include "dsp/vector/VectorOperations.h"

#include "BeatGridStub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace mt = velmora::MusicTheory;

namespace
{
// Distance between two chroma frames, about 0.0464 seconds; makeChroma stamps its frames on the
// same grid.
constexpr float hopInSeconds = 512.f / 11025.f;

// Turns the message of a std::invalid_argument into a value to compare. Other exceptions pass
// through and fail the calling test.
template <typename Function>
std::string invalidArgumentOf (Function&& function)
{
    try
    {
        function();
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "no exception";
}

/** Index of the state for a (root index, chord type index) pair in mode 1. */
int stateOf (int root, int type)
{
    const int typeOrder[12] { -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }; // chord type index -> block in mode 1
    // Type 0 has no root and goes to the last state, 132, so the -1 in the table is not used. G 7
    // is root 7 and type 7: block 6 gives 6 * 12 + 7 = 79.
    return type == 0 ? 132 : typeOrder[type] * 12 + root;
}

/** A chroma series: `plan` lists (state, number of frames); each frame is the state's treble and bass
    templates plus seeded uniform noise of `noise` amplitude. */
std::unique_ptr<CTimeSeries<float>> makeChroma (const ChordTemplateSet& states, const std::vector<std::pair<int, int>>& plan,
                                                float noise, unsigned seed)
{
    std::mt19937 random (seed);
    // The noise lies between 0 and `noise`, so it can only raise a bin. The fixed seed makes the
    // series the same on every run.
    std::uniform_real_distribution<float> jitter (0.f, noise);
    int total = 0;
    for (const auto& step : plan)
        total += step.second;
    auto series = std::make_unique<CTimeSeries<float>>();
    series->Init (total, 108, 24);
    // Counts frames across the whole plan, so the time stamps run on from one step to the next.
    int k = 0;
    for (const auto& [state, frames] : plan)
        for (int i = 0; i < frames; ++i, ++k)
        {
            float frame[24];
            for (int j = 0; j < 12; ++j)
            {
                // Bins 0 to 11 hold the treble and bins 12 to 23 the bass. The calls of decode
                // pass 0 and 12 to match.
                frame[j] = states.getState (state).getTrebleTemplate()[static_cast<size_t> (j)] + jitter (random);
                frame[12 + j] = states.getState (state).getBassTemplate()[static_cast<size_t> (j)] + jitter (random);
            }
            series->Append (frame, static_cast<float> (512 * k) / 11025.f);
        }
    return series;
}

// One entry of the chord list reduced to plain numbers; no chord has root -1 and type 0.
struct Decoded
{
    float time;
    int root;
    int type;
};

std::vector<Decoded> decodeToEntries (const CTimeSeries<float>& chroma, const CMettraResultIf* grid, bool merge,
                                      const FerloGlobals::Key& key = {}, float keyWeight = 0.f, int mode = 1)
{
    // A new mapper per call keeps runs independent of each other, which matters where a test
    // compares two of them.
    Chromagram2ChordSequenceMapper mapper (chroma.GetNumFrames(), mode, nullptr);
    mapper.decode (chroma, 0, 12, 0.65f, grid, key, keyWeight);
    FerloResult result;
    // Reads what decode left in the mapper, so it has to come second.
    mapper.buildResult (result, merge);
    std::vector<Decoded> entries;
    for (int i = 0; i < result.GetNumEntries(); ++i)
    {
        const auto entry = result.GetEntry (i);
        EXPECT_TRUE (entry->isValid);
        entries.push_back ({ entry->startTime, entry->chord.getRootIndex(), entry->chord.getTypeIndex() });
    }
    return entries;
}

// Supplies the mode 1 states from which the tests build their input and look up the expected
// chords. A mapper is not given this set, so the tests also rely on both using the same state
// order.
class ChordDecoding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vmrfInitDispatch (-1);
        mode1.buildForMode (1, ChordTemplateSet::binaryGenerator);
    }
    ChordTemplateSet mode1;
};
} // namespace

TEST (FerloValues, PitchClassAndChordTypeTables)
{
    const char* names[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* types[12] { "N", "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6" };
    for (int p = 0; p < 12; ++p)
        for (int t = 1; t < 12; ++t)
        {
            // Type 0 is left out of the loop because it means no chord and goes with root -1; it
            // is checked separately below.
            const FerloGlobals::Chord chord (p, t);
            EXPECT_EQ (chord.getRoot().getName(), names[p]);
            EXPECT_EQ (chord.getType().getName(), types[t]);
            EXPECT_EQ (chord.getRootIndex(), p);
            EXPECT_EQ (chord.getTypeIndex(), t);
        }
    const FerloGlobals::Chord none;
    EXPECT_EQ (none.getRootIndex(), -1);
    EXPECT_EQ (none.getTypeIndex(), 0);
    EXPECT_EQ (none.getType().getName(), "N");
    EXPECT_TRUE (none == FerloGlobals::Chord (-1, 0));

    const FerloGlobals::Chord dSharp7 (3, 7);
    // Index 3 is spelled as D sharp. That spelling matters, since the E flat chord below sounds
    // the same but compares as different.
    EXPECT_EQ (dSharp7.getRoot(), mt::PitchClass::DSharp);
    EXPECT_EQ (dSharp7.getType().getName(), "7");

    // Copies are deep and compare equal; different spelling is a different chord.
    FerloGlobals::Chord copy (dSharp7);
    EXPECT_TRUE (copy == dSharp7);
    copy = FerloGlobals::Chord (0, 1);
    EXPECT_FALSE (copy == dSharp7);
    EXPECT_FALSE (FerloGlobals::Chord (mt::Chord (mt::PitchClass::EFlat, mt::ChordType::seventh)) == dSharp7);

    const FerloGlobals::Key key (9, 1);
    EXPECT_EQ (key.getTonicIndex(), 9);
    EXPECT_EQ (key.getTypeIndex(), 1);
    EXPECT_EQ (key.getType().getName(), "min");
    EXPECT_EQ (FerloGlobals::Key().getTonicIndex(), -1);
    EXPECT_EQ (FerloGlobals::Key().getTypeIndex(), 0);
}

// Two kinds of failure are covered. Numbers out of range already throw in the constructor, while a
// chord given by name can be built and throws only when its index is asked for. The message is the
// bare name of the rejected value.
TEST (FerloValues, ValuesWithoutIndexThrow)
{
    struct Case
    {
        const char* what;
        std::string expected;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        std::string (*run)();
    };
    // Root -1 is missing here because it stands for no root and can be built; -2 is the first
    // value below the range.
    const Case cases[] {
        { "root 12", "pitchClass", [] { return invalidArgumentOf ([] { FerloGlobals::Chord (12, 1); }); } },
        { "root -2", "pitchClass", [] { return invalidArgumentOf ([] { FerloGlobals::Chord (-2, 1); }); } },
        { "type 12", "chordType", [] { return invalidArgumentOf ([] { FerloGlobals::Chord (0, 12); }); } },
        { "type -1", "chordType", [] { return invalidArgumentOf ([] { FerloGlobals::Chord (0, -1); }); } },
        { "key type 2", "keyType", [] { return invalidArgumentOf ([] { FerloGlobals::Key (0, 2); }); } },
        { "key tonic 12", "pitchClass", [] { return invalidArgumentOf ([] { FerloGlobals::Key (12, 0); }); } },
        { "Db root", "pitchClass", [] {
             // The index table spells its roots with sharps, so D flat has no index even though it
             // sounds like root 1.
             return invalidArgumentOf ([] { (void) FerloGlobals::Chord (mt::Chord (mt::PitchClass::DFlat, mt::ChordType::major)).getRootIndex(); });
         } },
        { "sus4 type", "chordType", [] {
             // Index 0 to 11 covers no suspended chord, so building one works but asking for its
             // type index throws.
             return invalidArgumentOf ([] { (void) FerloGlobals::Chord (mt::Chord (mt::PitchClass::C, mt::ChordType::sus4)).getTypeIndex(); });
         } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.run(), c.expected) << c.what;
}

TEST (FerloValues, ResultEntriesAndOutOfRange)
{
    FerloResultIf* result = nullptr;
    ASSERT_TRUE (FerloResultIf::CreateInstance (result));
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->GetNumEntries(), 0);

    // Appending is not reached through the interface here, so the test needs the concrete class.
    // The cast to a reference throws if the instance is of another type.
    auto& concrete = dynamic_cast<FerloResult&> (*result);
    // The first argument is the entry itself, the second the list of its alternatives, which may
    // hold more than one.
    concrete.append ({ 1.5f, FerloGlobals::Chord (2, 2), 0.75f, true }, { { 1.5f, FerloGlobals::Chord (5, 1), 0.5f, true } });
    EXPECT_EQ (result->GetNumEntries(), 1);
    const auto entry = result->GetEntry (0);
    EXPECT_EQ (entry->startTime, 1.5f);
    EXPECT_TRUE (entry->chord == FerloGlobals::Chord (2, 2));
    EXPECT_EQ (entry->score, 0.75f);
    EXPECT_TRUE (entry->isValid);
    ASSERT_EQ (result->GetAlternatives (0).size(), 1u);
    EXPECT_TRUE (result->GetAlternatives (0)[0]->chord == FerloGlobals::Chord (5, 1));

    // With one entry stored, -1 lies just before the list and 1 just after it. The result still
    // returns an entry that can be read, marked by isValid false and by -1 for time and score.
    for (const int index : { -1, 1, 100 })
    {
        const auto invalid = result->GetEntry (index);
        EXPECT_EQ (invalid->startTime, -1.f);
        EXPECT_EQ (invalid->score, -1.f);
        EXPECT_FALSE (invalid->isValid);
        EXPECT_EQ (invalid->chord.getRootIndex(), -1);
        EXPECT_EQ (invalid->chord.getTypeIndex(), 0);
        EXPECT_TRUE (result->GetAlternatives (index).empty());
    }
    FerloResultIf::DestroyInstance (result);
    EXPECT_EQ (result, nullptr);
    // The first call set the pointer to null, and a second call with null must do no harm.
    FerloResultIf::DestroyInstance (result);
}

TEST (ChordStates, StateTablesOfTheModes)
{
    ChordTemplateSet mode0, mode1, none;
    mode0.buildForMode (0, 0);
    mode1.buildForMode (1, 0);
    none.buildForMode (5, 0);
    // Mode 0 has 12 major and 12 minor chords plus no chord, 25 in all. Mode 1 has 11 types on 12
    // roots plus no chord: 11 * 12 + 1 = 133. A mode without a table, such as 5, gives an empty
    // set.
    EXPECT_EQ (mode0.getNumStates(), 25);
    EXPECT_EQ (mode0.getNoChordIndex(), 24);
    EXPECT_EQ (mode1.getNumStates(), 133);
    EXPECT_EQ (mode1.getNoChordIndex(), 132);
    EXPECT_EQ (none.getNumStates(), 0);

    const char* typesOfMode1[11] { "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6" };
    // Dividing the state by 12 gives the type block and the remainder gives the root: state 59 is
    // 4 * 12 + 11, a B maj7.
    for (int s = 0; s < 132; ++s)
    {
        EXPECT_EQ (mode1.getState (s).getType().getName(), typesOfMode1[s / 12]) << s;
        EXPECT_EQ (FerloGlobals::Chord (mode1.getState (s)).getRootIndex(), s % 12) << s;
    }
    EXPECT_TRUE (mode1.getState (132).isNoChord());
    for (int s = 0; s < 24; ++s)
        EXPECT_EQ (mode0.getState (s).getType().getName(), s < 12 ? "maj" : "min");
    EXPECT_EQ (mode1.getState (13).getRoot(), mt::PitchClass::CSharp);
    EXPECT_EQ (mode1.getState (59).getRoot(), mt::PitchClass::B);
    EXPECT_EQ (mode1.getState (59).getType().getName(), "maj7");
}

TEST (ChordStates, TemplateValues)
{
    ChordTemplateSet mode1;
    mode1.buildForMode (1, 0);
    // A triad has three equal treble values with a sum of squares of 1, so each is 1 / sqrt (3),
    // about 0.577. With four notes the value is 1 / sqrt (4) = 0.5.
    const float third = 1.f / std::sqrt (3.f);
    struct Case
    {
        int state;
        // Pitch classes wrap around at 12: the third of B lies at 11 + 4 = 15 and is listed as 3.
        std::vector<int> tones;
        int root;
        float treble;
        float bassRoot;
        float bassOther;
    };
    const Case cases[] {
        { 14, { 2, 5, 9 }, 2, third, third, third / 2.f },     // D min
        { 79, { 7, 11, 2, 5 }, 7, 0.5f, 0.5f, 0.25f },        // G 7
        { 0, { 0, 4, 7 }, 0, third, third, third / 2.f },      // C maj
        { 119, { 11, 3, 6, 8 }, 11, 0.5f, 0.5f, 0.25f },      // B maj6
        { 95, { 11, 2, 5, 8 }, 11, 0.5f, 0.5f, 0.25f },       // B dim7
    };
    for (const auto& c : cases)
    {
        const auto& chord = mode1.getState (c.state);
        double norm = 0.0;
        for (int i = 0; i < 12; ++i)
        {
            const bool isTone = std::find (c.tones.begin(), c.tones.end(), i) != c.tones.end();
            EXPECT_NEAR (chord.getTrebleTemplate()[static_cast<size_t> (i)], isTone ? c.treble : 0.f, 1e-6f) << c.state << " " << i;
            // In the bass the root keeps the full treble value and the other chord notes get half
            // of it, so G 7 has 0.5 on G and 0.25 on B, D and F. Pitch classes outside the chord
            // stay 0.
            const float bass = i == c.root ? c.bassRoot : (isTone ? c.bassOther : 0.f);
            EXPECT_NEAR (chord.getBassTemplate()[static_cast<size_t> (i)], bass, 1e-6f) << c.state << " " << i;
            norm += std::pow (chord.getTrebleTemplate()[static_cast<size_t> (i)], 2.0);
        }
        EXPECT_NEAR (norm, 1.0, 1e-6);
        EXPECT_EQ (chord.getWeight(), 1.f);
    }
    for (int i = 0; i < 12; ++i)
    {
        // No chord spreads its weight evenly over the twelve pitch classes, about 0.289 each,
        // which again gives length 1.
        EXPECT_NEAR (mode1.getState (132).getTrebleTemplate()[static_cast<size_t> (i)], 1.f / std::sqrt (12.f), 1e-6f);
        EXPECT_NEAR (mode1.getState (132).getBassTemplate()[static_cast<size_t> (i)], 1.f / std::sqrt (12.f), 1e-6f);
    }

    // Weighted generator: C maj7 before scaling 1, 1, 1, 1.5; after scaling by 1 / sqrt (5.25).
    Ferlo::WeightedChordTemplateGenerator weighted;
    Ferlo::ChordTemplate raw {};
    // Takes a type but no root, so position 0 is the root itself and 4, 7 and 11 are the distances
    // in semitones.
    weighted.makeTrebleTemplate (mt::ChordType::majorSeventh, raw);
    EXPECT_EQ (raw[0], 1.f);
    EXPECT_EQ (raw[4], 1.f);
    EXPECT_EQ (raw[7], 1.f);
    EXPECT_EQ (raw[11], 1.5f);
    const Ferlo::Chord cMaj7 (mt::PitchClass::C, mt::ChordType::majorSeventh, weighted, 0.4f);
    EXPECT_NEAR (cMaj7.getTrebleTemplate()[0], 0.43644f, 1e-5f);
    EXPECT_NEAR (cMaj7.getTrebleTemplate()[11], 0.65465f, 1e-5f);
    EXPECT_EQ (cMaj7.getWeight(), 0.4f);
    ChordTemplateSet weightedSet;
    weightedSet.buildForMode (1, ChordTemplateSet::weightedGenerator);
    // State 48 is 4 * 12 + 0, the same C maj7 as above, so the set and the single chord must
    // agree.
    EXPECT_NEAR (weightedSet.getState (48).getTrebleTemplate()[11], 0.65465f, 1e-5f);
}

TEST (ChordStates, DictionaryCodes)
{
    FerloDictionaryIf* dictionary = nullptr;
    ASSERT_EQ (FerloDictionaryIf::CreateInstance (dictionary), 0);
    // Takes over the instance as soon as creation is confirmed, so a later failed assertion does
    // not leak it.
    std::unique_ptr<FerloDictionaryIf> owner (dictionary);

    struct Case
    {
        FerloGlobals::Chord chord;
        float weight;
        int expected;
    };
    // The rows run in order on one dictionary, so later ones meet earlier entries. Code 2 stands
    // for a weight outside 0 to 1 or NaN, code 3 for a chord that lacks either root or type or has
    // no index. C maj is accepted twice, with 0.2 and then 0.9.
    const Case cases[] {
        { FerloGlobals::Chord (-1, 0), 0.3f, 0 }, { FerloGlobals::Chord (-1, 1), 0.5f, 3 }, { FerloGlobals::Chord (0, 0), 0.5f, 3 },
        { FerloGlobals::Chord (0, 1), 1.01f, 2 }, { FerloGlobals::Chord (0, 1), -0.01f, 2 }, { FerloGlobals::Chord (0, 1), 0.2f, 0 },
        { FerloGlobals::Chord (0, 1), 0.9f, 0 },  { FerloGlobals::Chord (9, 2), 1.f, 0 },    { FerloGlobals::Chord (9, 2), std::nanf (""), 2 },
        { FerloGlobals::Chord (mt::Chord (mt::PitchClass::DFlat, mt::ChordType::major)), 0.5f, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dictionary->AddChord (c.chord, c.weight), c.expected) << c.chord.getType().getName() << " " << c.weight;

    // Four calls succeeded, but the second C maj replaced the weight of the first in place. That
    // leaves no chord, C maj and A min, in the order in which they first came in.
    ASSERT_EQ (dictionary->GetNumChords(), 3);
    EXPECT_TRUE (dictionary->GetChord (1) == FerloGlobals::Chord (0, 1));
    EXPECT_EQ (dictionary->GetWeight (1), 0.9f);
    EXPECT_EQ (dictionary->GetWeight (0), 0.3f);
    for (const int index : { -1, 3 })
    {
        EXPECT_TRUE (dictionary->GetChord (index) == FerloGlobals::Chord());
        EXPECT_EQ (dictionary->GetWeight (index), 0.f);
    }

    // The copy keeps everything in order; its states carry the weights.
    FerloDictionary copy (*dictionary);
    EXPECT_EQ (copy.GetNumChords(), 3);
    EXPECT_TRUE (copy.containsNoChord());
    ChordTemplateSet states;
    states.buildFromDictionary (copy, 0);
    ASSERT_EQ (states.getNumStates(), 3);
    // States from a dictionary follow its order, so no chord is state 0 here and not the last one
    // as in the built-in modes.
    EXPECT_EQ (states.getNoChordIndex(), 0);
    EXPECT_EQ (states.getState (1).getWeight(), 0.9f);
    EXPECT_EQ (states.getState (2).getType().getName(), "min");
}

TEST_F (ChordDecoding, TransitionConstants)
{
    Chromagram2ChordSequenceMapper mapper (10, 1, nullptr);
    // Staying weighs 23.29 and a change to any of the other 132 states weighs 1. Divided by the
    // sum 23.29 + 132 = 155.29, that gives about 0.15 for staying and 0.0064 for one change, and a
    // row adds up to 1.
    EXPECT_NEAR (mapper.getTransitionScore (5, 5), 23.29 / 155.29, 1e-6);
    EXPECT_NEAR (mapper.getTransitionScore (5, 6), 1.0 / 155.29, 1e-7);
    double rowSum = 0.0;
    for (int k = 0; k < 133; ++k)
        rowSum += mapper.getTransitionScore (3, k);
    EXPECT_NEAR (rowSum, 1.0, 1e-5);
}

TEST_F (ChordDecoding, NoisyTemplatesDecodeToTheirSegmentsWithoutBeatGrid)
{
    // C maj, A min, F maj7, G 7, E min7, B dim, D min6, Eb aug, C maj with seeded noise. (A sixth chord has
    // the notes of a seventh chord a third lower, so neighbours are chosen that differ in their notes.)
    const std::vector<std::pair<int, int>> plan { { stateOf (0, 1), 30 }, { stateOf (9, 2), 25 }, { stateOf (5, 5), 40 },
                                                  { stateOf (7, 7), 30 }, { stateOf (4, 6), 30 }, { stateOf (11, 3), 30 },
                                                  { stateOf (2, 11), 30 }, { stateOf (3, 4), 25 }, { stateOf (0, 1), 30 } };
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        const auto chroma = makeChroma (mode1, plan, 0.15f, seed);
        const auto entries = decodeToEntries (*chroma, nullptr, false);
        // Has to stop the test on a mismatch, because the loop below indexes the entries with
        // positions of the plan.
        ASSERT_EQ (entries.size(), plan.size()) << seed;
        int frame = 0;
        for (size_t i = 0; i < plan.size(); ++i)
        {
            const auto& chord = mode1.getState (plan[i].first);
            EXPECT_EQ (entries[i].root, FerloGlobals::Chord (chord).getRootIndex()) << i;
            EXPECT_EQ (entries[i].type, FerloGlobals::Chord (chord).getTypeIndex()) << i;
            // Same expression as in makeChroma, so the start should match closely: the second
            // chord begins at frame 30, at 512 * 30 / 11025, about 1.393 seconds.
            EXPECT_FLOAT_EQ (entries[i].time, static_cast<float> (512 * frame) / 11025.f) << i;
            frame += plan[i].second;
        }
    }
}

TEST_F (ChordDecoding, WithBeatGridChordsChangeOnBeatsAndTakeBeatTimes)
{
    // Changes at frames 40 and 80; beats every 10 frames, reported 3 ms after the frame time.
    const std::vector<std::pair<int, int>> plan { { stateOf (2, 2), 40 }, { stateOf (7, 7), 40 }, { stateOf (0, 5), 40 } };
    const auto chroma = makeChroma (mode1, plan, 0.15f, 11);
    std::vector<float> beats;
    // Twelve beats at frames 0 to 110. The 3 ms offset makes a beat time differ from the frame
    // time, so the test can tell which of the two was reported.
    for (int b = 0; b < 12; ++b)
        beats.push_back (static_cast<float> (10 * b) * hopInSeconds + 0.003f);
    const BeatGridStub grid (beats);
    const auto entries = decodeToEntries (*chroma, &grid, false);
    ASSERT_EQ (entries.size(), 3u);
    // The first chord starts at 0, not at the first beat of 0.003 seconds. Later chords must carry
    // the beat time unchanged: frame 40 is beat 4 and frame 80 is beat 8.
    EXPECT_EQ (entries[0].time, 0.f);
    EXPECT_EQ (entries[1].time, beats[4]);
    EXPECT_EQ (entries[2].time, beats[8]);
    EXPECT_EQ (entries[1].root, 7);
    EXPECT_EQ (entries[1].type, 7);
    EXPECT_EQ (entries[2].type, 5);

    // A change between beats (at frame 45) moves to a beat.
    const std::vector<std::pair<int, int>> offBeat { { stateOf (2, 2), 45 }, { stateOf (7, 1), 45 } };
    const auto shifted = makeChroma (mode1, offBeat, 0.1f, 12);
    const auto onBeats = decodeToEntries (*shifted, &grid, false);
    ASSERT_EQ (onBeats.size(), 2u);
    // Frame 45 is halfway between beat 4 at frame 40 and beat 5 at frame 50, so the noise may
    // decide for either side.
    EXPECT_TRUE (onBeats[1].time == beats[4] || onBeats[1].time == beats[5]);
}

TEST_F (ChordDecoding, EmptyBeatGridIsNoBeatGrid)
{
    const std::vector<std::pair<int, int>> plan { { stateOf (0, 1), 20 }, { stateOf (5, 1), 20 } };
    const auto chroma = makeChroma (mode1, plan, 0.1f, 5);
    const BeatGridStub empty ({});
    const auto withEmpty = decodeToEntries (*chroma, &empty, false);
    const auto without = decodeToEntries (*chroma, nullptr, false);
    ASSERT_EQ (withEmpty.size(), 2u);
    ASSERT_EQ (without.size(), 2u);
    // Here the expected time is computed in another way and may differ by rounding; the two
    // decoded results are compared exactly.
    EXPECT_FLOAT_EQ (withEmpty[1].time, 20 * hopInSeconds);
    EXPECT_EQ (withEmpty[1].time, without[1].time);
}

TEST_F (ChordDecoding, MergeRules)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> plan;
        bool merge;
        std::vector<std::pair<int, int>> expected; // (root, type)
    };
    // Runs long enough that the decoder keeps them apart (a change costs about ln 23.29 per side).
    const Case cases[] {
        { "C maj, C maj7 unmerged", { { stateOf (0, 1), 60 }, { stateOf (0, 5), 60 } }, false, { { 0, 1 }, { 0, 5 } } },
        { "C maj, C maj7 merged (tie: first)", { { stateOf (0, 1), 60 }, { stateOf (0, 5), 60 } }, true, { { 0, 1 } } },
        { "C maj7 longer wins", { { stateOf (0, 1), 60 }, { stateOf (0, 5), 90 } }, true, { { 0, 5 } } },
        { "A min, A min7", { { stateOf (9, 2), 60 }, { stateOf (9, 6), 60 } }, true, { { 9, 2 } } },
        { "C maj7, C 7", { { stateOf (0, 5), 60 }, { stateOf (0, 7), 80 } }, true, { { 0, 7 } } },
        { "C maj, C min stay", { { stateOf (0, 1), 60 }, { stateOf (0, 2), 60 } }, true, { { 0, 1 }, { 0, 2 } } },
        { "three in a row, then other", { { stateOf (7, 1), 60 }, { stateOf (7, 7), 90 }, { stateOf (7, 1), 60 }, { stateOf (0, 1), 60 } }, true, { { 7, 7 }, { 0, 1 } } },
        { "three in a row unmerged", { { stateOf (7, 1), 60 }, { stateOf (7, 7), 90 }, { stateOf (7, 1), 60 }, { stateOf (0, 1), 60 } }, false, { { 7, 1 }, { 7, 7 }, { 7, 1 }, { 0, 1 } } },
    };
    for (const auto& c : cases)
    {
        const auto chroma = makeChroma (mode1, c.plan, 0.05f, 21);
        const auto entries = decodeToEntries (*chroma, nullptr, c.merge);
        ASSERT_EQ (entries.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].root, c.expected[i].first) << c.name;
            EXPECT_EQ (entries[i].type, c.expected[i].second) << c.name;
        }
        EXPECT_EQ (entries[0].time, 0.f);
    }

    // No-chord runs are never merged with their neighbours.
    Chromagram2ChordSequenceMapper mapper (1, 1, nullptr);
    // Fields are start frame, length and state. The two no-chord runs touch but remain two
    // segments. C maj with 5 frames and C maj7 (state 48) with 8 join into one that starts at 10,
    // lasts 13 frames and takes the longer run's state.
    const std::vector<ViterbiSegment> segments { { 0, 5, 132 }, { 5, 5, 132 }, { 10, 5, 0 }, { 15, 8, 48 } };
    const auto merged = mapper.mergeSimilarSegments (segments);
    ASSERT_EQ (merged.size(), 3u);
    EXPECT_EQ (merged[2].startFrame, 10);
    EXPECT_EQ (merged[2].numFrames, 13);
    EXPECT_EQ (merged[2].state, 48);
}

TEST_F (ChordDecoding, SilenceAndTreblelessFramesAreNoChord)
{
    auto chroma = std::make_unique<CTimeSeries<float>>();
    chroma->Init (40, 108, 24);
    float frame[24] {};
    for (int k = 0; k < 20; ++k)
        chroma->Append (frame, k * hopInSeconds);
    // The first 20 frames are empty and the next 20 have energy in one bass bin only. Without
    // treble this must not count as a chord on that bass note.
    frame[12] = 0.7f; // bass only
    for (int k = 20; k < 40; ++k)
        chroma->Append (frame, k * hopInSeconds);

    Chromagram2ChordSequenceMapper mapper (40, 1, nullptr);
    mapper.decode (*chroma, 0, 12, 0.65f, nullptr, {}, 0.f);
    FerloResult result;
    mapper.buildResult (result, true);
    // Since no-chord runs are not merged, a single entry means that the decoder itself stayed in
    // one run across both halves.
    ASSERT_EQ (result.GetNumEntries(), 1);
    const auto entry = result.GetEntry (0);
    EXPECT_EQ (entry->chord.getTypeIndex(), 0);
    EXPECT_EQ (entry->score, 1.f);
    // The alternatives are the other states of mode 1: 133 minus the chosen one. With a score of 0
    // they leave the full 1 to no chord.
    EXPECT_EQ (result.GetAlternatives (0).size(), 132u);
    for (const auto& alternative : result.GetAlternatives (0))
    {
        EXPECT_EQ (alternative->score, 0.f);
        EXPECT_FALSE (alternative->chord == entry->chord);
    }
}

TEST_F (ChordDecoding, KeyPriorInKeyTable)
{
    struct Case
    {
        const char* name;
        FerloGlobals::Key key;
        int root;
        int type;
        bool inKey;
    };
    // The sixth chords are out of key although their notes fit: C maj6 is C, E, G, A. The minor
    // key is the natural one, so E maj with its G sharp is out and G 7 is in. A sharp counts as B
    // flat in F major, so the spelling of the root does not matter.
    const Case cases[] {
        { "IV of F major (A# = Bb)", FerloGlobals::Key (5, 0), 10, 1, true },
        { "V7 of F major", FerloGlobals::Key (5, 0), 0, 7, true },
        { "F# maj in F major", FerloGlobals::Key (5, 0), 6, 1, false },
        { "C maj6 in C major (sixth)", FerloGlobals::Key (0, 0), 0, 10, false },
        { "A min6 in C major (sixth)", FerloGlobals::Key (0, 0), 9, 11, false },
        { "B dim in C major", FerloGlobals::Key (0, 0), 11, 3, true },
        { "B hdim7 in C major", FerloGlobals::Key (0, 0), 11, 9, true },
        { "E maj in A minor", FerloGlobals::Key (9, 1), 4, 1, false },
        { "G 7 in A minor", FerloGlobals::Key (9, 1), 7, 7, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Chromagram2ChordSequenceMapper::isDiatonic (FerloGlobals::Chord (c.root, c.type).getMusicTheoryChord(),
                                                               c.key.getMusicTheoryKey()),
                   c.inKey)
            << c.name;

    // Every diatonic triad and seventh chord of E-flat major (tonic index 3, spelled D#) counts as in key.
    const FerloGlobals::Key eFlat (3, 0);
    // Pairs of root index and type index. The roots 3, 5, 7, 8, 10, 0 and 2 are the scale of E
    // flat major; the seventh step takes dim as a triad and hdim7 as a seventh chord.
    const std::vector<std::pair<int, int>> triads { { 3, 1 }, { 5, 2 }, { 7, 2 }, { 8, 1 }, { 10, 1 }, { 0, 2 }, { 2, 3 } };
    const std::vector<std::pair<int, int>> sevenths { { 3, 5 }, { 5, 6 }, { 7, 6 }, { 8, 5 }, { 10, 7 }, { 0, 6 }, { 2, 9 } };
    for (const auto& list : { triads, sevenths })
        for (const auto& [root, type] : list)
            EXPECT_TRUE (Chromagram2ChordSequenceMapper::isDiatonic (FerloGlobals::Chord (root, type).getMusicTheoryChord(),
                                                                     eFlat.getMusicTheoryKey()))
                << root << " " << type;

    // The prior counts exactly 14 in-key states of 133 for a major key (7 triads + 7 sevenths).
    Chromagram2ChordSequenceMapper mapper (1, 1, nullptr);
    const auto chroma = makeChroma (mode1, { { 0, 1 } }, 0.f, 1);
    // The prior is filled in by decode, so one noiseless frame is enough to read it.
    mapper.decode (*chroma, 0, 12, 0.65f, nullptr, eFlat, 0.038f);
    int inKey = 0;
    ASSERT_EQ (mapper.getKeyPrior().size(), 133u);
    for (const float prior : mapper.getKeyPrior())
    {
        // A state in the key has prior 1, another has 1 minus the key weight. The exact comparison
        // works because the same float expression is used here.
        EXPECT_TRUE (prior == 1.f || prior == 1.f - 0.038f);
        inKey += prior == 1.f ? 1 : 0;
    }
    EXPECT_EQ (inKey, 14);
    // No chord belongs to no key and is scaled down like a chord outside it.
    EXPECT_EQ (mapper.getKeyPrior()[132], 1.f - 0.038f);
}

TEST_F (ChordDecoding, KeyWeightZeroAndKeyWithoutTonicAreNoKey)
{
    // An ambiguous frame series: half-way between C maj and A min.
    const std::vector<std::pair<int, int>> plan { { stateOf (0, 1), 30 }, { stateOf (1, 1), 30 }, { stateOf (9, 2), 30 } };
    const auto chroma = makeChroma (mode1, plan, 0.3f, 8);
    const auto reference = decodeToEntries (*chroma, nullptr, false);

    struct Case
    {
        const char* name;
        FerloGlobals::Key key;
        float weight;
    };
    // None of the three planned chords belongs to D major, so a prior for that key would touch
    // them if it were applied. A weight of 0.0001 still counts as none, and without a tonic even
    // weight 1 has no effect.
    const Case cases[] { { "weight 0", FerloGlobals::Key (2, 0), 0.f }, { "weight at threshold", FerloGlobals::Key (2, 0), 0.0001f },
                         { "no tonic, weight 0.5", FerloGlobals::Key(), 0.5f }, { "no tonic, weight 1", FerloGlobals::Key (-1, 1), 1.f } };
    for (const auto& c : cases)
    {
        Chromagram2ChordSequenceMapper mapper (chroma->GetNumFrames(), 1, nullptr);
        mapper.decode (*chroma, 0, 12, 0.65f, nullptr, c.key, c.weight);
        // The direct check: the chord list could stay the same by chance even with a prior in use.
        EXPECT_TRUE (mapper.getKeyPrior().empty()) << c.name;
        const auto entries = decodeToEntries (*chroma, nullptr, false, c.key, c.weight);
        ASSERT_EQ (entries.size(), reference.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].root, reference[i].root) << c.name;
            EXPECT_EQ (entries[i].type, reference[i].type) << c.name;
        }
    }

    // A heavy key prior moves an out-of-key chord: C# maj in C major is scored down.
    const auto keyed = decodeToEntries (*chroma, nullptr, false, FerloGlobals::Key (0, 0), 0.9f);
    // With weight 0.9 an out-of-key state has a prior of about 0.1, which is enough to push C# maj
    // out of the result.
    for (const auto& entry : keyed)
        EXPECT_FALSE (entry.root == 1 && entry.type == 1);
}

TEST_F (ChordDecoding, ViterbiKeepsStateThroughUnexplainableFrames)
{
    // Two states; frames 3..5 give 0 for every state: the path keeps state 1 there instead of falling to 0.
    struct Scores final : Viterbi::Obs2Emission
    {
        float score (int state, int frame, const float*) override
        {
            // Multiplying by 0 would make all paths equal, and the choice between them would then
            // depend on the state order alone.
            if (frame >= 3 && frame <= 5)
                return 0.f;
            return state == 1 ? 0.9f : 0.1f;
        }
    } scores;
    struct Stay final : Viterbi::StateTransition
    {
        float score (int from, int to, int) override { return from == to ? 0.9f : 0.1f; }
    } stay;
    CTimeSeries<float> observations;
    observations.Init (10, 1, 24);
    float frame[24] {};
    for (int k = 0; k < 10; ++k)
        observations.Append (frame, k * hopInSeconds);
    Viterbi viterbi (2, 10, 24);
    // Before decode there is no path, and asking for it gives an empty list.
    EXPECT_TRUE (viterbi.getPath().empty());
    viterbi.decode (observations, scores, stay);
    const auto path = viterbi.getPath();
    ASSERT_EQ (path.size(), 1u);
    EXPECT_EQ (path[0].state, 1);
    EXPECT_EQ (path[0].numFrames, 10);
    // Arguments are first frame, number of frames and state. A single frame with score 0 brings
    // the whole segment to 0, so this is no arithmetic mean, which would give 0.63. Three frames
    // of 0.9 give 0.9 and not their product 0.729, so the length of a segment does not lower its
    // score.
    EXPECT_EQ (viterbi.getSegmentScore (0, 10, 1), 0.f);
    EXPECT_NEAR (viterbi.getSegmentScore (0, 3, 1), 0.9f, 1e-6f);
    EXPECT_NEAR (viterbi.getSegmentScore (6, 4, 0), 0.1f, 1e-6f);

    // One frame: one segment.
    Viterbi single (2, 1, 24);
    single.decode (observations, scores, stay);
    ASSERT_EQ (single.getPath().size(), 1u);
    EXPECT_EQ (single.getPath()[0].state, 1);
}

TEST_F (ChordDecoding, ViterbiSkippingKeptStepsGivesTheSamePathAndScores)
{
    // Changes are allowed on a few frames only; on the others every state is kept, and a transition
    // that says so lets the decoder skip the queries. Seeded scores with zeros (a state, a whole frame)
    // take both the short cut and the full search.
    constexpr int numStates = 6, numFrames = 60;
    std::mt19937 random (17u);
    std::uniform_real_distribution<float> uniform (0.f, 1.f);
    std::vector<float> table (static_cast<size_t> (numStates * numFrames));
    // A first draw below 0.15 sets a zero, otherwise a second draw gives the score. Frame 20 is
    // then cleared for all six states, so the search meets a frame that no state explains.
    for (auto& value : table)
        value = uniform (random) < 0.15f ? 0.f : uniform (random);
    for (int s = 0; s < numStates; ++s)
        table[static_cast<size_t> (20 * numStates + s)] = 0.f;

    struct Scores final : Viterbi::Obs2Emission
    {
        const std::vector<float>* values = nullptr;
        // The table is laid out frame by frame: state 2 in frame 3 is at 3 * 6 + 2 = 20.
        float score (int state, int frame, const float*) override { return (*values)[static_cast<size_t> (frame * numStates + state)]; }
    } scores;
    scores.values = &table;

    struct OnChangeFrames : Viterbi::StateTransition
    {
        explicit OnChangeFrames (std::vector<int> framesToUse) : changeFrames (std::move (framesToUse)) {}
        float score (int from, int to, int frame) override
        {
            const bool change = std::find (changeFrames.begin(), changeFrames.end(), frame) != changeFrames.end();
            // Staying and the five possible changes add up to 1: 0.6 + 5 * 0.08.
            if (change)
                return from == to ? 0.6f : 0.08f;
            return from == to ? 1.f : 0.f;
        }
        std::vector<int> changeFrames;
    };
    struct Skipping final : OnChangeFrames
    {
        using OnChangeFrames::OnChangeFrames;
        // Has to agree with score: it may return true only for frames where staying gives 1 and a
        // change gives 0. If it said so for a change frame, the decoder would miss the change and
        // the paths would differ.
        bool keepsEveryState (int frame, int) override
        {
            return std::find (changeFrames.begin(), changeFrames.end(), frame) == changeFrames.end();
        }
    };

    CTimeSeries<float> observations;
    observations.Init (numFrames, 1, 24);
    float frame[24] {};
    for (int k = 0; k < numFrames; ++k)
        observations.Append (frame, static_cast<float> (k) * hopInSeconds);

    const std::vector<int> changeFrames { 1, 2, 9, 17, 21, 22, 40, 59 };
    OnChangeFrames full (changeFrames);
    Skipping skipping (changeFrames);
    // Two decoders of the same size, so the transition object is the one thing that differs
    // between the runs.
    Viterbi expected (numStates, numFrames, 24), actual (numStates, numFrames, 24);
    expected.decode (observations, scores, full);
    actual.decode (observations, scores, skipping);

    const auto expectedPath = expected.getPath();
    const auto actualPath = actual.getPath();
    ASSERT_EQ (actualPath.size(), expectedPath.size());
    for (size_t i = 0; i < expectedPath.size(); ++i)
    {
        EXPECT_EQ (actualPath[i].startFrame, expectedPath[i].startFrame) << i;
        EXPECT_EQ (actualPath[i].numFrames, expectedPath[i].numFrames) << i;
        EXPECT_EQ (actualPath[i].state, expectedPath[i].state) << i;
    }
    // Makes sure the comparison has some content; a path without changes would agree too easily.
    EXPECT_GT (expectedPath.size(), 2u);
}

TEST_F (ChordDecoding, ViterbiFollowsAJumpBetweenHighStatesWhateverItKeeps)
{
    // The best path stays on one state for ten frames, then on another: the trace back must follow back
    // pointers as large as the state indices, with back pointers of one byte (up to 256 states), of two
    // bytes (more) and with or without the stored observation scores.
    struct Case
    {
        int numStates;
        int first;
        int second;
        Viterbi::ObservationScores kept;
    };
    // The first states sit near the top of the range on purpose. 255 is the largest value that
    // fits in one byte, and with 300 states a pointer to 257 cut to one byte would lead back to
    // state 1.
    const Case cases[] {
        { 6, 5, 2, Viterbi::ObservationScores::kept },
        { 256, 255, 200, Viterbi::ObservationScores::dropped },
        { 256, 255, 200, Viterbi::ObservationScores::kept },
        { 300, 299, 280, Viterbi::ObservationScores::dropped },
        { 300, 257, 299, Viterbi::ObservationScores::kept },
    };
    constexpr int numFrames = 20;

    struct Scores final : Viterbi::Obs2Emission
    {
        int first = 0, second = 0;
        float score (int state, int frame, const float*) override
        {
            const int best = frame < 10 ? first : second;
            // One change costs a factor of 0.01 / 0.6, or 1 / 60, while one frame in the wrong
            // state costs 0.001 / 0.9, or 1 / 900. Changing exactly at frame 10 is therefore the
            // best path, with two segments of ten frames.
            return state == best ? 0.9f : 0.001f;
        }
    };
    struct Changes final : Viterbi::StateTransition
    {
        float score (int from, int to, int) override { return from == to ? 0.6f : 0.01f; }
    } changes;

    CTimeSeries<float> observations;
    observations.Init (numFrames, 1, 24);
    // The scores above ignore the observed values; the series just supplies the frames to decode.
    float frame[24] {};
    for (int k = 0; k < numFrames; ++k)
        observations.Append (frame, static_cast<float> (k) * hopInSeconds);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numStates << " states, " << c.first << " then " << c.second);
        Scores scores;
        scores.first = c.first;
        scores.second = c.second;
        Viterbi viterbi (c.numStates, numFrames, 24, true, c.kept);
        // The path must be the same whether or not the scores are stored, so the checks on it do
        // not depend on c.kept.
        viterbi.decode (observations, scores, changes);
        const auto path = viterbi.getPath();
        ASSERT_EQ (path.size(), 2u);
        EXPECT_EQ (path[0].state, c.first);
        EXPECT_EQ (path[0].numFrames, 10);
        EXPECT_EQ (path[1].state, c.second);
        EXPECT_EQ (path[1].startFrame, 10);

        // Segment scores come from the stored scores only.
        const float expected = c.kept == Viterbi::ObservationScores::kept ? 0.9f : 0.f;
        // With dropped scores both queries return 0 instead of failing, so a caller who needs
        // scores must ask for them to be kept when building the decoder.
        EXPECT_NEAR (viterbi.getSegmentScore (0, 10, c.first), expected, 1e-6f);
        EXPECT_NEAR (viterbi.getObservationScore (12, c.second), expected, 1e-6f);
    }
}
