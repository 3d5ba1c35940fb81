/*
 * Passes the engine state's playback notifications straight on to a callback, for as long as the
 * object lives.
 */
#include "scripting/PlaybackStateChangedEvent.h"

namespace velmora::Lirado::Scripting
{
PlaybackStateChangedEvent::PlaybackStateChangedEvent (Model::EngineState& state, std::function<void()> callbackToUse)
    : engineState (state), callback (std::move (callbackToUse))
{
    engineState.addListener (this);
}

PlaybackStateChangedEvent::~PlaybackStateChangedEvent()
{
    // The state is held by reference, so it must outlive this object.
    engineState.removeListener (this);
}

void PlaybackStateChangedEvent::playbackStateChanged (bool isPlaying)
{
    juce::ignoreUnused (isPlaying);

    if (callback != nullptr)
        callback();
}
} // namespace velmora::Lirado::Scripting
