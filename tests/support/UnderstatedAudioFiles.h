#pragma once

// Audio files whose headers state less than they hold, as programs that write to a pipe or cannot go
// back to their header leave them, Ogg files of chained streams and MP3 files of two rates joined: the
// program opens each with all it holds, or refuses it with the true reason. Each case is made from
// files written here (the MP3 files by lame).
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace lirado::test
{
/** Writes `seconds` of a 220 Hz tone with a click every 0.5 s at `sampleRate` on `numChannels`
    channels into `file`, in the format of its extension (".wav", ".flac", ".ogg"), 16 bits. */
inline bool writeClickTrack (const juce::File& file, double sampleRate, double seconds, int numChannels = 2)
{
    const auto length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (numChannels, length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto click = std::fmod (t, 0.5) < 0.01 ? 0.5f : 0.0f;
        const auto value = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + click;

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, value);
    }

    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("ogg"))
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.deleteFile();
    auto out = file.createOutputStream();

    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

/** The file's bytes with the 32-bit little-endian field at each offset set to its value. */
inline bool copyWithFields (const juce::File& source, const juce::File& target, const std::vector<std::pair<juce::int64, juce::uint32>>& fields)
{
    juce::MemoryBlock bytes;

    if (! source.loadFileAsData (bytes))
        return false;

    for (const auto& [offset, value] : fields)
    {
        if (offset < 0 || offset + 4 > (juce::int64) bytes.getSize())
            return false;

        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (bytes.getData())[offset + i] = (juce::uint8) (value >> (8 * i));
    }

    return target.replaceWithData (bytes.getData(), bytes.getSize());
}

/** The offset of the size field of the first chunk named `name` of a RIFF WAVE file; -1 when none. */
inline juce::int64 findChunkSizeField (const juce::File& wav, const char* name)
{
    juce::MemoryBlock bytes;

    if (! wav.loadFileAsData (bytes))
        return -1;

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());

    for (size_t position = 12; position + 8 <= bytes.getSize();)
    {
        const auto size = (size_t) data[position + 4] | (size_t) data[position + 5] << 8 | (size_t) data[position + 6] << 16 | (size_t) data[position + 7] << 24;

        if (std::memcmp (data + position, name, 4) == 0)
            return (juce::int64) position + 4;

        position += 8 + size + (size & 1);
    }

    return -1;
}

/** A copy of the FLAC file `source` (as the framework writes it: "fLaC", then the stream
    information) whose stream information counts `totalSamples` frames. */
