/*
 * Saves a front end's pitch and bass series, axes and tuning as one block of bytes and restores
 * them from it. write and take share writeChunk and differ in whether frames are released on the
 * way. read checks the header, the size and the axes first, then builds new series on the side and
 * hands them to the front end last. getSize, writeChunk and read each spell out the same layout,
 * so a change to one has to be made in all three.
 */
#include "dsp/harmony/FerloDataChunk.h"

#include "dsp/harmony/FerloFrontEnd.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class WordWriter
{
public:
    explicit WordWriter (void* destination) noexcept : bytes (static_cast<unsigned char*> (destination)) {}

    // Shifting the bytes out one by one gives the same big-endian order on every host and needs no
    // alignment of the destination. There is no bounds check: the caller provides getSize bytes.
    void writeWord (std::uint32_t word) noexcept
    {
        bytes[0] = static_cast<unsigned char> (word >> 24);
        bytes[1] = static_cast<unsigned char> (word >> 16);
        bytes[2] = static_cast<unsigned char> (word >> 8);
        bytes[3] = static_cast<unsigned char> (word);
        bytes += 4;
    }

    void writeInt (std::int32_t value) noexcept { writeWord (static_cast<std::uint32_t> (value)); }

    void writeFloat (float value) noexcept
    {
        // memcpy carries the bit pattern over unchanged, so even NaN payloads and negative zero
        // survive; a cast would convert the number instead.
        std::uint32_t word = 0;
        std::memcpy (&word, &value, sizeof (word));
        writeWord (word);
    }

private:
    unsigned char* bytes;
};

// The index counts 32-bit words from the chunk's start, not bytes. It is 64 bits wide so that
// multiplying by 4 cannot wrap for any chunk that read accepts.
std::uint32_t readWordAt (const unsigned char* bytes, std::uint64_t wordIndex) noexcept
{
    const unsigned char* p = bytes + wordIndex * 4;
    return (static_cast<std::uint32_t> (p[0]) << 24) | (static_cast<std::uint32_t> (p[1]) << 16)
           | (static_cast<std::uint32_t> (p[2]) << 8) | static_cast<std::uint32_t> (p[3]);
}

std::int32_t readIntAt (const unsigned char* bytes, std::uint64_t wordIndex) noexcept
{
    return static_cast<std::int32_t> (readWordAt (bytes, wordIndex));
}

float readFloatAt (const unsigned char* bytes, std::uint64_t wordIndex) noexcept
{
    const std::uint32_t word = readWordAt (bytes, wordIndex);
    float value = 0.f;
    std::memcpy (&value, &word, sizeof (value));
    return value;
}

std::unique_ptr<CTimeSeries<float>> makeSeries (int frames, int dimension, std::vector<float> axis)
{
    auto series = std::make_unique<CTimeSeries<float>>();
    // Growth as the front end's own series: five seconds of frames. A series grows once its frame count + 1
    // reaches the capacity, so one spare frame keeps the last append from growing: otherwise a chunk of few
    // but very long frames would take 108 more frames of memory than it holds.
    series->Init (frames + 1, 108, dimension);
    series->SetInfo (std::make_unique<PitchResultInfo> (std::move (axis)));
    return series;
}

constexpr std::uint64_t headerWords = 6;
} // namespace

namespace FerloDataChunk
{
// Computed in 64 bits because the product of frames and dimensions can exceed an int. For N = 2, P
// = 3, B = 1 it is 24 + 4 * (2 * 5 + 4) = 80 bytes.
std::int64_t getSize (const FerloFrontEnd& frontEnd) noexcept
{
    const auto n = static_cast<std::int64_t> (frontEnd.GetPitchSeries().GetNumFrames());
    const auto p = static_cast<std::int64_t> (frontEnd.GetPitchSeries().GetDimension());
    const auto b = static_cast<std::int64_t> (frontEnd.GetBassSeries().GetDimension());
    return 24 + 4 * (n * (1 + p + b) + p + b);
}

namespace
{
/** Writes the chunk; after every `discardStride` frames (0: never) calls `discard` with the count written. */
template <typename Discard>
void writeChunk (const FerloFrontEnd& frontEnd, void* destination, int discardStride, Discard&& discard) noexcept
{
    const auto& pitch = frontEnd.GetPitchSeries();
    const auto& bass = frontEnd.GetBassSeries();
    const int n = pitch.GetNumFrames();
    const int p = pitch.GetDimension();
    const int b = bass.GetDimension();

    WordWriter writer (destination);
    writer.writeWord (magic);
    writer.writeInt (formatVersion);
    writer.writeInt (p);
    writer.writeInt (b);
    writer.writeInt (n);
    writer.writeFloat (frontEnd.GetTuningFrequency());
    for (int k = 0; k < n; ++k)
    {
        writer.writeFloat (pitch.GetTime (k));
        const float* pitchFrame = pitch.GetFrame (k);
        for (int i = 0; i < p; ++i)
            writer.writeFloat (pitchFrame[i]);
        // The pitch series sets the frame count. Where the bass series is shorter, zeros fill its
        // place so that the records keep their fixed width.
        const float* bassFrame = k < bass.GetNumFrames() ? bass.GetFrame (k) : nullptr;
        for (int i = 0; i < b; ++i)
            writer.writeFloat (bassFrame != nullptr ? bassFrame[i] : 0.f);
        // Runs only after both the pitch and bass values of frame k are written, because
        // discarding gives up the values of all earlier frames in both series.
        if (discardStride > 0 && (k + 1) % discardStride == 0)
            discard (k + 1);
    }

    // The axes: from the series' info; the writer must not allocate, so they are read in place.
    const auto* pitchInfo = dynamic_cast<const PitchResultInfo*> (pitch.GetInfo());
    const auto* bassInfo = dynamic_cast<const PitchResultInfo*> (bass.GetInfo());
    // Entries the axis info cannot supply are written as 0, which keeps the chunk at the length
    // getSize announced.
    for (int i = 0; i < p; ++i)
        writer.writeFloat (pitchInfo != nullptr && i < static_cast<int> (pitchInfo->getFrequencies().size()) ? pitchInfo->getFrequencies()[static_cast<size_t> (i)] : 0.f);
    for (int i = 0; i < b; ++i)
        writer.writeFloat (bassInfo != nullptr && i < static_cast<int> (bassInfo->getFrequencies().size()) ? bassInfo->getFrequencies()[static_cast<size_t> (i)] : 0.f);
}

// About a megabyte of pitch frames between two discards.
constexpr int framesPerDiscard = 1024;
} // namespace

void write (const FerloFrontEnd& frontEnd, void* destination) noexcept
{
    writeChunk (frontEnd, destination, 0, [] (int) {});
}

// Anything that still needs the frame values, such as ComputeChroma, has to run before this call.
void take (FerloFrontEnd& frontEnd, void* destination) noexcept
{
    writeChunk (frontEnd, destination, framesPerDiscard, [&frontEnd] (int written) { frontEnd.DiscardFramesBefore (written); });
    // Releases the frames after the last full stride. With 2500 frames the loop discards at 1024
    // and 2048, and this call covers the remaining 452.
    frontEnd.DiscardFramesBefore (frontEnd.GetPitchSeries().GetNumFrames());
}

bool read (FerloFrontEnd& frontEnd, const void* data, unsigned sizeInBytes)
{
    // The 24 bytes are the six header words, so the header reads below stay inside the data.
    if (data == nullptr || sizeInBytes < 24)
        return false;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readWordAt (bytes, 0) != magic)
        return false;

