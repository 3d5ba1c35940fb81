#pragma once

#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado
{
class Application;
class MainWindowContent;
} // namespace velmora::Lirado

namespace velmora::Lirado::Views
{
/** The application's one top-level window, titled "Lirado 1.2.2". Its content stacks the top bar
    above the current main view; it is the target of every overlay and keeps the hide tokens of
    those that must close when the application quits. [message thread] */
class MainWindow : public juce::DocumentWindow
{
public:
    /** The title: "Lirado" and the version. */
    static juce::String getTitle();

    /** An invisible window with the title and all three title-bar buttons, without content. */
    MainWindow();
    ~MainWindow() override;

    /** Creates the content, makes the window resizable (at least 1200 x 700 where the display leaves
        that room, see `fitToScreen`), places it at the stored bounds (constrained to a display) or the
        default, with its frame on the display once it has one, shows it and connects the key mappings: a key
        runs a command only where the window shows the main view; while a full-window overlay covers it
        the key belongs to the overlay (Ctrl+Q still quits, but for a question or message waiting for
        its answer), and the preferences and the library let through only the commands that switch
        views, open a file, toggle the full screen, the main menu or the help, quit, and the library's
        own. The keyboard focus that lands behind a covering overlay goes to it, and none stays on a
        button of the window outside the overlays. */
    void initialise (Application& application);

    /** Shows `component` (not owned) as the main-view content. Throws std::runtime_error "MainWindow
        is not initialized!" before initialise. */
    void setContent (juce::Component* component);

    /** Slides a new main menu in from the left below the top bar; nothing before initialise. */
    void showMainMenu();

    /** Keeps `token` (after dropping tokens whose overlay is gone) for `hideOverlays`. */
    void keepOverlay (const velmora::OverlayPlacer::HideToken& token);

    /** Hides every kept overlay with these arguments and forgets the tokens. */
    void hideOverlays (bool async, bool immediately);

    /** The number of kept tokens (whose overlays may be gone). */
    int getNumKeptOverlays() const noexcept;

    /** The content, or null before initialise. */
    MainWindowContent* getMainWindowContent() const;

    /** Asks the application to quit. */
    void closeButtonPressed() override;

    /** Where the window opens: `storedBounds` constrained to the user area of the display that shows
        most of it (else the main display's) when it has a size; otherwise min(1320, W) x min(800, H)
        centred in the main display's user area W x H. [any thread; pure] */
    static juce::Rectangle<int> chooseInitialBounds (juce::Rectangle<int> storedBounds,
                                                     juce::Rectangle<int> mainUserArea,
                                                     const juce::Array<juce::Rectangle<int>>& userAreas);

    /** The smallest size the window takes where the display leaves room for it, in points. */
    static constexpr int minimumWidth = 1200, minimumHeight = 700;

    /** The size limits of the window (in points) and its bounds on one display. */
    struct ScreenFit
    {
        juce::Rectangle<int> bounds;
        juce::Point<int> minimumSize, maximumSize;
    };

    /** Fits the window to a display whose usable area is `userArea` (points) at `scale` pixels per
        point, with the window manager's `frame` around it (empty while it is not known): the minimum
        size is 1200 x 700 or what the area leaves beside the frame, if less; the maximum is the
        largest window of the window system (32767 pixels) in points at that scale, so that it
        survives the window system's multiplying by the scale and maximising fills the display; the
        bounds are `wanted` resized into those limits and moved so that the window with its frame and
        title bar lies in the area. [any thread; pure] */
    static ScreenFit fitToScreen (juce::Rectangle<int> wanted, juce::Rectangle<int> userArea, juce::BorderSize<int> frame, double scale);

    /** The window manager's frame as the window system tells it at `scale` (each side's pixels cut to
        whole points), widened so that it covers every pixel of the frame: unchanged at scale 1 and
        when there is no frame, one point more on each side at any other scale (a side of 1 pixel at
        scale 2 is told as 0 points, one of 5 as 2). [any thread; pure] */
    static juce::BorderSize<int> coverFrame (juce::BorderSize<int> frame, double scale);

private:
    // Each gives the window's peer its constrainer back (JUCE's ResizableWindow does); until the window
    // is framed, each takes it away again (see keepThePlaceInTheSizeHints).
    void moved() override;
    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void keepThePlaceInTheSizeHints();

    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Views
