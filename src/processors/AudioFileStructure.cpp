#include "processors/AudioFileStructure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace velmora::Lirado::AudioFileStructure
{
namespace
{
/** Puts the stream's position back when it goes. */
struct PositionKeeper
{
    explicit PositionKeeper (juce::InputStream& s) : stream (s), position (s.getPosition()) {}
    ~PositionKeeper() { stream.setPosition (position); }

    juce::InputStream& stream;
    juce::int64 position;
};

/** Random access to the stream's bytes through one cached window. */
class Bytes
{
public:
    explicit Bytes (juce::InputStream& s) : stream (s), size (juce::jmax ((juce::int64) 0, s.getTotalLength())) {}

    juce::int64 getSize() const noexcept { return size; }

    /** Copies `count` bytes at `position` into `destination`; false past the end. */
    bool read (juce::int64 position, void* destination, size_t count)
    {
        if (position < 0 || (juce::int64) count > size - position)
            return false;

        auto* out = static_cast<juce::uint8*> (destination);

        while (count > 0)
        {
            if (! (position >= windowStart && position < windowStart + (juce::int64) window.size()) && ! fill (position))
                return false;

            const auto offset = (size_t) (position - windowStart);
            const auto n = juce::jmin (count, window.size() - offset);
            std::memcpy (out, window.data() + offset, n);
            out += n;
            position += (juce::int64) n;
            count -= n;
        }

        return true;
    }

    /** The byte at `position`, or -1 past the end. */
    int at (juce::int64 position)
    {
        juce::uint8 byte = 0;
        return read (position, &byte, 1) ? byte : -1;
    }

private:
    bool fill (juce::int64 position)
    {
        const auto count = (size_t) juce::jmin ((juce::int64) windowSize, size - position);
        window.resize (count);

        if (! stream.setPosition (position) || stream.read (window.data(), (int) count) != (int) count)
        {
            window.clear();
            return false;
        }

        windowStart = position;
        return true;
    }

    static constexpr size_t windowSize = 65536;
    juce::InputStream& stream;
    juce::int64 size;
    std::vector<juce::uint8> window;
    juce::int64 windowStart = 0;
};

juce::uint32 readLittleEndian32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }

juce::uint64 readLittleEndian64 (const juce::uint8* p)
{
    return (juce::uint64) readLittleEndian32 (p) | ((juce::uint64) readLittleEndian32 (p + 4) << 32);
}

bool hasName (const juce::uint8* p, const char* name) { return std::memcmp (p, name, 4) == 0; }

/** The size of an ID3v2 tag at the start of the file (0 when none). */
juce::int64 skipId3v2 (Bytes& bytes)
{
    juce::uint8 header[10];

    if (! bytes.read (0, header, sizeof (header)) || std::memcmp (header, "ID3", 3) != 0)
        return 0;

    for (int i = 6; i < 10; ++i)
        if ((header[i] & 0x80) != 0)
            return 0;

    const auto size = ((juce::int64) header[6] << 21) | ((juce::int64) header[7] << 14) | ((juce::int64) header[8] << 7) | header[9];
    return 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
}

//==============================================================================
// FLAC
struct StreamInfo
{
    int maximumBlockSize = 0;
    int numChannels = 0;
    juce::int64 audioStart = 0;
};

bool readStreamInfo (Bytes& bytes, StreamInfo& info)
{
    auto position = skipId3v2 (bytes);
    juce::uint8 marker[4];

    if (! bytes.read (position, marker, 4) || ! hasName (marker, "fLaC"))
        return false;

    position += 4;
    bool first = true;

    for (;;)
    {
        juce::uint8 header[4];

        if (! bytes.read (position, header, 4))
            return false;

        const auto isLast = (header[0] & 0x80) != 0;
        const auto type = header[0] & 0x7f;
        const auto length = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];

        if (first)
        {
            juce::uint8 streamInfo[34];

            if (type != 0 || length < 34 || ! bytes.read (position + 4, streamInfo, sizeof (streamInfo)))
                return false;

            info.maximumBlockSize = (streamInfo[2] << 8) | streamInfo[3];
            info.numChannels = ((streamInfo[12] >> 1) & 0x07) + 1;
            first = false;
        }

        position += 4 + length;

        if (isLast)
            break;
    }

    info.audioStart = position;
    return info.maximumBlockSize >= 16 && position <= bytes.getSize();
}

