#pragma once

#include "model/AudioFormatReaderFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace lirado::test
{
/** A song's audio read from one local WAV file, both as its working copy and as its original, without
    a checksum: enough for a test that writes its own tones and opens them as the song. [any thread] */
class WavFileReaderFactory final : public velmora::Lirado::AudioFormatReaderFactory
{
public:
    explicit WavFileReaderFactory (juce::File wav) : file (std::move (wav)) {}

    juce::URL getFile() const override { return juce::URL (file); }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override { return open(); }
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return open(); }

private:
    std::unique_ptr<juce::AudioFormatReader> open() const
    {
        juce::WavAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
    }

    const juce::File file;
};
} // namespace lirado::test
