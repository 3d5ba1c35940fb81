#include "processors/SongAudioLimits.h"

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
} // namespace

SongAudioLimits::Verdict SongAudioLimits::check (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes) noexcept
{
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