juce::uint8 crc8 (const juce::uint8* data, size_t count)
{
    juce::uint8 crc = 0;

    for (size_t i = 0; i < count; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

juce::uint16 crc16Step (juce::uint16 crc, juce::uint8 byte)
{
    crc ^= (juce::uint16) (byte << 8);

    for (int bit = 0; bit < 8; ++bit)
        crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);

    return crc;
}

/** A frame header at `offset` of `data` (of `size` bytes): its first sample and its sample count. */
struct FrameHeader
{
    juce::int64 firstSample = 0;
    juce::int64 numSamples = 0;
};

bool parseFlacFrameHeader (const juce::uint8* data, size_t size, const StreamInfo& info, FrameHeader& frame)
{
    if (size < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8)
        return false;

    const auto variable = (data[1] & 0x01) != 0;
    const auto blockSizeCode = data[2] >> 4;
    const auto rateCode = data[2] & 0x0f;
    const auto channelCode = data[3] >> 4;
    const auto sizeCode = (data[3] >> 1) & 0x07;

    if (blockSizeCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (data[3] & 0x01) != 0)
        return false;

    if ((channelCode < 8 ? channelCode + 1 : 2) != info.numChannels)
        return false;

    // The frame or sample number, coded as in UTF-8 (up to 7 bytes).
    size_t position = 4;
    const auto lead = data[position++];
    int extra = 0;
    juce::uint64 number = 0;

    if ((lead & 0x80) == 0) { number = lead; }
    else if ((lead & 0xe0) == 0xc0) { number = lead & 0x1f; extra = 1; }
    else if ((lead & 0xf0) == 0xe0) { number = lead & 0x0f; extra = 2; }
    else if ((lead & 0xf8) == 0xf0) { number = lead & 0x07; extra = 3; }
    else if ((lead & 0xfc) == 0xf8) { number = lead & 0x03; extra = 4; }
    else if ((lead & 0xfe) == 0xfc) { number = lead & 0x01; extra = 5; }
    else if (lead == 0xfe) { number = 0; extra = 6; }
    else return false;

    for (int i = 0; i < extra; ++i)
    {
        if (position >= size || (data[position] & 0xc0) != 0x80)
            return false;

        number = (number << 6) | (data[position++] & 0x3f);
    }

    juce::int64 blockSize = 0;

    if (blockSizeCode == 1)
        blockSize = 192;
    else if (blockSizeCode <= 5)
        blockSize = 576 << (blockSizeCode - 2);
    else if (blockSizeCode == 6)
    {
        if (position >= size)
            return false;
        blockSize = data[position++] + 1;
    }
    else if (blockSizeCode == 7)
    {
        if (position + 1 >= size)
            return false;
        blockSize = ((data[position] << 8) | data[position + 1]) + 1;
        position += 2;
    }
    else
        blockSize = 256 << (blockSizeCode - 8);

    if (rateCode == 12)
        position += 1;
    else if (rateCode == 13 || rateCode == 14)
        position += 2;

    if (position >= size || crc8 (data, position) != data[position])
        return false;

    if (! variable && number > (juce::uint64) std::numeric_limits<juce::int32>::max())
        return false;

    frame.firstSample = variable ? (juce::int64) number : (juce::int64) number * info.maximumBlockSize;
    frame.numSamples = blockSize;
    return true;
}

/** True when the bytes from `position` to the end of the file are whole chunks, each named by four
    printable characters: after a data chunk stating no bytes, the file's other chunks rather than sound. */
bool isEmptyDataChunk (Bytes& bytes, juce::int64 position)
{
    while (position + 8 <= bytes.getSize())
    {
        juce::uint8 chunk[8];

        if (! bytes.read (position, chunk, sizeof (chunk)))
            return false;

        for (int i = 0; i < 4; ++i)
            if (chunk[i] < 0x20 || chunk[i] > 0x7e)
                return false;

        const auto size = (juce::int64) readLittleEndian32 (chunk + 4);
        position += 8 + size + (size & 1);
    }

    // The last chunk may lack its pad byte.
    return position == bytes.getSize() || position == bytes.getSize() + 1;
}
} // namespace

