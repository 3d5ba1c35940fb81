#include "processors/PlausibleLength.h"

#include "processors/AudioFileStructure.h"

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
juce::int64 findPlausibleLengthInSamples (const juce::AudioFormatReader& reader, juce::InputStream& file)
{
    const auto sizeOnly = findPlausibleLengthInSamples (reader, file.getTotalLength());

    if (sizeOnly < 0)
        return -1;

    const auto& name = reader.getFormatName();

    if (name == "WAV file")
    {
        const auto dataBytes = AudioFileStructure::findWavDataBytes (file);
        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
        return dataBytes >= 0 && bytesPerFrame > 0 ? juce::jmin (sizeOnly, dataBytes / bytesPerFrame) : -1;
    }

    // The frames of the stream, also where its header counts fewer (or none, as a stream written
    // without going back to its header leaves it): the decode gives them all.
    if (name == "FLAC file")
    {
        const auto held = AudioFileStructure::findFlacLengthInSamples (file);
        const auto sizeBound = file.getTotalLength() > std::numeric_limits<juce::int64>::max() / maximumFramesPerCompressedByte
                                   ? std::numeric_limits<juce::int64>::max()
                                   : file.getTotalLength() * maximumFramesPerCompressedByte;
        return held >= reader.lengthInSamples && held <= sizeBound ? held : -1;
    }

    // The frames there, whatever a VBR tag counts: the reader decodes on past its own length, and
    // announces an MPEG-2 or 2.5 file at twice its length.
    if (name == "MP3 file")
    {
        const auto held = AudioFileStructure::countMpegAudioSamples (file);
        return held > 0 ? held : -1;
    }

    if (name == "Ogg-Vorbis file")
        return reader.lengthInSamples <= AudioFileStructure::findOggVorbisLengthBound (file) ? reader.lengthInSamples : -1;

    return sizeOnly;
}
} // namespace velmora::Lirado
