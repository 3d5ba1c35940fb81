#pragma once

#include "FakeReaderFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>

namespace velmora::Lirado::test
{
/** A reader factory over one WAV file whose readers hold every read while its gate is closed, as a disk
    that has not answered yet: the file player's read-ahead then has nothing at a place it was just sent
    to, as on a real device right after a seek. Open by default. A read waits at most 20 s (a test that
    forgot to open the gate fails instead of hanging), and no longer once its thread is asked to stop.
    [any thread] */
class GatedReaderFactory : public AudioFormatReaderFactory
{
public:
    explicit GatedReaderFactory (juce::File wavFile) : file (std::move (wavFile)) {}

    ~GatedReaderFactory() override { open(); }

    /** From now on reads wait until open() (a read under way finishes). */
    void close()
    {
        const std::lock_guard<std::mutex> lock (gate->mutex);
        gate->isOpen = false;
    }

    /** Lets the reads go on. */
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (gate->mutex);
            gate->isOpen = true;
        }
        gate->changed.notify_all();
    }

    juce::URL getFile() const override { return juce::URL (file); }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override { return openReader(); }
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return openReader(); }

    const juce::File file;

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool isOpen = true;

        /** Also returns when the reading thread is asked to stop (its source is being freed). */
        void waitUntilOpen()
        {
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            std::unique_lock<std::mutex> lock (mutex);

            while (! isOpen && ! juce::Thread::currentThreadShouldExit() && std::chrono::steady_clock::now() < giveUpAt)
                (void) changed.wait_for (lock, std::chrono::milliseconds (5));
        }
    };

    /** The WAV reader behind the gate. */
    class GatedReader final : public juce::AudioFormatReader
    {
    public:
        GatedReader (std::unique_ptr<juce::AudioFormatReader> wrappedReader, std::shared_ptr<Gate> gateToUse)
            : juce::AudioFormatReader (nullptr, wrappedReader->getFormatName()),
              wrapped (std::move (wrappedReader)),
              gate (std::move (gateToUse))
        {
            sampleRate = wrapped->sampleRate;
            bitsPerSample = wrapped->bitsPerSample;
            lengthInSamples = wrapped->lengthInSamples;
            numChannels = wrapped->numChannels;
            usesFloatingPointData = wrapped->usesFloatingPointData;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                          int numSamples) override
        {
            gate->waitUntilOpen();
            return wrapped->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> wrapped;
        std::shared_ptr<Gate> gate;
    };

    std::unique_ptr<juce::AudioFormatReader> openReader() const
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return nullptr;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return nullptr;

        return std::make_unique<GatedReader> (std::move (reader), gate);
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};
} // namespace velmora::Lirado::test
