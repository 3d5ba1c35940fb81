#pragma once

#include "model/EngineState.h"

#include <functional>

namespace velmora::Lirado::Scripting
{
/** Calls its callback whenever playback starts or stops. Registers itself with the engine state
    when created and unregisters when destroyed. [message thread] */
class PlaybackStateChangedEvent final : public Model::EngineState::Listener
{
public:
    /** Starts listening to `engineState`. [message thread] */
    PlaybackStateChangedEvent (Model::EngineState& engineState, std::function<void()> callback);

    /** Stops listening. [message thread] */
    ~PlaybackStateChangedEvent();

    /** Calls the callback, whatever the new state. */
    void playbackStateChanged (bool isPlaying) override;

private:
    Model::EngineState& engineState;
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (PlaybackStateChangedEvent)
};
} // namespace velmora::Lirado::Scripting
