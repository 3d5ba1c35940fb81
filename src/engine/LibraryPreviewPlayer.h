#pragma once

#include "engine/EngineContext.h"
#include "model/LibraryItem.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
/** Plays a song of the song library straight from its original audio file, while the library view is
    shown: from the start of the file, at the file's speed and pitch, at unity gain, without looping; it
    ends by itself at the end of the file.

    A reader source on the file feeds a transport that reads ahead on a background thread and converts the
    file's rate to the device's; an audio source player is registered with the engine's device manager only
    while a preview plays. The audio thread never reads the disk. */
class LibraryPreviewPlayer : private ApplicationContext::Listener
{
public:
    /** Idle; registers with the application to let go of the device when quitting. [message thread] */
    explicit LibraryPreviewPlayer (EngineContext& context);
    /** Stops and unregisters. [message thread] */
    ~LibraryPreviewPlayer();

    /** Starts a preview of `item` from its beginning (a running preview stops first). Walks the item's
        locations in order; the first one that is a local file decides: its original file is played when it
        can be read, else nothing plays. Returns false, with nothing playing, when the device manager has no
        open device, no location is a local file or the file cannot be read. [message thread] Allocates;
        opens the file. */
    bool play (const LibraryItem& item);

    /** Ends the preview; nothing when none plays. [message thread] */
    void stop();

    /** True while a preview is held (from a successful play until stop, even after the file's end).
        [message thread] */
    [[nodiscard]] bool isPreviewing() const noexcept { return readerSource != nullptr; }

private:
    void applicationQuitRequested() override;
    void detach();

    EngineContext& context;
    juce::TimeSliceThread readAheadThread { "Library preview read-ahead" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    juce::AudioSourcePlayer sourcePlayer;
    bool registeredWithContext = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPreviewPlayer)
};
} // namespace velmora::Lirado
