#pragma once

#include "engine/EngineContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
namespace Model
{
class Model;
}

/** What the playback engine uses of the application object beyond its parts' needs: the document model
    it follows, the command manager whose play/stop state it refreshes, the error box and the report
    of a device that cannot play (and of its return). The application
    implements it. [message thread] */
class EngineHost : public EngineContext
{
public:
    /** The document model. */
    virtual Model::Model& getModel() = 0;
    /** The application command manager. */
    virtual juce::ApplicationCommandManager& getCommandManager() = 0;
    /** Shows an error box with the already translated `message`; returns at once. */
    virtual void showErrorMessage (const juce::String& message) = 0;
    /** Tells the user, in the window, that the audio device cannot play (it is gone or delivers no
        blocks) and offers the audio settings; called once per failed play. Returns at once. */
    virtual void reportUnusableAudioDevice() = 0;
    /** Tells that a device started and plays since the last reportUnusableAudioDevice: that report, and
        only it, is taken back. Returns at once. */
    virtual void audioDevicePlaysAgain() = 0;
};
} // namespace velmora::Lirado
