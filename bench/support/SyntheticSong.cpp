/*
 * Computes every sample from its frame index alone, in blocks of one second, so runs of equal
 * length get the same signal and the sample buffer never grows.
 */
#include "SyntheticSong.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lirado::bench
{
bool writeSyntheticSong (const juce::File& file, double minutes)
{
    const double rate = 44100.0;
    const auto length = (juce::int64) (rate * 60.0 * minutes);
    const double roots[] = { 261.63, 196.0, 220.0, 174.61 };
    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // An output stream on an existing file starts at its end, so old content must go first.
    file.deleteFile();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (out != nullptr ? format->createWriterFor (out.get(), rate, 2, 16, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    // The writer now owns the stream; releasing before the null check would leak it on failure.
    out.release();
    juce::AudioBuffer<float> block (2, 44100);

    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);

        for (int i = 0; i < count; ++i)
        {
            const auto t = (double) (start + i) / rate;
            // The four roots repeat every 8 s: t = 5 gives index 2, 220 Hz.
            const auto root = roots[((int) (t / 2.0)) % 4];
            double value = 0.0;

            for (const auto ratio : { 1.0, 1.25, 1.5 })
                for (int harmonic = 1; harmonic <= 3; ++harmonic)
                    value += 0.05 / harmonic * std::sin (2.0 * juce::MathConstants<double>::pi * root * ratio * harmonic * t);

            if (std::fmod (t, 0.5) < 0.015)
                value += 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t);

            // The tones reach at most 0.275 and the click adds 0.3, so nothing clips.
            block.setSample (0, i, (float) value);
            block.setSample (1, i, (float) (0.9 * value));
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    return true;
}
} // namespace lirado::bench
