#include "dsp/rhythm/Ostinel.h"
#include "dsp/rhythm/OstinelCodes.h"

#include <cstdint>
#include <cstring>

// The data chunk: big-endian 32-bit words whatever the machine, floats carried bit for bit:
//   magic 0x726D76, format version, frame count N, then per frame D feature values and the time.

namespace
{
void writeWord (unsigned char*& out, std::uint32_t word) noexcept
{
    out[0] = static_cast<unsigned char> (word >> 24);
    out[1] = static_cast<unsigned char> (word >> 16);
    out[2] = static_cast<unsigned char> (word >> 8);
    out[3] = static_cast<unsigned char> (word);
    out += 4;
}

void writeFloat (unsigned char*& out, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    writeWord (out, bits);
}

std::uint32_t readWord (const unsigned char*& in) noexcept
{
    const std::uint32_t word = (static_cast<std::uint32_t> (in[0]) << 24) | (static_cast<std::uint32_t> (in[1]) << 16)
                               | (static_cast<std::uint32_t> (in[2]) << 8) | static_cast<std::uint32_t> (in[3]);
    in += 4;
    return word;
}

float readFloat (const unsigned char*& in) noexcept
{
    const std::uint32_t bits = readWord (in);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::int64_t chunkSize (std::int64_t numFrames, int dimension) noexcept
{
    return 12 + 4 * numFrames * (static_cast<std::int64_t> (dimension) + 1);
}
} // namespace

namespace vmrOstinel
{
std::int64_t Ostinel::GetDataChunkSize()
{
    if (! featuresReady)
        return 0;
    return chunkSize (frames.GetNumFrames(), featureDimension);
}

void Ostinel::GetDataChunk (void* destination)
{
    if (! featuresReady || destination == nullptr)
        return;

    auto* out = static_cast<unsigned char*> (destination);
    writeWord (out, static_cast<std::uint32_t> (chunkMagic));
    writeWord (out, static_cast<std::uint32_t> (chunkVersion));
    writeWord (out, static_cast<std::uint32_t> (frames.GetNumFrames()));
    for (int k = 0; k < frames.GetNumFrames(); ++k)
    {
        const float* frame = frames.GetFrame (k);
        for (int i = 0; i < featureDimension; ++i)
            writeFloat (out, frame[i]);
        writeFloat (out, frames.GetTime (k));
    }
}

int Ostinel::SetDataChunk (const void* data, unsigned sizeInBytes)
{
    if (! initialised)
        return OstinelCodes::kNotReady;

    auto reject = [this]
    {
        featuresReady = false;
        return OstinelCodes::kBadChunk;
    };
    if (data == nullptr || sizeInBytes < 12)
        return reject();

    const auto* in = static_cast<const unsigned char*> (data);
    const auto magic = static_cast<std::int32_t> (readWord (in));
    const auto version = static_cast<std::int32_t> (readWord (in));
    const auto numFrames = static_cast<std::int32_t> (readWord (in));
    if (magic != chunkMagic)
        return reject();
    // The version is kept but never compared: every version reads.
    chunkVersionRead = version;
    if (numFrames < 0 || static_cast<std::int64_t> (sizeInBytes) != chunkSize (numFrames, featureDimension))
        return reject();

    float* vector = featureVector.channels[0];
    for (int k = 0; k < numFrames; ++k)
    {
        for (int i = 0; i < featureDimension; ++i)
            vector[i] = readFloat (in);
        const float timeInSeconds = readFloat (in);
        frames.Append (vector, timeInSeconds);
    }
    for (int i = 0; i < featureDimension; ++i)
        vector[i] = 0.0f;
    // Restored frames end the feeding for good: a chunk refused later clears featuresReady, and audio
    // after the restored frames would restart the frame clock.
    feedingFinished = true;
    featuresReady = true;
    return OstinelCodes::kOk;
}
} // namespace vmrOstinel
