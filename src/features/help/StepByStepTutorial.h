#pragma once

#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
class FeatureHost;

namespace Features::HelpOverlays
{
class CloseTutorialButton;
class TooltipPopup;

/** What the tutorial needs from the application frame beyond `FeatureHost`. */
struct StepByStepTutorialServices
{
    /** Hides every overlay that the main window keeps, at once and synchronously. May be empty. */
    std::function<void()> hideWindowOverlays;
    /** The project package of the demo song. */
    juce::File demoProjectFile;
    /** The script to run; empty: the built-in tutorial script. */
    juce::String script;
};

/** The interactive tutorial: a full-window overlay that runs the tutorial script on the scripting
    engine and lets it talk to the user. The script loads the demo project in place of the user's,
    writes one instruction at a time in the middle of the window, dims everything but the controls
    it highlights (each framed), points at the first of them with a tooltip popup and waits until
    the user has clicked "Next" or done what the step asks. Only the highlighted controls and the
    overlay's own buttons take clicks.

    The run ends by itself, by a script error, by the close button, by Escape or by the application
    quitting; in every case the user's project and settings are put back once (see
    TutorialProjectSwap). The overlay then hides itself, except after a script error: it stays with
    the message "Could not execute tutorial script." and a "Close" button until the user closes it.
    Its script thread only waits; every step of the tutorial runs on the message thread, which
    never waits for the script. [message thread] */
class StepByStepTutorial : public juce::Component,
                           public velmora::OverlayPlacer::Overlay
{
public:
    /** Builds the overlay and starts the script at once. [allocates] */
    StepByStepTutorial (FeatureHost& host, StepByStepTutorialServices services);

    /** Stops the script and restores what the tutorial changed, unless that has happened. */
    ~StepByStepTutorial() override;

    /** Hides the main window's kept overlays, then shows a new tutorial over the whole main window
        (clicks beside it reach the window) and returns its hide token. */
    static velmora::OverlayPlacer::HideToken show (FeatureHost& host, StepByStepTutorialServices services);

    // What the script's steps do, on the message thread.

    /** Shows `text` in the message label (lines split at "\n"; "" empties it) and lays out again. */
    void setMessage (const juce::String& text);
    /** Hides the popup and forgets every highlight. */
    void resetHighlights();
    /** Highlights every visible button of the main window bound to the command that scripts call
        `scriptCommandName`; nothing for a name scripts do not know. */
    void highlightCommandButton (const juce::String& scriptCommandName);
    /** Highlights every visible component of the main window whose tooltip id is `tooltipId`;
        nothing for an empty id. */
    void highlightComponentWithTooltipId (const juce::String& tooltipId);
    /** Shows the popup with `title` and `description` next to the first highlight; nothing without
        a highlight. */
    void showTooltip (const juce::String& title, const juce::String& description);

    /** True while the script listens for what the current step asks of the user (a property
        change, a command, playback): what the user does from then on is seen by the step. */
    bool isScriptListening() const;

    /** The highlighted controls that still exist, in the order found. */
    std::vector<juce::Component*> getHighlights() const;

    juce::Label& getMessageLabel();
    juce::TextButton& getNextButton();
    CloseTutorialButton& getCloseButton();
    TooltipPopup& getPopup();

    /** False inside a highlighted control, so that clicks there reach it. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (StepByStepTutorial)
};
} // namespace Features::HelpOverlays
} // namespace velmora::Lirado
