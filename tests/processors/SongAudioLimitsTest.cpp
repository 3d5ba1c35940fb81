// The check every song passes before anything reads its samples, on WAV files whose format chunk is
// written here field by field: a format that can be true opens, one that cannot is refused as such.
#include "processors/SongAudioLimits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using velmora::Lirado::SongAudioLimits;

constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;

/** The fields of a format chunk; `subFormat` only for the extensible format. */
struct Fields
{
    int formatTag;
    int numChannels;
    int bitsPerSample;
    int bytesPerFrame;
    int subFormat = 0;
};

void put (std::vector<juce::uint8>& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back ((juce::uint8) (value >> (8 * i)));
}

void putName (std::vector<juce::uint8>& bytes, const char* name) { bytes.insert (bytes.end(), name, name + 4); }

/** A WAV file at 44.1 kHz with `fields` in its format chunk and `dataBytes` bytes of a ramp, a LIST
    chunk before the format chunk so that the format is found by walking the chunks. */
juce::MemoryBlock makeWav (const Fields& fields, int dataBytes)
{
    const auto isExtensible = fields.formatTag == formatExtensible;
    const auto formatSize = isExtensible ? 40 : 16;
    std::vector<juce::uint8> bytes;
    putName (bytes, "RIFF");
    put (bytes, (std::uint32_t) (4 + 8 + 4 + 8 + formatSize + 8 + dataBytes), 4);
    putName (bytes, "WAVE");
    putName (bytes, "LIST");
    put (bytes, 4, 4);
    putName (bytes, "INFO");
    putName (bytes, "fmt ");
    put (bytes, (std::uint32_t) formatSize, 4);
    put (bytes, (std::uint32_t) fields.formatTag, 2);
    put (bytes, (std::uint32_t) fields.numChannels, 2);
    put (bytes, 44100, 4);
    put (bytes, 44100u * (std::uint32_t) fields.bytesPerFrame, 4);
    put (bytes, (std::uint32_t) fields.bytesPerFrame, 2);
    put (bytes, (std::uint32_t) fields.bitsPerSample, 2);

    if (isExtensible)
    {
        put (bytes, 22, 2);
        put (bytes, (std::uint32_t) fields.bitsPerSample, 2);
        put (bytes, 3, 4); // front left and right
        // The sub-format GUID: its first two bytes are the format tag, then the fixed WAVE suffix.
        put (bytes, (std::uint32_t) fields.subFormat, 4);
        const juce::uint8 suffix[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        bytes.insert (bytes.end(), std::begin (suffix), std::end (suffix));
    }

    putName (bytes, "data");
    put (bytes, (std::uint32_t) dataBytes, 4);

    for (int i = 0; i < dataBytes; ++i)
        bytes.push_back ((juce::uint8) (i * 7));

    return { bytes.data(), bytes.size() };
}

TEST (SongAudioLimits, WavFieldsThatCannotBeTrue)
{
    using Verdict = SongAudioLimits::Verdict;

    const struct
    {
        const char* what;
        Fields fields;
        Verdict expected;
    } cases[] = {
        { "8-bit integer", { formatPcm, 2, 8, 2 }, Verdict::accepted },
        { "16-bit integer", { formatPcm, 2, 16, 4 }, Verdict::accepted },
        { "24-bit integer", { formatPcm, 2, 24, 6 }, Verdict::accepted },
        { "32-bit integer", { formatPcm, 2, 32, 8 }, Verdict::accepted },
        { "32-bit float", { formatFloat, 2, 32, 8 }, Verdict::accepted },
        { "extensible 24-bit integer", { formatExtensible, 2, 24, 6, formatPcm }, Verdict::accepted },
        { "extensible 32-bit float", { formatExtensible, 2, 32, 8, formatFloat }, Verdict::accepted },
        // The framework takes these for one byte a frame: a song of twice the frames, of noise.
        { "7-bit integer in blocks of 4", { formatPcm, 2, 7, 4 }, Verdict::impossibleWavFormat },
        { "7-bit integer in blocks of 1", { formatPcm, 2, 7, 1 }, Verdict::impossibleWavFormat },
        { "12-bit integer", { formatPcm, 2, 12, 4 }, Verdict::impossibleWavFormat },
        // The framework reads integers and hands them on as if they were floats: silence.
        { "16-bit float", { formatFloat, 2, 16, 4 }, Verdict::impossibleWavFormat },
        { "24-bit float", { formatFloat, 2, 24, 6 }, Verdict::impossibleWavFormat },
        { "8-bit float", { formatFloat, 2, 8, 2 }, Verdict::impossibleWavFormat },
        { "extensible 16-bit float", { formatExtensible, 2, 16, 4, formatFloat }, Verdict::impossibleWavFormat },
        { "16-bit integer in blocks of 3", { formatPcm, 2, 16, 3 }, Verdict::impossibleWavFormat },
        { "16-bit integer in blocks of 8", { formatPcm, 2, 16, 8 }, Verdict::impossibleWavFormat },
        { "32-bit float in blocks of 4", { formatFloat, 2, 32, 4 }, Verdict::impossibleWavFormat },
        { "extensible 24-bit integer in blocks of 8", { formatExtensible, 2, 24, 8, formatPcm }, Verdict::impossibleWavFormat },
    };

    juce::WavAudioFormat wav;
    constexpr int dataBytes = 44100 * 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = makeWav (c.fields, dataBytes);
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);

        // The stream is the reader's own: the check leaves it where it found it.
        reader->input->setPosition (100);

        EXPECT_EQ (SongAudioLimits::check (*reader), c.expected);
        EXPECT_EQ (SongAudioLimits::findLengthInSeconds (*reader).has_value(), c.expected == Verdict::accepted);
        EXPECT_EQ (reader->input->getPosition(), 100);
    }
}
} // namespace