    const std::int32_t p = readIntAt (bytes, 2);
    const std::int32_t b = readIntAt (bytes, 3);
    const std::int32_t n = readIntAt (bytes, 4);
    // A series needs at least one value per frame.
    if (n < 0 || p < 1 || b < 1)
        return false;

    // Words after the header: N (1 + P + B) + P + B, below 2^64 for any 31-bit N, P, B.
    const auto frames = static_cast<std::uint64_t> (n);
    // With P = 3 and B = 1 a record is 5 words: the time, three pitch values and one bass value.
    const std::uint64_t recordWords = 1u + static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (b);
    const std::uint64_t bodyWords = frames * recordWords + static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (b);
    // Keeps 24 + 4 * bodyWords within an unsigned, the type of the size it is compared with. It
    // also bounds the frame count far enough below the int limit for makeSeries to add its spare
    // frame.
    if (bodyWords > (static_cast<std::uint64_t> (std::numeric_limits<unsigned>::max()) - 24) / 4)
        return false;
    // Exact equality turns away both truncated data and trailing bytes. From here on every word
    // index derived from the header lies inside the data, and the allocations below are in
    // proportion to the size passed in.
    if (24 + 4 * bodyWords != sizeInBytes)
        return false;

    // The axes are checked in place, before the first allocation. With N = 2, P = 3, B = 1 they
    // start at word 6 + 10 = 16 and end at word 19, the last of the 80 bytes.
    const std::uint64_t axisStart = headerWords + frames * recordWords;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (b); ++i)
    {
        const float frequency = readFloatAt (bytes, axisStart + i);
        if (! std::isfinite (frequency) || ! (frequency > 0.f))
            return false;
    }

    std::vector<float> pitchAxis (static_cast<size_t> (p)), bassAxis (static_cast<size_t> (b));
    for (std::int32_t i = 0; i < p; ++i)
        pitchAxis[static_cast<size_t> (i)] = readFloatAt (bytes, axisStart + static_cast<std::uint64_t> (i));
    for (std::int32_t i = 0; i < b; ++i)
        bassAxis[static_cast<size_t> (i)] = readFloatAt (bytes, axisStart + static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (i));

    // The new series stay local until they are complete, so an exception from an allocation leaves
    // the front end as it was.
    auto pitch = makeSeries (n, p, std::move (pitchAxis));
    auto bass = makeSeries (n, b, std::move (bassAxis));
    // One buffer, sized for the wider of the two groups, serves pitch and bass in turn.
    std::vector<float> values (static_cast<size_t> (p > b ? p : b));
    for (std::int32_t k = 0; k < n; ++k)
    {
        // With 5-word records, frame 1 starts at word 11: time at 11, pitch values at 12 to 14,
        // bass at 15.
        const std::uint64_t record = headerWords + static_cast<std::uint64_t> (k) * recordWords;
        const float time = readFloatAt (bytes, record);
        for (std::int32_t i = 0; i < p; ++i)
            values[static_cast<size_t> (i)] = readFloatAt (bytes, record + 1 + static_cast<std::uint64_t> (i));
        pitch->Append (values.data(), time);
        for (std::int32_t i = 0; i < b; ++i)
            values[static_cast<size_t> (i)] = readFloatAt (bytes, record + 1 + static_cast<std::uint64_t> (p) + static_cast<std::uint64_t> (i));
        bass->Append (values.data(), time);
    }

    // The result is ignored on purpose of loading: a tuning out of range leaves the front end's
    // present one, and the series are still replaced. Neither this call nor the next can throw, so
    // the change is made whole.
    frontEnd.SetTuningFrequency (readFloatAt (bytes, 5));
    frontEnd.ReplaceSeries (std::move (pitch), std::move (bass));
    return true;
}
} // namespace FerloDataChunk