//==============================================================================
juce::int64 findWavDataBytes (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);
    juce::uint8 header[12];

    if (! bytes.read (0, header, sizeof (header)) || ! hasName (header + 8, "WAVE"))
        return -1;

    const auto isRf64 = hasName (header, "RF64");

    if (! isRf64 && ! hasName (header, "RIFF"))
        return -1;

    juce::int64 position = 12;
    juce::uint64 rf64DataSize = 0;
    bool hasFormat = false;

    while (position + 8 <= bytes.getSize())
    {
        juce::uint8 chunk[8];

        if (! bytes.read (position, chunk, sizeof (chunk)))
            return false;

        const auto size = (juce::int64) readLittleEndian32 (chunk + 4);
        const auto body = position + 8;
        const auto fitsInFile = size <= bytes.getSize() - body;

        if (hasName (chunk, "ds64") && isRf64)
        {
            juce::uint8 sizes[16];

            if (size < 28 || ! fitsInFile || ! bytes.read (body, sizes, sizeof (sizes)))
                return -1;

            rf64DataSize = readLittleEndian64 (sizes + 8);
        }
        else if (hasName (chunk, "fmt "))
        {
            if (size < 16 || ! fitsInFile)
                return -1;

            hasFormat = true;
        }
        else if (hasName (chunk, "data"))
        {
            // The data may be cut off at the end of the file; the length is limited to it later.
            const auto dataSize = (isRf64 && size == 0xffffffff) ? rf64DataSize : (juce::uint64) size;

            if (! hasFormat || body >= bytes.getSize())
                return -1;

            // A size of 0 with sound after it is what a writer that could not go back to its header
            // (one writing to a pipe) leaves: the sound runs to the end of the file.
            if (dataSize == 0)
                return isEmptyDataChunk (bytes, body) ? -1 : bytes.getSize() - body;

            return (juce::int64) juce::jmin (dataSize, (juce::uint64) (bytes.getSize() - body));
        }
        else if (! fitsInFile)
        {
            return -1;
        }

        position = body + size + (size & 1);
    }

    return -1;
}

std::optional<WavSampleFormat> readWavSampleFormat (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    const auto fileSize = file.getTotalLength();
    const auto readAt = [&file, fileSize] (juce::int64 position, juce::uint8* destination, int count)
    { return position >= 0 && count <= fileSize - position && file.setPosition (position) && file.read (destination, count) == count; };
    const auto readLittleEndian16 = [] (const juce::uint8* p) { return (int) p[0] | ((int) p[1] << 8); };

    juce::uint8 header[12];

    if (! readAt (0, header, sizeof (header)) || ! hasName (header + 8, "WAVE") || ! (hasName (header, "RIFF") || hasName (header, "RF64")))
        return std::nullopt;

    for (juce::int64 position = 12; position + 8 <= fileSize;)
    {
        juce::uint8 chunk[8];

        if (! readAt (position, chunk, sizeof (chunk)))
            return std::nullopt;

        const auto size = (juce::int64) readLittleEndian32 (chunk + 4);
        const auto body = position + 8;

        if (hasName (chunk, "fmt "))
        {
            // The extensible format's sub-format begins 24 bytes into the chunk.
            juce::uint8 fields[40] {};

            if (size < 16 || size > fileSize - body || ! readAt (body, fields, (int) juce::jmin (size, (juce::int64) sizeof (fields))))
                return std::nullopt;

            const auto formatTag = readLittleEndian16 (fields);
            WavSampleFormat format;
            format.numChannels = readLittleEndian16 (fields + 2);
            format.bytesPerFrame = readLittleEndian16 (fields + 12);
            format.bitsPerSample = readLittleEndian16 (fields + 14);
            format.isFloat = formatTag == 3 || (formatTag == 0xfffe && size >= 26 && readLittleEndian16 (fields + 24) == 3);
            format.formatTag = formatTag != 0xfffe ? formatTag : size >= 26 ? readLittleEndian16 (fields + 24) : -1;
            return format;
        }

        position = body + size + (size & 1);
    }

    return std::nullopt;
}

