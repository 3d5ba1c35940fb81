#pragma once

#include "TestSignals.h"
#include "model/AudioFormatReaderFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace velmora::Lirado::test
{
/** A reader factory over one WAV file: both readers open that file (null when it cannot be read). Stands
    in for the document's factory in the engine's tests. */
class FakeReaderFactory : public AudioFormatReaderFactory
{
public:
    explicit FakeReaderFactory (juce::File wavFile) : file (std::move (wavFile)) {}

    juce::URL getFile() const override { return juce::URL (file); }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override { return open(); }
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return open(); }

    const juce::File file;

private:
    std::unique_ptr<juce::AudioFormatReader> open() const
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return nullptr;

        juce::WavAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true));
    }
};

/** A temporary stereo 32-bit float WAV file whose frame i holds left (i) and right (i); deleted with the
    object. */
class TemporaryWav
{
public:
    TemporaryWav (double sampleRate, int numFrames, const std::function<float (int frame)>& left,
                  const std::function<float (int frame)>& right)
        : file (juce::File::createTempFile (".wav"))
    {
        lirado::test::WavData data;
        data.sampleRateHz = sampleRate;
        data.numChannels = 2;
        data.interleavedSamples.resize (static_cast<std::size_t> (numFrames) * 2);

        for (int i = 0; i < numFrames; ++i)
        {
            data.interleavedSamples[static_cast<std::size_t> (i) * 2] = left (i);
            data.interleavedSamples[static_cast<std::size_t> (i) * 2 + 1] = right (i);
        }

        written = lirado::test::writeWavFile (file.getFullPathName().toStdString(), data, 32);
    }

    ~TemporaryWav() { file.deleteFile(); }

    const juce::File file;
    bool written = false;
};
} // namespace velmora::Lirado::test
