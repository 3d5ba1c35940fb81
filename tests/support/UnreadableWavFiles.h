#pragma once

// Files named ".wav" that hold no sound the program can read: a header without the sound it announces,
// random bytes, and a data chunk before the format chunk. The program and the tools refuse each with
// the path and the same reason, before any analysis.
#include <juce_core/juce_core.h>

#include <cmath>
#include <utility>
#include <vector>

namespace lirado::test
{
namespace detail
{
inline void appendLittleEndianField (juce::MemoryBlock& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (char) ((value >> (8 * i)) & 0xff);
        out.append (&byte, 1);
    }
}

/** The 16 bytes of a format chunk's body: integer samples, 16 bits, stereo, 44.1 kHz. */
inline void appendFormatBody (juce::MemoryBlock& out)
{
    appendLittleEndianField (out, 1, 2);
    appendLittleEndianField (out, 2, 2);
    appendLittleEndianField (out, 44100, 4);
    appendLittleEndianField (out, 44100 * 4, 4);
    appendLittleEndianField (out, 4, 2);
    appendLittleEndianField (out, 16, 2);
}
} // namespace detail

/** The reason the program gives for each of these files. */
inline const char* const unreadableWavReasonKey = "errorFileNotDecodable";

/** Writes into `folder` "header only.wav" (the 44-byte header of 8 s of 16-bit stereo, and nothing
    after it), "header only, data size 0.wav" (the same stating no data), "random.wav" (100 KB of random
    bytes) and "data before format.wav" (a data chunk of 2 s of a tone, then the format chunk); the
    files, or none when one could not be written. */
inline std::vector<juce::File> writeUnreadableWavs (const juce::File& folder)
{
    const auto header = [] (juce::uint32 dataBytes)
    {
        juce::MemoryBlock bytes;
        bytes.append ("RIFF", 4);
        detail::appendLittleEndianField (bytes, 36 + dataBytes, 4);
        bytes.append ("WAVEfmt ", 8);
        detail::appendLittleEndianField (bytes, 16, 4);
        detail::appendFormatBody (bytes);
        bytes.append ("data", 4);
        detail::appendLittleEndianField (bytes, dataBytes, 4);
        return bytes;
    };

    juce::MemoryBlock random;
    juce::Random generator (1451);
    for (int i = 0; i < 100 * 1024; ++i)
    {
        const auto byte = (char) generator.nextInt (256);
        random.append (&byte, 1);
    }

    juce::MemoryBlock dataFirst;
    {
        constexpr juce::uint32 frames = 2 * 44100;
        dataFirst.append ("RIFF", 4);
        detail::appendLittleEndianField (dataFirst, 4 + 8 + frames * 4 + 8 + 16, 4);
        dataFirst.append ("WAVEdata", 8);
        detail::appendLittleEndianField (dataFirst, frames * 4, 4);
        for (juce::uint32 i = 0; i < frames; ++i)
        {
            const auto sample = (juce::uint32) (juce::uint16) (juce::int16) (8000.0 * std::sin (0.05 * i));
            detail::appendLittleEndianField (dataFirst, sample, 2);
            detail::appendLittleEndianField (dataFirst, sample, 2);
        }
        dataFirst.append ("fmt ", 4);
        detail::appendLittleEndianField (dataFirst, 16, 4);
        detail::appendFormatBody (dataFirst);
    }

    const std::pair<const char*, juce::MemoryBlock> contents[] = {
        { "header only.wav", header (8 * 44100 * 4) },
        { "header only, data size 0.wav", header (0) },
        { "random.wav", random },
        { "data before format.wav", dataFirst },
    };

    std::vector<juce::File> files;
    for (const auto& [name, bytes] : contents)
    {
        const auto file = folder.getChildFile (name);
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return {};
        files.push_back (file);
    }

    return files;
}
} // namespace lirado::test