juce::int64 findFlacLengthInSamples (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);
    StreamInfo info;

    if (! readStreamInfo (bytes, info))
        return -1;

    constexpr juce::int64 tailSize = 1024 * 1024;
    const auto start = juce::jmax (info.audioStart, bytes.getSize() - tailSize);
    std::vector<juce::uint8> tail ((size_t) (bytes.getSize() - start));

    if (tail.empty() || ! bytes.read (start, tail.data(), tail.size()))
        return -1;

    struct Candidate
    {
        size_t offset;
        FrameHeader frame;
    };

    std::vector<Candidate> candidates;

    for (size_t i = 0; i + 1 < tail.size(); ++i)
    {
        FrameHeader frame;

        if (tail[i] == 0xff && (tail[i + 1] & 0xfe) == 0xf8 && parseFlacFrameHeader (tail.data() + i, juce::jmin ((size_t) 16, tail.size() - i), info, frame))
            candidates.push_back ({ i, frame });
    }

    if (candidates.empty())
        return -1;

    // A frame is intact when its checksum closes at the start of a later header or at the end of the
    // file (or of an ID3v1 tag's 128 bytes before it). The last few candidates are tried, latest first.
    std::vector<size_t> ends;
    for (const auto& candidate : candidates)
        ends.push_back (candidate.offset);
    ends.push_back (tail.size());
    if (tail.size() >= 128 && std::memcmp (tail.data() + tail.size() - 128, "TAG", 3) == 0)
        ends.push_back (tail.size() - 128);
    for (const auto* found = tail.data(); (found = static_cast<const juce::uint8*> (std::memchr (found, 'A', (size_t) (tail.data() + tail.size() - found)))) != nullptr; ++found)
        if (tail.data() + tail.size() - found >= 8 && std::memcmp (found, "APETAGEX", 8) == 0)
            ends.push_back ((size_t) (found - tail.data()));
    std::sort (ends.begin(), ends.end());

    constexpr int maximumTries = 64;
    int tries = 0;

    for (auto it = candidates.rbegin(); it != candidates.rend() && tries < maximumTries; ++it, ++tries)
    {
        juce::uint16 crc = 0;
        auto nextEnd = std::upper_bound (ends.begin(), ends.end(), it->offset);

        for (size_t i = it->offset; i < tail.size() && nextEnd != ends.end(); ++i)
        {
            crc = crc16Step (crc, tail[i]);

            if (i + 1 == *nextEnd)
            {
                if (crc == 0 && i + 1 - it->offset > 8)
                    return it->frame.firstSample + it->frame.numSamples;

                ++nextEnd;
            }
        }
    }

    return -1;
}