inline bool copyWithFlacTotal (const juce::File& source, const juce::File& target, juce::uint64 totalSamples)
{
    juce::MemoryBlock bytes;

    if (! source.loadFileAsData (bytes) || bytes.getSize() < 42)
        return false;

    auto* data = static_cast<juce::uint8*> (bytes.getData());

    if (std::memcmp (data, "fLaC", 4) != 0 || (data[4] & 0x7f) != 0)
        return false;

    // 36 bits: the low half of byte 13 of the stream information, then four bytes, most significant first.
    auto* info = data + 8;
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((totalSamples >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        info[14 + i] = (juce::uint8) (totalSamples >> (24 - 8 * i));

    return target.replaceWithData (bytes.getData(), bytes.getSize());
}

/** What a damaged file opens as. */
enum class Opens
{
    likeWhole,   ///< the same frames as the whole file it was made from
    asTheChain,  ///< its streams one after another: as long as both
    refused      ///< refused: its streams differ in sample rate or channel count
};

struct UnderstatedFile
{
    const char* name; ///< the file's name in the folder
    const char* whole; ///< the whole file it was made from, for `likeWhole`
    Opens opens;
    const char* reason = "errorChainedStreamsDiffer"; ///< for `refused`: the key of the reason given
    int rates[2] = { 0, 0 }; ///< for a reason that names a change of sample rate: from and to, in Hz
};

/** The reason, localised, that the program gives for refusing `file` (Opens::refused). */
inline juce::String describeRefusal (const UnderstatedFile& file)
{
    return juce::translate (file.reason)
        .replaceFirstOccurrenceOf ("%", juce::String (file.rates[0]))
        .replaceFirstOccurrenceOf ("%", juce::String (file.rates[1]));
}

/** Encodes the WAV file `wav` into the MP3 file `mp3` with lame at 128 kbit/s, at the WAV file's rate. */
inline bool encodeWithLame (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess lame;
    return lame.start (juce::StringArray { "lame", "--quiet", "-b", "128", wav.getFullPathName(), mp3.getFullPathName() })
           && lame.waitForProcessToFinish (120000) && lame.getExitCode() == 0 && mp3.existsAsFile();
}

/** Seconds of the whole files. */
inline constexpr double wholeSeconds = 8.0;

/** Writes into `folder` the whole files "whole.wav" and "whole.flac" (wholeSeconds of clicks over a
    tone at 44.1 kHz, stereo), the Ogg streams "first.ogg" (5 s, 44.1 kHz stereo), "second.ogg" (3 s,
    44.1 kHz stereo), "slow.ogg" (3 s, 22.05 kHz stereo) and "mono.ogg" (3 s, 44.1 kHz mono), the MP3
    files "a44.mp3" (15 s at 44.1 kHz), "a48.mp3" (15 s at 48 kHz), "b48.mp3" (10 s at 48 kHz) and
    "b44.mp3" (20 s at 44.1 kHz), and the damaged and joined files; the list of these. An empty list
    when one could not be written. */
inline std::vector<UnderstatedFile> writeUnderstatedFiles (const juce::File& folder)
{
    const auto at = [&folder] (const char* name) { return folder.getChildFile (name); };
    const auto wholeFrames = (juce::uint64) (44100.0 * wholeSeconds);

    if (! writeClickTrack (at ("whole.wav"), 44100.0, wholeSeconds) || ! writeClickTrack (at ("whole.flac"), 44100.0, wholeSeconds)
        || ! writeClickTrack (at ("first.ogg"), 44100.0, 5.0) || ! writeClickTrack (at ("second.ogg"), 44100.0, 3.0)
        || ! writeClickTrack (at ("slow.ogg"), 22050.0, 3.0) || ! writeClickTrack (at ("mono.ogg"), 44100.0, 3.0, 1))
        return {};

    const auto riffSize = (juce::int64) 4, dataSize = findChunkSizeField (at ("whole.wav"), "data");
    const auto concatenate = [&at] (const char* first, const char* second, const char* target)
    {
        juce::MemoryBlock a, b;

        if (! at (first).loadFileAsData (a) || ! at (second).loadFileAsData (b))
            return false;

        a.append (b.getData(), b.getSize());
        return at (target).replaceWithData (a.getData(), a.getSize());
    };

    if (dataSize < 0 || ! copyWithFlacTotal (at ("whole.flac"), at ("Half counted.flac"), wholeFrames / 2)
        || ! copyWithFlacTotal (at ("whole.flac"), at ("Not counted.flac"), 0)
        || ! copyWithFields (at ("whole.wav"), at ("RIFF size 0.wav"), { { riffSize, 0u } })
        || ! copyWithFields (at ("whole.wav"), at ("Data size 0.wav"), { { dataSize, 0u } })
        || ! copyWithFields (at ("whole.wav"), at ("RIFF and data size 0.wav"), { { riffSize, 0u }, { dataSize, 0u } })
        || ! concatenate ("first.ogg", "second.ogg", "Chain.ogg") || ! concatenate ("first.ogg", "slow.ogg", "Chain of two rates.ogg")
        || ! concatenate ("first.ogg", "mono.ogg", "Chain of two channel counts.ogg"))
        return {};

    // MP3 files joined as `cat` joins them: the rate changes where the second begins.
    for (const auto& [name, rate, seconds] : { std::tuple<const char*, double, double> { "a44", 44100.0, 15.0 }, { "a48", 48000.0, 15.0 },
                                               { "b48", 48000.0, 10.0 }, { "b44", 44100.0, 20.0 } })
    {
        const auto wav = at ((juce::String (name) + "-source.wav").toRawUTF8());
        if (! writeClickTrack (wav, rate, seconds) || ! encodeWithLame (wav, at ((juce::String (name) + ".mp3").toRawUTF8())))
            return {};
        wav.deleteFile();
    }

    if (! concatenate ("a44.mp3", "a48.mp3", "44.1 then 48 kHz.mp3") || ! concatenate ("b48.mp3", "b44.mp3", "48 then 44.1 kHz.mp3"))
        return {};

    return {
        { "Half counted.flac", "whole.flac", Opens::likeWhole },
        { "Not counted.flac", "whole.flac", Opens::likeWhole },
        { "RIFF size 0.wav", "whole.wav", Opens::likeWhole },
        { "Data size 0.wav", "whole.wav", Opens::likeWhole },
        { "RIFF and data size 0.wav", "whole.wav", Opens::likeWhole },
        { "Chain.ogg", "", Opens::asTheChain },
        { "Chain of two rates.ogg", "", Opens::refused },
        { "Chain of two channel counts.ogg", "", Opens::refused },
        { "44.1 then 48 kHz.mp3", "", Opens::refused, "errorSampleRateChanges", { 44100, 48000 } },
        { "48 then 44.1 kHz.mp3", "", Opens::refused, "errorSampleRateChanges", { 48000, 44100 } },
    };
}
} // namespace lirado::test
