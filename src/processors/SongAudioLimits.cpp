#include "processors/SongAudioLimits.h"

#include "processors/AudioFileStructure.h"
#include "processors/PlausibleLength.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
/** Integer samples of 8, 16, 24 or 32 bits or floating-point ones of 32 or 64, in frames of one
    sample a channel: anything else no WAV file holds. Other formats (compressed ones) are not judged. */
bool cannotBeTrue (const AudioFileStructure::WavSampleFormat& format)
{
    const auto bits = format.bitsPerSample;
    const auto isPossibleSize = format.isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    return ! isPossibleSize || format.bytesPerFrame != format.numChannels * (bits / 8);
}

bool hasWavFieldsThatCannotBeTrue (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr || ! reader.getFormatName().containsIgnoreCase ("WAV"))
        return false;

    // Without a readable format chunk the reader announces no frame, which is refused anyway.
    const auto format = AudioFileStructure::readWavSampleFormat (*reader.input);
    return format.has_value() && cannotBeTrue (*format);
}

/** True when `reader` is another format's reader that took a WAVE file the framework's WAV reader
    refused (the format manager offers a stream to every format in turn, and a lenient one finds
    frames in any bytes): its integer or floating-point samples, ADPCM, A-law, µ-law or GSM would be
    read as noise. WAVE files carrying MPEG or Ogg Vorbis streams are left to the readers of those. */
bool readsWavAsAnotherFormat (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr || reader.getFormatName().containsIgnoreCase ("WAV"))
        return false;

    const auto format = AudioFileStructure::readWavSampleFormat (*reader.input);

    if (! format.has_value())
        return false;

    for (const auto tag : { 1, 2, 3, 6, 7, 0x11, 0x31 })
        if (format->formatTag == tag)
            return true;

    return false;
}

/** The name of a WAV sample format that the framework's reader does not decode (it reads integer
    samples of up to 32 bits and 32-bit floating-point ones); empty for those it reads. */
juce::String nameUnreadWavFormat (const AudioFileStructure::WavSampleFormat& format)
{
    switch (format.formatTag)
    {
        case 1:
            return {};
        case 3:
            return format.bitsPerSample == 64 ? juce::String ("64-bit floating point") : juce::String();
        case 2:
        case 0x11:
            return "ADPCM";
        case 6:
            return "A-law";
        case 7:
            return juce::String::fromUTF8 ("\xc2\xb5-law");
        case 0x31:
            return "GSM 6.10";
        case 0x50:
        case 0x55:
            return "MPEG audio";
        default:
            return format.formatTag < 0 ? juce::String() : "format code 0x" + juce::String::toHexString (format.formatTag).paddedLeft ('0', 4);
    }
}
} // namespace

SongAudioLimits::Verdict SongAudioLimits::check (const juce::AudioFormatReader& reader) noexcept
{
    if (hasWavFieldsThatCannotBeTrue (reader))
        return Verdict::impossibleWavFormat;

    if (readsWavAsAnotherFormat (reader))
        return Verdict::refused;

    const auto rate = reader.sampleRate;

    if (std::isfinite (rate) && rate < minimumSampleRate)
        return Verdict::sampleRateTooLow;

    if (! (rate <= maximumSampleRate) || reader.numChannels == 0 || reader.numChannels > (unsigned int) maximumChannels
        || reader.lengthInSamples <= 0)
        return Verdict::refused;

    return Verdict::accepted;
}

juce::String SongAudioLimits::describeRefusal (Verdict verdict, juce::InputStream& file)
{
    if (verdict == Verdict::impossibleWavFormat)
        return juce::translate ("errorImpossibleWavFormat");

    if (verdict != Verdict::refused)
        return {};

    if (const auto format = AudioFileStructure::readWavSampleFormat (file))
    {
        const auto isIntegerOrFloat = format->formatTag == 1 || format->formatTag == 3;

        if (isIntegerOrFloat && cannotBeTrue (*format))
            return juce::translate ("errorImpossibleWavFormat");

        if (const auto name = nameUnreadWavFormat (*format); name.isNotEmpty())
            return juce::translate ("errorUnsupportedWavFormat").replace ("%", name);
    }

    return juce::translate ("errorFileNotDecodable");
}

std::optional<double> SongAudioLimits::findLengthInSeconds (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr || check (reader) != Verdict::accepted)
        return std::nullopt;

    const auto frames = findPlausibleLengthInSamples (reader, *reader.input);

    if (frames <= 0)
        return std::nullopt;

    return static_cast<double> (frames) / reader.sampleRate;
}
} // namespace velmora::Lirado
