#pragma once

#include "features/mainview/TimelineCalls.h"
#include "kit/ApplicationContext.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** The speech-bubble popup beside a temporary loop's end handle: a switch for a pause after each
    pass of the loop, the pause's length (1, 2, 3 or 5 s) and a button that cancels the temporary
    loop. Every choice is written to the engine state's pause at once; when the popup closes, the
    choice is remembered in the view state for the next popup. [message thread] */
class TemporaryLoopPauseEditor : public juce::Component,
                                 public velmora::OverlayPlacer::Overlay
{
public:
    /** The pause lengths offered, in item order (item ids 1 to 4). */
    static const std::array<juce::RelativeTime, 4> pauseLengths;

    /** Size of the bubble without its 5 px border for the shadow and the arrow. */
    static constexpr int bubbleWidth = 220;
    static constexpr int bubbleHeight = 40;

    /** Opens the popup over the main window with its arrow pointing at `anchorProvider()` (a screen
        point, asked again whenever the popup is placed). A press beside it closes it (onClose (false))
        and reaches the component under the pointer all the same; Escape closes it too; the cancel
        button closes it with onClose (true). The token is handed to
        `calls.keepOverlay` and returned. [allocates] */
    static velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application,
                                                   std::function<juce::Point<int>()> anchorProvider,
                                                   std::function<void (bool cancelled)> onClose,
                                                   const TimelineCalls& calls);

    /** The overlay's rectangle on the screen for an anchor point and the main window's screen
        bounds: the bubble sits 50 px above the anchor, starting 20 px left of it, kept inside the
        window (less 10 px on the right), plus the 5 px border. */
    static juce::Rectangle<int> getPlacementOnScreen (juce::Point<int> anchor, juce::Rectangle<int> mainWindowOnScreen);

    /** Saves the choice into the view state. */
    ~TemporaryLoopPauseEditor() override;

    /** The length box, the pause switch and the cancel button (for tests and help texts). */
    juce::ComboBox& getPauseLengthBox();
    juce::Button& getPauseButton();
    juce::Button& getCancelButton();

    /** The x of the arrow's tip in the editor's coordinates (the anchor's x, centred on its pixel). */
    float getArrowTipX() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TemporaryLoopPauseEditor (velmora::ApplicationContext& application, std::function<juce::Point<int>()> anchorProvider,
                              std::shared_ptr<bool> cancelled);

    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (TemporaryLoopPauseEditor)
};
} // namespace velmora::Lirado::Features::MainView
