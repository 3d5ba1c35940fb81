#include "processors/PlausibleLength.h"

#include <limits>

namespace velmora::Lirado
{
namespace
{
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto& name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}
} // namespace

juce::int64 findPlausibleLengthInSamples (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes) noexcept
{
    const auto length = reader.lengthInSamples;
    if (length < 0 || fileSizeInBytes < 0)
        return -1;

    if (isUncompressed (reader))
    {
        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
        if (bytesPerFrame <= 0)
            return -1;

        return juce::jmin (length, fileSizeInBytes / bytesPerFrame);
    }

    if (fileSizeInBytes > std::numeric_limits<juce::int64>::max() / maximumFramesPerCompressedByte)
        return length;

    return length <= fileSizeInBytes * maximumFramesPerCompressedByte ? length : -1;
}
} // namespace velmora::Lirado
