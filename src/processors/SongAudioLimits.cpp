#include "processors/SongAudioLimits.h"

#include "processors/AudioFileStructure.h"
#include "processors/PlausibleLength.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
bool declaresMoreThanFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes)
{
    if (fileSizeInBytes < 0 || ! reader.getFormatName().containsIgnoreCase ("WAV"))
        return false;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8;
    return bytesPerFrame > 0 && reader.lengthInSamples > fileSizeInBytes / bytesPerFrame;
}

bool hasWavFieldsThatCannotBeTrue (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr || ! reader.getFormatName().containsIgnoreCase ("WAV"))
        return false;

    // Without a readable format chunk the reader announces no frame, which is refused anyway.
    const auto format = AudioFileStructure::readWavSampleFormat (*reader.input);

    if (! format.has_value())
        return false;

    const auto bits = format->bitsPerSample;
    const auto isPossibleSize = format->isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    return ! isPossibleSize || format->bytesPerFrame != format->numChannels * (bits / 8);
}
} // namespace

SongAudioLimits::Verdict SongAudioLimits::check (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes) noexcept
{
    if (hasWavFieldsThatCannotBeTrue (reader))
        return Verdict::impossibleWavFormat;

    const auto rate = reader.sampleRate;

    if (std::isfinite (rate) && rate < minimumSampleRate)
        return Verdict::sampleRateTooLow;

    if (! (rate <= maximumSampleRate) || reader.numChannels == 0 || reader.numChannels > (unsigned int) maximumChannels
        || reader.lengthInSamples <= 0 || declaresMoreThanFileHolds (reader, fileSizeInBytes))
        return Verdict::refused;

    return Verdict::accepted;
}

std::optional<double> SongAudioLimits::findLengthInSeconds (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr || check (reader, reader.input->getTotalLength()) != Verdict::accepted)
        return std::nullopt;

    const auto frames = findPlausibleLengthInSamples (reader, *reader.input);

    if (frames <= 0)
        return std::nullopt;

    return static_cast<double> (frames) / reader.sampleRate;
}
} // namespace velmora::Lirado
