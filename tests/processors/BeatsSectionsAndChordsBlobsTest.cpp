// The stored forms of the beat tracker's pre-analysis state (format A) and of a beat grid (format B).

#include "processors/BeatsSectionsAndChordsProcessorImpl.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
using velmora::Lirado::MettraPreAnalysis;
using velmora::Lirado::MettraResultPtr;
using Impl = velmora::Lirado::BeatsSectionsAndChordsProcessor::Impl;

// Little-endian decoding written out byte by byte, independent of the stream classes under test.
std::uint32_t u32At (const juce::MemoryBlock& block, size_t offset)
{
    // Unsigned bytes, each widened to 32 bits before its shift, so a byte of 0x80 or more neither
    // extends its sign nor overflows an int. The offset is not checked: the caller must know that
    // four bytes follow it.
    const auto* b = static_cast<const std::uint8_t*> (block.getData()) + offset;
    return std::uint32_t (b[0]) | (std::uint32_t (b[1]) << 8) | (std::uint32_t (b[2]) << 16) | (std::uint32_t (b[3]) << 24);
}

// The same 32 bits taken as two's complement, so ff ff ff ff reads as -1.
std::int32_t i32At (const juce::MemoryBlock& block, size_t offset) { return static_cast<std::int32_t> (u32At (block, offset)); }
// Takes over the bit pattern and converts no value, so the expected floats can be compared
// exactly.
float f32At (const juce::MemoryBlock& block, size_t offset) { return std::bit_cast<float> (u32At (block, offset)); }

std::int64_t i64At (const juce::MemoryBlock& block, size_t offset)
{
    // The low word comes first. Both halves are joined as unsigned numbers, which keeps the low
    // word's top bit from spreading into the high one.
    return static_cast<std::int64_t> (std::uint64_t (u32At (block, offset)) | (std::uint64_t (u32At (block, offset + 4)) << 32));
}

/** Appends little-endian values and zero-terminated strings. */
struct BlobBuilder
{
    // Read at the end of a chain of calls. The chain returns a reference to a temporary builder,
    // so callers copy the block out within the same statement.
    juce::MemoryBlock block;

    BlobBuilder& text (const std::string& s)
    {
        // The extra byte is the terminating zero, which is part of the stored tag: the 12 letters
        // of MettraResult take 13 bytes.
        block.append (s.c_str(), s.size() + 1);
        return *this;
    }

    BlobBuilder& u32 (std::uint32_t v)
    {
        // Each conversion keeps the low 8 bits, so the order of the bytes does not depend on the
        // machine running the test.
        const std::uint8_t b[] { std::uint8_t (v), std::uint8_t (v >> 8), std::uint8_t (v >> 16), std::uint8_t (v >> 24) };
        block.append (b, 4);
        return *this;
    }

    BlobBuilder& i32 (std::int32_t v) { return u32 (static_cast<std::uint32_t> (v)); }
    BlobBuilder& f32 (float v) { return u32 (std::bit_cast<std::uint32_t> (v)); }

    BlobBuilder& i64 (std::int64_t v)
    {
        // Converted to unsigned before it is split, so negative counts keep their bits: -1 becomes
        // two words of 0xffffffff.
        u32 (static_cast<std::uint32_t> (static_cast<std::uint64_t> (v)));
        return u32 (static_cast<std::uint32_t> (static_cast<std::uint64_t> (v) >> 32));
    }

    BlobBuilder& bytes (size_t count)
    {
        // The second argument asks for zeroed memory. A count of 0 appends nothing and leaves the
        // block as it was.
        juce::MemoryBlock zeros (count, true);
        block.append (zeros.getData(), count);
        return *this;
    }
};

// A state in which each field of an agent has its own hundred, so two swapped fields cannot go
// unnoticed: agent 3 has a period of 203 and a tempo of 603. All values are exact as floats, which
// allows comparison without a tolerance.
MettraPreAnalysis twoOnsetsAndSevenAgents()
{
    MettraPreAnalysis p;
    p.agentExponent = 1.5f;
    p.downbeatPosition = 22050;
    p.barLength = 88200;
    // In memory an onset is position, strength, tempo, confidence; the blob stores tempo,
    // confidence, strength, position.
    p.onsets = { BeatMark { 1000, 0.25f, 0.0f, 0.0f }, BeatMark { 23050, 0.75f, 120.0f, 0.5f } };
    for (int a = 0; a < 7; ++a)
    {
        const float f = static_cast<float> (a);
        // onsetIndex, position, period, nextBeat, factor, inverseFactor, tempo, confidence, score
        p.agents.push_back (TrackerAgentState { 10 + a, 100.0f + f, 200.0f + f, 300.0f + f, 400.0f + f, 500.0f + f, 600.0f + f, 700.0f + f, 800.0f + f });
    }
    return p;
}

bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

//==============================================================================
TEST (PreAnalysisBlob, TwoOnsetsAndSevenAgentsGiveTheStoredLayout)
{
    const auto p = twoOnsetsAndSevenAgents();
    const auto blob = Impl::writeMettraPreAnalysisResult (p);

    // 24 + 12 + 8 + 32 + 8 + 252 = 336. ASSERT, because the reads below use fixed offsets and must
    // stay inside the block.
    ASSERT_EQ (blob.getSize(), 336u); // 24 tag + 12 header + 8 + 2 x 16 onsets + 8 + 7 x 36 agents
    // Compares 24 bytes, the 23 letters of the tag and its terminating zero.
    EXPECT_EQ (std::memcmp (blob.getData(), "MettraPreAnalysisResult\0", 24), 0);
    EXPECT_EQ (f32At (blob, 24), 1.5f);
    EXPECT_EQ (i32At (blob, 28), 22050);
    EXPECT_EQ (i32At (blob, 32), 88200);
    EXPECT_EQ (i64At (blob, 36), 2);

    // Onsets: tempo, confidence, strength, position.
    EXPECT_EQ (f32At (blob, 44 + 16 + 0), 120.0f);
    // The onset records begin at 44, after the count at 36, and take 16 bytes each, so the second
    // starts at 60.
    EXPECT_EQ (f32At (blob, 44 + 16 + 4), 0.5f);
    EXPECT_EQ (f32At (blob, 44 + 16 + 8), 0.75f);
    EXPECT_EQ (i32At (blob, 44 + 16 + 12), 23050);
    EXPECT_EQ (f32At (blob, 44 + 8), 0.25f);
    EXPECT_EQ (i32At (blob, 44 + 12), 1000);

    // The agent count follows the two onsets: 44 + 2 x 16 = 76. Its 8 bytes put the first agent at
    // 84.
    EXPECT_EQ (i64At (blob, 76), 7);

    // Agents: tempo, inverseFactor, period, confidence, next, factor, position, score, onsetIndex.
    for (int a = 0; a < 7; ++a)
    {
        // Nine fields of 4 bytes make 36 bytes an agent. The last one starts at 84 + 6 x 36 = 300
        // and ends at 336, the size of the blob.
        const size_t at = 84 + static_cast<size_t> (a) * 36;
        const float f = static_cast<float> (a);
        EXPECT_EQ (f32At (blob, at + 0), 600.0f + f) << a;  // tempo
        EXPECT_EQ (f32At (blob, at + 4), 500.0f + f) << a;  // inverseFactor
        EXPECT_EQ (f32At (blob, at + 8), 200.0f + f) << a;  // period
        EXPECT_EQ (f32At (blob, at + 12), 700.0f + f) << a; // confidence
        EXPECT_EQ (f32At (blob, at + 16), 300.0f + f) << a; // next
        EXPECT_EQ (f32At (blob, at + 20), 400.0f + f) << a; // factor
        EXPECT_EQ (f32At (blob, at + 24), 100.0f + f) << a; // position
        EXPECT_EQ (f32At (blob, at + 28), 800.0f + f) << a; // score
        EXPECT_EQ (i32At (blob, at + 32), 10 + a) << a;     // onsetIndex
    }
}

TEST (PreAnalysisBlob, ReadsBackWhatWasWritten)
{
    const auto p = twoOnsetsAndSevenAgents();
    const auto blob = Impl::writeMettraPreAnalysisResult (p);
    const auto q = Impl::readMettraPreAnalysisResult (&blob);

    EXPECT_EQ (q.agentExponent, p.agentExponent);
    EXPECT_EQ (q.downbeatPosition, p.downbeatPosition);
    EXPECT_EQ (q.barLength, p.barLength);
    // The sizes are asserted first, since the memory comparisons below read a fixed number of
    // records.
    ASSERT_EQ (q.onsets.size(), 2u);
    ASSERT_EQ (q.agents.size(), 7u);
    // Compares all fields of the records at once, bit for bit. That presumes structs without
    // padding; a new member that brings padding in would make this compare undefined bytes.
    EXPECT_EQ (std::memcmp (q.onsets.data(), p.onsets.data(), 2 * sizeof (BeatMark)), 0);
    EXPECT_EQ (std::memcmp (q.agents.data(), p.agents.data(), 7 * sizeof (TrackerAgentState)), 0);
}