namespace
{
/** One MPEG audio frame's header, as far as the frame count and the sample rate need it. */
struct MpegFrame
{
    int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;   // 3 layer I, 2 layer II, 1 layer III
    int rateIndex = 0;
    int length = 0;
    int samples = 0;
    int sampleRate = 0;
};

constexpr int bitRates[2][3][15] = {
    // MPEG-1: layer III, II, I
    { { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
      { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 } },
    // MPEG-2 and 2.5: layer III, II, I
    { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 } },
};
constexpr int sampleRates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

/** Reads the four header bytes `h` into `frame`; false when they are no valid frame header. */
bool parseMpegHeader (const juce::uint8* h, MpegFrame& frame)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return false;

    frame.version = (h[1] >> 3) & 0x03;
    frame.layer = (h[1] >> 1) & 0x03;
    const auto bitRateIndex = h[2] >> 4;
    frame.rateIndex = (h[2] >> 2) & 0x03;
    const auto padding = (h[2] >> 1) & 0x01;

    if (frame.version == 1 || frame.layer == 0 || bitRateIndex == 0 || bitRateIndex == 15 || frame.rateIndex == 3)
        return false;

    const auto isMpeg1 = frame.version == 3;
    const auto bitRate = bitRates[isMpeg1 ? 0 : 1][frame.layer - 1] [bitRateIndex] * 1000;
    const auto rate = sampleRates[frame.version][frame.rateIndex];

    if (frame.layer == 3)
    {
        frame.length = (12 * bitRate / rate + padding) * 4;
        frame.samples = 384;
    }
    else if (frame.layer == 2 || isMpeg1)
    {
        frame.length = 144 * bitRate / rate + padding;
        frame.samples = 1152;
    }
    else
    {
        frame.length = 72 * bitRate / rate + padding;
        frame.samples = 576;
    }

    frame.sampleRate = rate;
    return frame.length >= 4;
}

bool isSameMpegKind (const MpegFrame& a, const MpegFrame& b)
{
    return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex;
}

/** True where the MPEG audio of `bytes` may stop: the end of the file, or a tag appended to it. */
bool isEndOfMpegAudio (Bytes& bytes, juce::int64 end)
{
    juce::uint8 tag[11];
    return end == bytes.getSize() || (bytes.read (end, tag, 3) && (std::memcmp (tag, "TAG", 3) == 0 || std::memcmp (tag, "ID3", 3) == 0))
           || (bytes.read (end, tag, 8) && std::memcmp (tag, "APETAGEX", 8) == 0)
           || (bytes.read (end, tag, 11) && std::memcmp (tag, "LYRICSBEGIN", 11) == 0);
}
} // namespace

juce::int64 countMpegAudioSamples (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);

    auto position = skipId3v2 (bytes);
    const auto size = bytes.getSize();
    MpegFrame first, frame, next;
    bool haveFirst = false;
    juce::int64 numSamples = 0;

    // Where the framework's reader looks for a VBR tag in a layer III frame: after the side
    // information, whose size depends on the version (MPEG-1 or not) and on mono or not.
    const auto carriesVbrTag = [&bytes] (juce::int64 framePosition, const juce::uint8* h)
    {
        if (((h[1] >> 1) & 0x03) != 1)
            return false;

        const auto isMpeg1 = ((h[1] >> 3) & 0x01) != 0;
        const auto isMono = ((h[3] >> 6) & 0x03) == 3;
        const auto offset = isMpeg1 ? (isMono ? 21 : 36) : (isMono ? 13 : 21);
        juce::uint8 tag[4];
        return bytes.read (framePosition + offset, tag, 4) && (std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0);
    };

    while (position + 4 <= size)
    {
        juce::uint8 header[4];

        if (! bytes.read (position, header, 4))
            break;

        const auto isFrame = parseMpegHeader (header, frame) && (! haveFirst || isSameMpegKind (frame, first)) && position + frame.length <= size;

        // Two bytes that look like a frame's start turn up by chance in any file (in the codebooks
        // of an Ogg file whose first pages are damaged, say, which the framework then hands to its
        // MP3 reader). A frame counts only when the next frame of its kind, or the end of the audio,
        // follows it exactly.
        const auto end = position + frame.length;
        juce::uint8 following[4];
        const auto isConfirmed = isFrame
                                 && ((bytes.read (end, following, 4) && parseMpegHeader (following, next) && isSameMpegKind (next, frame))
                                     || isEndOfMpegAudio (bytes, end));

        if (! isConfirmed)
        {
            ++position; // lost: look for the next frame
            continue;
        }

        if (! haveFirst)
        {
            first = frame;
            haveFirst = true;

            // The framework's reader passes over a first frame that carries a "Xing" or "Info" tag
            // where it looks for one, and counts nothing of it. A tag frame without either (as some
            // encoders leave it) is decoded, to silence, and counts like any other.
            if (carriesVbrTag (position, header))
            {
                position += frame.length;
                continue;
            }
        }

        numSamples += frame.samples;
        position += frame.length;
    }

    return numSamples;
}

