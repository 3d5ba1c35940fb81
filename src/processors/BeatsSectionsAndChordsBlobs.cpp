// Stored forms of the beat tracker's pre-analysis state and of a beat grid.

#include "processors/BeatsSectionsAndChordsProcessorImpl.h"

#include "processors/ThrowIfError.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace velmora::Lirado
{
namespace
{
// Each blob opens with one of these strings, and the readers compare it whole before taking a
// field. Changing one makes blobs already stored read back as an empty result.
const char* const preAnalysisTag = "MettraPreAnalysisResult";
const char* const beatGridTag = "MettraResult";

// Record sizes in bytes: four, nine and three fields of 4 bytes. They must change together with
// the fields that the loops below write and read, because limitedCount divides the remaining bytes
// by them.
constexpr std::int64_t onsetRecordBytes = 16;
constexpr std::int64_t agentRecordBytes = 36;
constexpr std::int64_t beatRecordBytes = 12;

void writeFloatBits (juce::OutputStream& out, float value)
{
    // The bit pattern goes out as an integer, so the value comes back exactly, with no rounding
    // through text.
    out.writeInt (std::bit_cast<std::int32_t> (value));
}

float readFloatBits (juce::InputStream& in)
{
    return std::bit_cast<float> (static_cast<std::int32_t> (in.readInt()));
}

/** The stored count, limited to the records that the rest of the stream can hold (a partial last record
    counts); a negative count gives 0. */
std::int64_t limitedCount (std::int64_t storedCount, juce::InputStream& in, std::int64_t recordBytes)
{
    // A stream of unknown length reports a negative remainder; raising it to 0 keeps the upper
    // bound of the clamp from falling below the lower one.
    const auto remaining = std::max<std::int64_t> (0, in.getNumBytesRemaining());
    // Rounds up: 40 bytes left with 16-byte records give (40 + 15) / 16 = 3. The third record is
    // partial, and its missing fields read as 0.
    const auto available = (remaining + recordBytes - 1) / recordBytes;
    // A damaged count therefore cannot make the callers reserve or loop beyond what the block
    // could hold.
    return std::clamp<std::int64_t> (storedCount, 0, available);
}

/** Whether the stream starts with `tag` and its zero byte (or the end of the stream). */
bool readTag (juce::InputStream& in, const char* tag)
{
    juce::MemoryBlock bytes;
    for (;;)
    {
        if (in.isExhausted())
            break;
        const char c = in.readByte();
        if (c == 0)
            break;
        bytes.append (&c, 1);
    }
    // Comparing lengths first refuses a longer string that merely begins with the tag, and keeps
    // memcmp inside the collected bytes.
    const auto length = std::strlen (tag);
    return bytes.getSize() == length && std::memcmp (bytes.getData(), tag, length) == 0;
}
} // namespace

juce::MemoryBlock BeatsSectionsAndChordsProcessor::Impl::writeMettraPreAnalysisResult (const MettraPreAnalysis& preAnalysis)
{
    juce::MemoryOutputStream out;
    // writeString also writes the terminating zero byte, at which readTag stops, leaving the
    // stream on the first field.
    out.writeString (preAnalysisTag);
    writeFloatBits (out, preAnalysis.agentExponent);
    out.writeInt (preAnalysis.downbeatPosition);
    out.writeInt (preAnalysis.barLength);

    // Both counts in this blob are 64 bits wide, unlike the beat grid's 32-bit count; the reader
    // must use the same width.
    out.writeInt64 (static_cast<juce::int64> (preAnalysis.onsets.size()));
    for (const auto& onset : preAnalysis.onsets)
    {
        writeFloatBits (out, onset.tempo);
        writeFloatBits (out, onset.confidence);
        writeFloatBits (out, onset.strength);
        out.writeInt (onset.position);
    }

    out.writeInt64 (static_cast<juce::int64> (preAnalysis.agents.size()));
    for (const auto& agent : preAnalysis.agents)
    {
        writeFloatBits (out, agent.tempo);
        writeFloatBits (out, agent.inverseFactor);
        writeFloatBits (out, agent.period);
        writeFloatBits (out, agent.confidence);
        writeFloatBits (out, agent.nextBeat);
        writeFloatBits (out, agent.factor);
        writeFloatBits (out, agent.position);
        writeFloatBits (out, agent.score);
        out.writeInt (agent.onsetIndex);
    }

    return out.getMemoryBlock();
}

// A null block or a foreign tag gives a default-constructed state rather than an error.
MettraPreAnalysis BeatsSectionsAndChordsProcessor::Impl::readMettraPreAnalysisResult (const juce::MemoryBlock* block)
{
    MettraPreAnalysis preAnalysis;
    if (block == nullptr)
        return preAnalysis;

    // The stream reads the caller's block in place, without a copy, so the block must stay alive
    // and unchanged until the return.
    juce::MemoryInputStream in (*block, false);
    if (! readTag (in, preAnalysisTag))
        return preAnalysis;

    preAnalysis.agentExponent = readFloatBits (in);
    preAnalysis.downbeatPosition = in.readInt();
    preAnalysis.barLength = in.readInt();

    // The count is read before limitedCount's body runs, so the bytes remaining there no longer
    // include the count itself.
    const auto onsetCount = limitedCount (in.readInt64(), in, onsetRecordBytes);
    preAnalysis.onsets.reserve (static_cast<size_t> (onsetCount));
    for (std::int64_t i = 0; i < onsetCount; ++i)
    {
        BeatMark onset {};
        onset.tempo = readFloatBits (in);
        onset.confidence = readFloatBits (in);
        onset.strength = readFloatBits (in);
        onset.position = in.readInt();
        preAnalysis.onsets.push_back (onset);
    }

    // If the block ended within the onsets, this count reads as 0 and the agent list stays empty.
    const auto agentCount = limitedCount (in.readInt64(), in, agentRecordBytes);
    preAnalysis.agents.reserve (static_cast<size_t> (agentCount));
    for (std::int64_t i = 0; i < agentCount; ++i)
    {
        TrackerAgentState agent {};
        agent.tempo = readFloatBits (in);
        agent.inverseFactor = readFloatBits (in);
        agent.period = readFloatBits (in);
        agent.confidence = readFloatBits (in);
        agent.nextBeat = readFloatBits (in);
        agent.factor = readFloatBits (in);
        agent.position = readFloatBits (in);
        agent.score = readFloatBits (in);
        agent.onsetIndex = in.readInt();
        preAnalysis.agents.push_back (agent);
    }

    return preAnalysis;
}

juce::MemoryBlock BeatsSectionsAndChordsProcessor::Impl::writeMettraResult (const CMettraResultIf& beatGrid)
{
    juce::MemoryOutputStream out;
    out.writeString (beatGridTag);
    out.writeInt (beatGrid.GetFirstDownbeatIndex());
    writeFloatBits (out, beatGrid.GetTempo());
    out.writeInt (beatGrid.GetBeatsPerBar());

    const int count = beatGrid.GetNumBeats();
    out.writeInt (count);
    for (int i = 0; i < count; ++i)
    {
        // Columns 1, 2 and 0 are stored in that order, which readMettraResult takes back as tempo,
        // confidence and time.
        writeFloatBits (out, beatGrid.GetBeatValue (i, 1));
        writeFloatBits (out, beatGrid.GetBeatValue (i, 2));
        writeFloatBits (out, beatGrid.GetBeatValue (i, 0));
    }

    return out.getMemoryBlock();
}

// The caller gets a newly created grid even when the block is null or carries another tag; nothing
// is filled in then.
MettraResultPtr BeatsSectionsAndChordsProcessor::Impl::readMettraResult (const juce::MemoryBlock* block)
{
    auto beatGrid = createMettraResult();
    if (block == nullptr)
        return beatGrid;

    juce::MemoryInputStream in (*block, false);
    if (! readTag (in, beatGridTag))
        return beatGrid;

    // Values a setter refuses (a negative index or count, a tempo not above 0) leave the grid's 0.
    beatGrid->SetFirstDownbeatIndex (in.readInt());
    beatGrid->SetTempo (readFloatBits (in));
    beatGrid->SetBeatsPerBar (in.readInt());

    // The limited count never exceeds a 32-bit stored value, so the cast loses nothing.
    const auto count = static_cast<int> (limitedCount (in.readInt(), in, beatRecordBytes));
    // The grid is sized before SetBeat fills it by index; a refused size throws, while an empty
    // list skips the call.
    if (count > 0)
        throwIfFalse (beatGrid->SetNumBeats (count));

    for (int i = 0; i < count; ++i)
    {
        // Named locals fix the reading order. Reads placed directly in the SetBeat call would run
        // in an unspecified order, and its parameters are ordered differently from the stored
        // fields.
        const float tempo = readFloatBits (in);
        const float confidence = readFloatBits (in);
        const float time = readFloatBits (in);
        beatGrid->SetBeat (i, time, tempo, confidence);
    }

    return beatGrid;
}
} // namespace velmora::Lirado
