#pragma once

// WAV files whose tags are in a RIFF INFO chunk (INAM, IART, IPRD), with values of odd and even
// lengths (an odd one is followed by a pad byte), some also with an ID3v2 chunk, written byte by byte
// so that no library's writer decides their layout.
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lirado::test
{
/** Title, artist and album; an empty one is not written. */
struct WavTagValues
{
    std::string title, artist, album;
};

/** One file: what its INFO chunk and its ID3v2 chunk hold, and what the program reads from it. */
struct TaggedWav
{
    const char* name;
    WavTagValues info;
    bool infoValuesEndWithNul; ///< as most writers end them; without it every odd-length value is odd in size
    bool infoBeforeData;
    WavTagValues id3v2;        ///< no ID3v2 chunk when all three are empty
    WavTagValues expected;
};

/** The cases: every value of the INFO chunk even in size, every one odd, odd ones without their
    terminating NUL, the chunk before the sound, and ID3v2 chunks holding all three or the title only. */
inline std::vector<TaggedWav> taggedWavCases()
{
    return {
        { "Info even.wav", { "Night Walks", "The Owls!", "Late Hour" }, true, false, {}, { "Night Walks", "The Owls!", "Late Hour" } },
        { "Info odd.wav", { "Night Walk", "The Owls", "Late Hours" }, true, false, {}, { "Night Walk", "The Owls", "Late Hours" } },
        { "Info odd without nul.wav", { "Rain Song", "Quiet Men", "Grey Skies" }, false, false, {}, { "Rain Song", "Quiet Men", "Grey Skies" } },
        { "Info before data.wav", { "Early Bird", "Dawn Choir", "Morning" }, true, true, {}, { "Early Bird", "Dawn Choir", "Morning" } },
        { "Info and ID3v2.wav", { "Info Title", "Info Artist", "Info Album" }, true, false, { "Tag Title", "Tag Artist", "Tag Album" },
          { "Tag Title", "Tag Artist", "Tag Album" } },
        { "ID3v2 title only.wav", { "Info Name", "Solo Voice", "Odd Album" }, true, false, { "Tag Name", "", "" },
          { "Tag Name", "Solo Voice", "Odd Album" } },
    };
}

namespace detail
{
inline void appendLittleEndian (std::vector<char>& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}

inline void appendText (std::vector<char>& out, const char* text) { out.insert (out.end(), text, text + std::strlen (text)); }

/** A chunk: its id, its size and its bytes, then a pad byte when the size is odd. */
inline void appendChunk (std::vector<char>& out, const char* id, const std::vector<char>& body)
{
    appendText (out, id);
    appendLittleEndian (out, (juce::uint32) body.size(), 4);
    out.insert (out.end(), body.begin(), body.end());

    if (body.size() % 2 != 0)
        out.push_back (0);
}

inline std::vector<char> makeInfoList (const WavTagValues& values, bool endWithNul)
{
    std::vector<char> list;
    appendText (list, "INFO");

    for (const auto& [id, value] : { std::pair<const char*, const std::string&> { "INAM", values.title },
                                     std::pair<const char*, const std::string&> { "IART", values.artist },
                                     std::pair<const char*, const std::string&> { "IPRD", values.album } })
    {
        if (value.empty())
            continue;

        std::vector<char> text (value.begin(), value.end());
        if (endWithNul)
            text.push_back (0);
        appendChunk (list, id, text);
    }

    return list;
}

/** An ID3v2.3 tag with a text frame (ISO-8859-1) per value. */
inline std::vector<char> makeId3v2 (const WavTagValues& values)
{
    std::vector<char> frames;

    for (const auto& [id, value] : { std::pair<const char*, const std::string&> { "TIT2", values.title },
                                     std::pair<const char*, const std::string&> { "TPE1", values.artist },
                                     std::pair<const char*, const std::string&> { "TALB", values.album } })
    {
        if (value.empty())
            continue;

        appendText (frames, id);
        const auto size = (juce::uint32) value.size() + 1;
        for (int shift = 24; shift >= 0; shift -= 8)
            frames.push_back ((char) ((size >> shift) & 0xff));
        frames.push_back (0);
        frames.push_back (0);
        frames.push_back (0); // ISO-8859-1
        frames.insert (frames.end(), value.begin(), value.end());
    }

    std::vector<char> tag;
    appendText (tag, "ID3");
    tag.push_back (3);
    tag.push_back (0);
    tag.push_back (0);
    const auto size = (juce::uint32) frames.size();
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back ((char) ((size >> shift) & 0x7f));
    tag.insert (tag.end(), frames.begin(), frames.end());
    return tag;
}
} // namespace detail

/** Writes `c` into `folder` under its name: `seconds` of 16-bit stereo at 44.1 kHz (a 220 Hz tone with
    a click every half second), its INFO chunk before or after the sound, and its ID3v2 chunk ("id3 ")
    last. */
inline bool writeTaggedWav (const juce::File& folder, const TaggedWav& c, double seconds = 3.0)
{
    constexpr int rate = 44100, channels = 2;
    std::vector<char> format;
    detail::appendLittleEndian (format, 1, 2);
    detail::appendLittleEndian (format, channels, 2);
    detail::appendLittleEndian (format, rate, 4);
    detail::appendLittleEndian (format, rate * channels * 2, 4);
    detail::appendLittleEndian (format, channels * 2, 2);
    detail::appendLittleEndian (format, 16, 2);

    std::vector<char> sound;
    const auto frames = (int) (rate * seconds);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = (double) i / rate;
        const auto value = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + (std::fmod (t, 0.5) < 0.01 ? 0.5 : 0.0);
        const auto sample = (juce::uint32) (juce::uint16) (juce::int16) std::lround (value * 32767.0);
        for (int channel = 0; channel < channels; ++channel)
            detail::appendLittleEndian (sound, sample, 2);
    }

    std::vector<char> body;
    detail::appendText (body, "WAVE");
    detail::appendChunk (body, "fmt ", format);

    if (c.infoBeforeData)
        detail::appendChunk (body, "LIST", detail::makeInfoList (c.info, c.infoValuesEndWithNul));

    detail::appendChunk (body, "data", sound);

    if (! c.infoBeforeData)
        detail::appendChunk (body, "LIST", detail::makeInfoList (c.info, c.infoValuesEndWithNul));

    if (! c.id3v2.title.empty() || ! c.id3v2.artist.empty() || ! c.id3v2.album.empty())
        detail::appendChunk (body, "id3 ", detail::makeId3v2 (c.id3v2));

    std::vector<char> file;
    detail::appendChunk (file, "RIFF", body);
    return folder.getChildFile (c.name).replaceWithData (file.data(), file.size());
}
} // namespace lirado::test