std::vector<int> findMpegAudioSampleRates (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);

    // A stretch of frames shorter than this is no stream: a few chance headers in damaged bytes
    // must not pass for audio of another rate.
    constexpr int framesOfAStream = 8;

    auto position = skipId3v2 (bytes);
    const auto size = bytes.getSize();
    std::vector<int> rates;
    MpegFrame frame, next;
    int runRate = 0, runLength = 0;

    while (position + 4 <= size)
    {
        juce::uint8 header[4], following[4];

        // Confirmed as in countMpegAudioSamples, but frames of every kind are followed.
        const auto isConfirmed = bytes.read (position, header, 4) && parseMpegHeader (header, frame) && position + frame.length <= size
                                 && ((bytes.read (position + frame.length, following, 4) && parseMpegHeader (following, next)
                                      && isSameMpegKind (next, frame))
                                     || isEndOfMpegAudio (bytes, position + frame.length));

        if (! isConfirmed)
        {
            ++position;
            continue;
        }

        runLength = frame.sampleRate == runRate ? runLength + 1 : 1;
        runRate = frame.sampleRate;

        if (runLength == framesOfAStream && (rates.empty() || rates.back() != runRate))
            rates.push_back (runRate);

        position += frame.length;
    }

    return rates;
}

namespace
{
/** Calls `visit` with the header fields and the whole bytes of every page of an Ogg file whose
    checksum is intact, in the file's order; bytes that are no intact page are passed over. False
    when there is none. */
template <typename Visit>
bool forEachIntactOggPage (Bytes& bytes, Visit&& visit)
{
    static const auto crcTable = []
    {
        std::array<juce::uint32, 256> table {};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            table[i] = r;
        }
        return table;
    }();

    juce::int64 position = 0;
    bool anyPage = false;
    std::vector<juce::uint8> page;

    while (position + 27 <= bytes.getSize())
    {
        juce::uint8 header[27];

        if (! bytes.read (position, header, sizeof (header)))
            break;

        if (! hasName (header, "OggS") || header[4] != 0)
        {
            ++position;
            continue;
        }

        const auto numSegments = header[26];
        juce::uint8 lacing[255];

        if (! bytes.read (position + 27, lacing, numSegments))
            break;

        juce::int64 bodySize = 0;
        int packetsEnding = 0;

        for (int i = 0; i < numSegments; ++i)
        {
            bodySize += lacing[i];
            if (lacing[i] < 255)
                ++packetsEnding;
        }

        const auto pageSize = 27 + numSegments + bodySize;
        page.resize ((size_t) pageSize);

        if (! bytes.read (position, page.data(), page.size()))
        {
            ++position;
            continue;
        }

        const auto storedCrc = readLittleEndian32 (page.data() + 22);
        std::memset (page.data() + 22, 0, 4);
        juce::uint32 crc = 0;

        for (auto byte : page)
            crc = (crc << 8) ^ crcTable[((crc >> 24) ^ byte) & 0xff];

        if (crc != storedCrc)
        {
            ++position;
            continue;
        }

        anyPage = true;
        visit (header, packetsEnding, page.data() + 27 + numSegments, bodySize);
        position += pageSize;
    }

