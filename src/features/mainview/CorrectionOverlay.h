#pragma once

#include "appearance/IconButton.h"
#include "features/mainview/BarSelectionLayer.h"
#include "features/mainview/CorrectionServices.h"
#include "kit/ApplicationContext.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::MainView
{
/** The cover of the main window while the beat grid is corrected. It darkens everything except the
    loop view, the button that toggles correction mode and the play and metronome buttons (clicks
    reach those three; the overlay takes every other click), shows an instruction line over the loop
    view and hosts the bar selection layer on it. Once a bar is drawn it shows Cancel, and for a bar of
    accepted tempo also Accept, above the bar's end; a valid bar becomes the loop that playback plays
    and the play button pulses. Accept hands the bar's start and tempo to the edit controller and ends
    correction mode; Cancel forgets the bar and stays in correction mode.

    Its owner (the key and time edit page) shows and hides it with "isInCorrectionMode". The overlay
    lives in the main window's content component and follows the main window's size.
    [message thread] */
class CorrectionOverlay : public juce::Component,
                          private juce::ComponentListener,
                          private velmora::ModelPropertyListener
{
public:
    /** The blinking area over the play button: while its timer runs it fills itself with its colour
        fading to clear and back once a second (darkest at the middle of every second). It takes no
        clicks. */
    class AnimatedOverlay : public juce::Component,
                            public juce::Timer
    {
    public:
        AnimatedOverlay();

        /** The colour at the darkest moment. */
        juce::Colour colour { juce::Colours::transparentBlack };

        /** How far the colour has faded at `timeInMilliseconds`: 0 at the middle of a second, 1 at a
            full second. */
        static float getFadeAt (juce::int64 timeInMilliseconds) noexcept;

        void timerCallback() override;
        void paint (juce::Graphics& g) override;
    };

    /** An overlay whose clicks pass through at `modeButton` (the toggle of correction mode) and at the
        play and metronome buttons that `shell` reports; it draws over `shell`'s loop view and calls
        `editing` for the loop and the correction. All four must outlive the overlay. [allocates] */
    CorrectionOverlay (juce::Component& modeButton, velmora::ApplicationContext& application, KeyAndTimeEditing& editing,
                       MainViewShellParts& shell);
    ~CorrectionOverlay() override;

    /** Shows the overlay on top of the main window's content with no bar drawn, or removes it. Nothing
        happens when the main window has no content. */
    void setShown (bool shouldBeShown);

    /** True while the overlay is in the main window's content. */
    bool isShown() const noexcept { return getParentComponent() != nullptr; }

    /** Hands the drawn bar (start, tempo) to the edit controller, stops playback, clears the loop and
        ends correction mode. Does nothing unless a bar of accepted tempo is drawn. */
    void accept();

    /** Forgets the drawn bar, stops playback and clears the loop; correction mode stays on. */
    void cancel();

    /** The parts, for the owner and for tests. */
    BarSelectionLayer& getLayer() noexcept { return layer; }
    juce::Label& getLabel() noexcept { return label; }
    juce::Button& getAcceptButton() noexcept { return acceptButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }
    AnimatedOverlay& getPulse() noexcept { return pulse; }

    /** The colour of the dimmed areas: black at alpha 0.45. */
    juce::Colour getDimColour() const noexcept { return dimColour; }

    /** The areas left clear, in overlay coordinates: the loop view, the mode button, and the play and
        metronome buttons together, widened by 10 px at either side. Empty ones are left out. */
    juce::Array<juce::Rectangle<int>> getClearAreas() const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void drawingStarted();
    void updateLabel();
    void drawingEnded();
    void reset();
    void stopPulse();
    /** Shows the layer's bar as drawn: the label, Cancel, and for a bar of accepted tempo Accept and
        the pulse of the play button. Writes nothing; returns true for a bar of accepted tempo. */
    bool showDrawnBar();
    /** After an undo or redo has replaced the drawn bar's selection: shows the bar the selection now
        holds with its answers, or, when it holds none, forgets the bar, its buttons and its pulse.
        Writes nothing. */
    void followUndoneOrRedoneBar();
    juce::Rectangle<int> getLoopViewArea() const;
    juce::Rectangle<int> fromScreen (juce::Rectangle<int> screenArea) const;
    juce::Component* getMainWindowContent() const;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    juce::Component& modeButton;
    velmora::ApplicationContext& application;
    KeyAndTimeEditing& editing;
    MainViewShellParts& shell;
    juce::Label label;
    BarSelectionLayer layer;
    Appearance::IconButton acceptButton;
    Appearance::IconButton cancelButton;
    AnimatedOverlay pulse;
    juce::Colour dimColour;

    JUCE_DECLARE_NON_COPYABLE (CorrectionOverlay)
};
} // namespace velmora::Lirado::Features::MainView
