/*
 * Opens the first local file among an item's locations and plays it through a chain of reader
 * source, transport and source player. The chain is built from the reader outwards, and the device
 * callback joins last, once the transport already runs. Teardown goes the other way, and quitting
 * and destruction share it.
 */
#include "engine/LibraryPreviewPlayer.h"

#include "model/AudioFormatReaderFactory.h"

namespace velmora::Lirado
{
namespace
{
// About 1.5 s at 44.1 kHz read ahead of the audio thread.
constexpr int readAheadSizeInFrames = 65536;
constexpr int maximumNumChannels = 2;
constexpr int threadStopTimeoutMs = 2000;
} // namespace

LibraryPreviewPlayer::LibraryPreviewPlayer (EngineContext& contextToUse) : context (contextToUse)
{
    sourcePlayer.setSource (&transport);
    context.addListener (this);
    registeredWithContext = true;
}

LibraryPreviewPlayer::~LibraryPreviewPlayer()
{
    detach();
}

bool LibraryPreviewPlayer::play (const LibraryItem& item)
{
    auto& deviceManager = context.getAudioDeviceManager();

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return false;

    // A new preview replaces the running one; a failed one leaves nothing playing.
    stop();

    std::unique_ptr<juce::AudioFormatReader> reader;

    for (const auto& location : item.originalURLs)
    {
        auto factory = context.createLocalReaderFactory (juce::URL (location));

        // No factory means the location is not local, so the search moves on; the first location
        // with one ends it, even if its reader comes back null.
        if (factory == nullptr)
            continue;

        reader = factory->createOriginalReader();
        break;
    }

    if (reader == nullptr || reader->sampleRate <= 0.0)
        return false;

    const double fileSampleRate = reader->sampleRate;
    // The reader source now owns the reader, which is why the sample rate was read beforehand.
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    if (! readAheadThread.isThreadRunning())
        readAheadThread.startThread();

    transport.setSource (readerSource.get(), readAheadSizeInFrames, &readAheadThread, fileSampleRate, maximumNumChannels);
    transport.setPosition (0.0);
    transport.start();
    deviceManager.addAudioCallback (&sourcePlayer);
    return true;
}

void LibraryPreviewPlayer::stop()
{
    // The transport is not stopped: its stop waits for the audio callback that was just removed.
    context.getAudioDeviceManager().removeAudioCallback (&sourcePlayer);
    // The transport holds only a raw pointer to the reader source, so it must let go before the
    // source is deleted.
    transport.setSource (nullptr);
    readerSource.reset();
}

void LibraryPreviewPlayer::applicationQuitRequested()
{
    detach();
}

void LibraryPreviewPlayer::detach()
{
    stop();
    sourcePlayer.setSource (nullptr);
    readAheadThread.stopThread (threadStopTimeoutMs);

    // Runs at quit and again on destruction; the flag keeps the listener from being removed twice.
    if (registeredWithContext)
    {
        context.removeListener (this);
        registeredWithContext = false;
    }
}
} // namespace velmora::Lirado