TEST (PreAnalysisBlob, EmptyStateIsTagHeaderAndTwoZeroCounts)
{
    const auto blob = Impl::writeMettraPreAnalysisResult ({});
    // Both counts are written even when they are 0, giving 52 bytes.
    EXPECT_EQ (blob.getSize(), 24u + 12u + 8u + 8u);
    const auto q = Impl::readMettraPreAnalysisResult (&blob);
    EXPECT_TRUE (q.onsets.empty());
    EXPECT_TRUE (q.agents.empty());
}

TEST (PreAnalysisBlob, NullOrForeignBlocksReadAsTheEmptyState)
{
    const auto grid = Impl::writeMettraResult (*velmora::Lirado::createMettraResult());
    // The tag must match up to its terminating zero; a comparison of the first 23 letters alone
    // would accept this block. The values after it are not zero, so reading on by mistake would
    // show in the exponent and the bar length.
    const auto longerTag = BlobBuilder().text ("MettraPreAnalysisResultX").f32 (1.0f).i32 (1).i32 (1).i64 (0).i64 (0).block;
    const auto noZero = BlobBuilder().bytes (0).block;

    // The null pointer is cast because all entries of the braced list need one type.
    for (const auto* block : { static_cast<const juce::MemoryBlock*> (nullptr), &grid, &longerTag, &noZero })
    {
        const auto q = Impl::readMettraPreAnalysisResult (block);
        EXPECT_TRUE (q.onsets.empty());
        EXPECT_TRUE (q.agents.empty());
        EXPECT_EQ (q.agentExponent, 0.0f);
        EXPECT_EQ (q.barLength, 0);
    }
}

//==============================================================================
MettraResultPtr gridWithBeats (const std::vector<std::array<float, 3>>& beats, float tempo, int beatsPerBar, int firstDownbeat)
{
    auto grid = velmora::Lirado::createMettraResult();
    grid->SetTempo (tempo);
    grid->SetBeatsPerBar (beatsPerBar);
    grid->SetFirstDownbeatIndex (firstDownbeat);
    // The number of beats is set before the beats are filled in by index. An empty list leaves the
    // new grid without beats.
    if (! beats.empty())
        grid->SetNumBeats (static_cast<int> (beats.size()));
    for (int i = 0; i < static_cast<int> (beats.size()); ++i)
        grid->SetBeat (i, beats[size_t (i)][0], beats[size_t (i)][1], beats[size_t (i)][2]);
    return grid;
}

TEST (BeatGridBlob, RoundTripKeepsEveryBitAndTheFieldOrder)
{
    // A NaN with a recognisable payload: code that passed it on as just some NaN would lose the
    // low bits.
    const float quietNaN = std::bit_cast<float> (0x7fc0beefu);
    const float negativeNaN = std::bit_cast<float> (0xffc00001u);
    // The smallest positive float, which arithmetic that flushes denormals would turn into 0. It
    // is also the last beat's time, so this grid is not in order of time and must be stored as it
    // stands.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const auto grid = gridWithBeats ({ { -0.0f, 120.0f, 0.5f }, { 0.5f, quietNaN, -0.0f }, { 1.0f, 119.5f, negativeNaN }, { tiny, 1e30f, 1.0f } },
                                     119.75f, 8, 3);

    const auto blob = Impl::writeMettraResult (*grid);
    // A 13-byte tag, four scalars of 4 bytes and four beats of 12 bytes make 77 bytes.
    ASSERT_EQ (blob.getSize(), 13u + 16u + 4u * 12u);
    EXPECT_EQ (std::memcmp (blob.getData(), "MettraResult\0", 13), 0);
    // The scalars follow the tag: first downbeat at 13, tempo at 17, beats per bar at 21, count at
    // 25. The first beat is at 29.
    EXPECT_EQ (i32At (blob, 13), 3);
    EXPECT_EQ (f32At (blob, 17), 119.75f);
    EXPECT_EQ (i32At (blob, 21), 8);
    EXPECT_EQ (i32At (blob, 25), 4);
    // Per beat: tempo, confidence, time.
    EXPECT_EQ (u32At (blob, 29 + 12 + 0), 0x7fc0beefu);
    // 0x80000000 is the pattern of -0.0, compared as bits because a float comparison would accept
    // +0.0 too.
    EXPECT_EQ (u32At (blob, 29 + 12 + 4), 0x80000000u);
    EXPECT_EQ (f32At (blob, 29 + 12 + 8), 0.5f);
    // The time of the first beat, last of its three fields, also -0.0.
    EXPECT_EQ (u32At (blob, 29 + 8), 0x80000000u);

    const auto read = Impl::readMettraResult (&blob);
    ASSERT_EQ (read->GetNumBeats(), 4);
    EXPECT_EQ (read->GetFirstDownbeatIndex(), 3);
    EXPECT_EQ (read->GetBeatsPerBar(), 8);
    EXPECT_EQ (read->GetTempo(), 119.75f);
    for (int i = 0; i < 4; ++i)
        for (int field = 0; field < 3; ++field)
            EXPECT_TRUE (sameBits (read->GetBeatValue (i, field), grid->GetBeatValue (i, field))) << i << " " << field;

    // Writing what was read gives the same bytes again, so repeated loading and saving does not
    // change a stored grid.
    EXPECT_EQ (Impl::writeMettraResult (*read), blob);
}