    return anyPage;
}
} // namespace

juce::int64 findOggVorbisLengthBound (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);

    constexpr juce::int64 framesPerPacket = 4096;

    struct Stream
    {
        bool started = false;
        juce::int64 earliestStart = 0;
        juce::int64 bound = 0;
    };

    std::map<juce::uint32, Stream> streams;

    const auto anyPage = forEachIntactOggPage (bytes, [&streams] (const juce::uint8* header, int packetsEnding, const juce::uint8*, juce::int64)
    {
        const auto granule = (juce::int64) readLittleEndian64 (header + 6);
        auto& stream = streams[readLittleEndian32 (header + 14)];

        // Header pages have granule 0, pages on which no packet ends have -1.
        if (granule > 0)
        {
            if (! stream.started)
            {
                stream.started = true;
                stream.bound = granule;
                stream.earliestStart = juce::jmax ((juce::int64) 0, granule - packetsEnding * framesPerPacket);
            }
            else
            {
                stream.bound = juce::jmin (juce::jmax (stream.bound, granule), stream.bound + packetsEnding * framesPerPacket);
            }
        }
    });

    if (! anyPage)
        return -1;

    juce::int64 total = 0;

    for (const auto& [serial, stream] : streams)
        if (stream.started)
            total += stream.bound - stream.earliestStart;

    return total;
}

std::vector<OggVorbisStreamFormat> readOggVorbisStreamFormats (juce::InputStream& file)
{
    const PositionKeeper keeper (file);
    Bytes bytes (file);
    std::vector<OggVorbisStreamFormat> formats;

    forEachIntactOggPage (bytes, [&formats] (const juce::uint8* header, int, const juce::uint8* body, juce::int64 bodySize)
    {
        // A stream's first page holds its identification header alone: packet type 1, "vorbis", the
        // version, the channel count and the sample rate.
        constexpr juce::uint8 beginsStream = 0x02;

        if ((header[5] & beginsStream) == 0 || bodySize < 16 || body[0] != 1 || std::memcmp (body + 1, "vorbis", 6) != 0)
            return;

        formats.push_back ({ (int) body[11], (juce::int64) readLittleEndian32 (body + 12) });
    });

    return formats;
}

std::vector<HeaderPatch> findWavSizeRepairs (juce::InputStream& file)
{
    const auto held = findWavDataBytes (file);

    if (held <= 0)
        return {};

    const PositionKeeper keeper (file);
    Bytes bytes (file);
    juce::uint8 header[12];

    if (! bytes.read (0, header, sizeof (header)) || ! hasName (header, "RIFF") || ! hasName (header + 8, "WAVE"))
        return {};

    // The data chunk that findWavDataBytes found behind sound chunks.
    for (juce::int64 position = 12; position + 8 <= bytes.getSize();)
    {
        juce::uint8 chunk[8];

        if (! bytes.read (position, chunk, sizeof (chunk)))
            return {};

        const auto size = (juce::int64) readLittleEndian32 (chunk + 4);

        if (hasName (chunk, "data"))
        {
            std::vector<HeaderPatch> patches;
            constexpr juce::int64 largest = 0xffffffff;

            // A reader follows the chunks only as far as the RIFF size says.
            if (position >= 8 + (juce::int64) readLittleEndian32 (header + 4))
                patches.push_back ({ 4, (juce::uint32) juce::jmin (largest, bytes.getSize() - 8) });

            if (size == 0)
                patches.push_back ({ position + 4, (juce::uint32) juce::jmin (largest, held) });

            return patches;
        }

        position += 8 + size + (size & 1);
    }

    return {};
}
} // namespace velmora::Lirado::AudioFileStructure
