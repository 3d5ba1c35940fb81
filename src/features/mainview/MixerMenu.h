#pragma once

#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "controllers/ControllerHost.h"
#include "features/libraryview/SeparatorLine.h"
#include "features/mainview/Fader.h"
#include "features/mainview/MainViewServices.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado::Features::MainView
{
/** The mixer panel the right bar opens: one row per sound source (song, live input with its effect,
    note synthesizer, chord synthesizer, metronome click) with an on/off button and a level fader, and
    the balance between the song and the rest. Every control is bound to its model property, so each
    change is an undoable edit and undo moves the controls. The close button lies where the right
    bar's mixer button is. [message thread] */
class MixerMenu : public velmora::ColoredBox,
                  public velmora::OverlayPlacer::Overlay,
                  public velmora::ModelPropertyListener
{
public:
    /** The panel's size. */
    static constexpr int menuWidth = 330;
    static constexpr int menuHeight = 204;

    /** Builds and binds the controls over `application`'s model; `connections` answers whether a
        live-input plug-in is loaded (and must outlive the panel). Allocates. */
    MixerMenu (ControllerHost& application, const MainViewConnections& connections);
    ~MixerMenu() override;

    /** Enables the Fx button exactly while live input is on and a plug-in is loaded. */
    void updateFxButton();

    void resized() override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    ControllerHost& application;
    const MainViewConnections& connections;
    SeparatorLine verticalSeparator, horizontalSeparator;
    Appearance::InwardShadowTextButton songButton, fxButton, inputButton, notesButton, chordsButton, clickButton;
    Fader songFader, inputFader, notesFader, chordsFader, clickFader, balanceFader;
    Appearance::IconButton closeButton;

private:
    juce::DropShadower shadower { { juce::Colours::black.withAlpha (0.2f), 4, { 0, 2 } } };

    JUCE_DECLARE_NON_COPYABLE (MixerMenu)
};
} // namespace velmora::Lirado::Features::MainView