TEST (BeatGridBlob, NoBeatsGiveTagScalarsAndCountZero)
{
    // Bar length and downbeat are stored for a grid without beats as well, and have to come back.
    const auto grid = gridWithBeats ({}, 100.0f, 6, 1);
    const auto blob = Impl::writeMettraResult (*grid);
    EXPECT_EQ (blob.getSize(), 13u + 16u);

    const auto read = Impl::readMettraResult (&blob);
    EXPECT_EQ (read->GetNumBeats(), 0);
    EXPECT_EQ (read->GetBeatsPerBar(), 6);
    EXPECT_EQ (read->GetFirstDownbeatIndex(), 1);
}

TEST (BeatGridBlob, ValuesTheGridRefusesReadAsZero)
{
    // Well formed apart from its three negative scalars. Each of these reads as 0, while the beat
    // that follows keeps its values: tempo 1, confidence 2 and time 3.
    const auto blob = BlobBuilder().text ("MettraResult").i32 (-4).f32 (-120.0f).i32 (-8).i32 (1).f32 (1.0f).f32 (2.0f).f32 (3.0f).block;
    const auto read = Impl::readMettraResult (&blob);

    EXPECT_EQ (read->GetFirstDownbeatIndex(), 0);
    EXPECT_EQ (read->GetTempo(), 0.0f);
    EXPECT_EQ (read->GetBeatsPerBar(), 0);
    ASSERT_EQ (read->GetNumBeats(), 1);
    // Field 0 of GetBeatValue is the time, stored last in the record.
    EXPECT_EQ (read->GetBeatValue (0, 0), 3.0f);
}

TEST (BeatGridBlob, NullOrForeignBlocksReadAsTheEmptyGrid)
{
    const auto preAnalysis = Impl::writeMettraPreAnalysisResult ({});
    // The tag is only the beginning of the expected one. The tempo of 120 and the bar length of 4
    // behind it would show up if the reader accepted it.
    const auto shortTag = BlobBuilder().text ("Mettra").i32 (1).f32 (120.0f).i32 (4).i32 (0).block;
    const auto empty = juce::MemoryBlock();

    for (const auto* block : { static_cast<const juce::MemoryBlock*> (nullptr), &preAnalysis, &shortTag, &empty })
    {
        const auto read = Impl::readMettraResult (block);
        EXPECT_EQ (read->GetNumBeats(), 0);
        EXPECT_EQ (read->GetTempo(), 0.0f);
        EXPECT_EQ (read->GetBeatsPerBar(), 0);
        EXPECT_EQ (read->GetFirstDownbeatIndex(), 0);
    }
}

//==============================================================================
// Damaged blobs: the readers take no more records than the rest of the block holds, so a huge stored
// count neither allocates nor loops for long, and a truncated blob reads zeros for what is missing.

TEST (DamagedBlobs, HugeBeatCountsReadOnlyThePresentRecords)
{
    // The largest int32 and a modest count that is still far more than the block holds; the result
    // must be the same for both.
    for (const std::int32_t count : { 2147483647, 1000 })
    {
        // One whole beat and a partial second (its tempo only).
        const auto blob = BlobBuilder().text ("MettraResult").i32 (0).f32 (120.0f).i32 (4).i32 (count)
                              .f32 (121.0f).f32 (0.5f).f32 (2.0f).f32 (122.0f).block;
        const auto read = Impl::readMettraResult (&blob);
        // After the count 16 bytes are left: one record of 12 and 4 more. The partial record
        // counts, so the number is rounded up to 2.
        ASSERT_EQ (read->GetNumBeats(), 2) << count;
        EXPECT_EQ (read->GetBeatValue (0, 0), 2.0f);
        EXPECT_EQ (read->GetBeatValue (1, 1), 122.0f);
        // The time of the second beat lies past the end of the block and reads as 0.
        EXPECT_EQ (read->GetBeatValue (1, 0), 0.0f);
    }

    // One whole beat follows, yet a negative count means none.
    const auto negative = BlobBuilder().text ("MettraResult").i32 (0).f32 (120.0f).i32 (4).i32 (-5).f32 (1.0f).f32 (1.0f).f32 (1.0f).block;
    EXPECT_EQ (Impl::readMettraResult (&negative)->GetNumBeats(), 0);
}

