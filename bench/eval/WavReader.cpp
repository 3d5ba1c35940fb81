/*
 * Loads a whole WAV file into memory, walks its chunks to find the format and the sample data,
 * then converts the interleaved samples to one float vector per channel. Decoding waits until the
 * walk is over, so the two chunks may come in either order. Each fault ends the read with an
 * exception that starts with the path.
 */
#include "WavReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace lirado::eval
{
namespace
{
// The top byte is cast before its shift because it would otherwise be promoted to a signed int,
// where a value of 0x80 or more shifted by 24 reaches the sign bit.
std::uint32_t readU32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint16_t readU16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
} // namespace

WavAudio readWav (const std::string& path)
{
    // Opened at the end so that tellg gives the file size; the seek below goes back to the start.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        throw std::runtime_error (path + ": cannot open");
    const auto fileSize = in.tellg();
    if (fileSize < 0)
        throw std::runtime_error (path + ": cannot read");
    std::vector<unsigned char> bytes ((std::size_t) fileSize);
    in.seekg (0);
    if (! in.read (reinterpret_cast<char*> (bytes.data()), (std::streamsize) bytes.size()))
        throw std::runtime_error (path + ": cannot read");
    const auto fail = [&path] (const char* what) { return std::runtime_error (path + ": " + what); };

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw fail ("not a RIFF/WAVE file");

    std::uint16_t format = 0, numChannels = 0, bitsPerSample = 0;
    std::uint32_t sampleRate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;

    std::size_t pos = 12;
    // Each chunk has an 8-byte header, a four-character name and a size, so fewer than 8 remaining
    // bytes end the walk.
    while (pos + 8 <= bytes.size())
    {
        const unsigned char* header = bytes.data() + pos;
        const std::size_t size = readU32 (header + 4);
        const std::size_t body = pos + 8;
        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            if (size < 16 || body + size > bytes.size())
                throw fail ("truncated format chunk");
            format = readU16 (bytes.data() + body);
            numChannels = readU16 (bytes.data() + body + 2);
            sampleRate = readU32 (bytes.data() + body + 4);
            bitsPerSample = readU16 (bytes.data() + body + 14);
            if (format == formatExtensible)
            {
                if (size < 26)
                    throw fail ("truncated extensible format chunk");
                // In the extensible header the real format code is the first two bytes of the
                // sub-format field, at offset 24, which is why at least 26 bytes are required.
                format = readU16 (bytes.data() + body + 24);
            }
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            data = bytes.data() + body;
            // Writers that stream may leave the size too large: read what is there.
            dataBytes = std::min (size, bytes.size() - body);
        }
        // Chunks are padded to an even length and the size leaves the pad byte out: a chunk at 12
        // with size 5 has its body at 20, and the next chunk starts at 26.
        pos = body + size + (size & 1);
    }

    if (data == nullptr || numChannels == 0 || sampleRate == 0)
        throw fail ("missing format or data chunk");
    const bool isFloat = format == formatFloat && bitsPerSample == 32;
    const bool isInt = format == formatPcm && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
    if (! isFloat && ! isInt)
        throw fail ("unsupported sample format");

    const std::size_t bytesPerSample = bitsPerSample / 8;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames. The
    // checks above keep the divisor above zero.
    const std::size_t frames = dataBytes / (bytesPerSample * numChannels);
    WavAudio audio;
    audio.sampleRate = (int) sampleRate;
    audio.channels.assign (numChannels, std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            const unsigned char* p = data + (i * numChannels + c) * bytesPerSample;
            // Float samples are copied as stored, without scaling or clipping. For 24 bits the
            // three bytes fill the top of a 32-bit word, and the shift back by 8 carries the sign
            // down: bytes 00 00 80 become -8388608, which gives -1.0.
            float value = 0.0f;
            if (isFloat)
                std::memcpy (&value, p, sizeof (float));
            else if (bitsPerSample == 16)
                value = (float) (std::int16_t) readU16 (p) / 32768.0f;
            else if (bitsPerSample == 24)
                value = (float) ((std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 24) >> 8) / 8388608.0f;
            else
                value = (float) ((double) (std::int32_t) readU32 (p) / 2147483648.0);
            audio.channels[c][i] = value;
        }
    }
    return audio;
}
} // namespace lirado::eval