TEST (DamagedBlobs, HugeOnsetAndAgentCountsReadOnlyThePresentRecords)
{
    // The larger two do not survive narrowing to 32 bits: 2^40 would become 0 and the largest
    // int64 would become -1. The limit therefore has to be applied to the full 64-bit count.
    for (const std::int64_t count : { std::int64_t (2147483647), std::int64_t (1) << 40, std::numeric_limits<std::int64_t>::max() })
    {
        // 20 bytes hold one onset of 16 and a part of the next, which gives 2. They use up the
        // block, so no agent count is left to read and there are no agents.
        const auto onsetsOnly = BlobBuilder().text ("MettraPreAnalysisResult").f32 (1.0f).i32 (0).i32 (0).i64 (count).bytes (20).block;
        const auto q = Impl::readMettraPreAnalysisResult (&onsetsOnly);
        EXPECT_EQ (q.onsets.size(), 2u) << count; // 16 bytes and a partial 4
        EXPECT_TRUE (q.agents.empty());

        // With no onsets the agent count follows at once, and 252 bytes are exactly seven records
        // of 36.
        const auto agents = BlobBuilder().text ("MettraPreAnalysisResult").f32 (1.0f).i32 (0).i32 (0).i64 (0).i64 (count).bytes (36 * 7).block;
        EXPECT_EQ (Impl::readMettraPreAnalysisResult (&agents).agents.size(), 7u) << count;
    }

    // Negative counts for both lists, with 64 bytes behind them that must not be taken for
    // records.
    const auto negative = BlobBuilder().text ("MettraPreAnalysisResult").f32 (1.0f).i32 (0).i32 (0).i64 (-1).i64 (-7).bytes (64).block;
    const auto q = Impl::readMettraPreAnalysisResult (&negative);
    EXPECT_TRUE (q.onsets.empty());
    EXPECT_TRUE (q.agents.empty());
}

TEST (DamagedBlobs, EveryTruncationReadsAPrefixWithZerosForTheRest)
{
    const auto p = twoOnsetsAndSevenAgents();
    const auto fullA = Impl::writeMettraPreAnalysisResult (p);
    // Tries each length from nothing up to one byte short of the whole, so cuts inside the tag,
    // the header, a count and a record all occur.
    for (size_t size = 0; size < fullA.getSize(); ++size)
    {
        const juce::MemoryBlock cut (fullA.getData(), size);
        const auto q = Impl::readMettraPreAnalysisResult (&cut);
        EXPECT_LE (q.onsets.size(), 2u) << size;
        EXPECT_LE (q.agents.size(), 7u) << size;
        // From 60 bytes on the first onset is complete (44 before it and 16 of its own), so its
        // position has to be the real one and not a zero.
        if (size >= 44 + 16)
        {
            ASSERT_FALSE (q.onsets.empty()) << size;
            EXPECT_EQ (q.onsets[0].position, 1000) << size;
        }
    }

    // Beat times of 0.5, 1.0 and 1.5 can be computed from the index, which the check in the second
    // loop uses.
    const auto grid = gridWithBeats ({ { 0.5f, 120.0f, 1.0f }, { 1.0f, 120.0f, 1.0f }, { 1.5f, 120.0f, 1.0f } }, 120.0f, 8, 0);
    const auto fullB = Impl::writeMettraResult (*grid);
    for (size_t size = 0; size < fullB.getSize(); ++size)
    {
        const juce::MemoryBlock cut (fullB.getData(), size);
        const auto read = Impl::readMettraResult (&cut);
        EXPECT_LE (read->GetNumBeats(), 3) << size;
        // The time is the last field of a beat, so a cut record loses it first. It must then read
        // as 0, never as a number made from the bytes that are left; otherwise it is the true
        // time, 0.5 x (i + 1).
        for (int i = 0; i < read->GetNumBeats(); ++i)
            EXPECT_TRUE (read->GetBeatValue (i, 0) == 0.0f || read->GetBeatValue (i, 0) == 0.5f * float (i + 1)) << size;
    }
}
} // namespace
