/*
 * Drives the pause popup through the shared window fixture: a test stores a length and an on/off
 * switch in the view state, opens the popup with open(), then clicks or presses keys and reads
 * back the engine's pause, the view state and the collected close results. The view state keeps
 * the chosen length even while the pause is off, whereas the engine's value is what applies and is
 * zero then. One test also checks the popup's placement with screen coordinates. Closing by mouse
 * or key is awaited by pumping messages, so those checks come after pumpMessagesUntil.
 */
#include "TemporaryLoopTestSupport.h"

#include "features/mainview/TemporaryLoopPauseEditor.h"

using namespace temporary_loop_test;
using lirado::test::pumpMessagesUntil;
using juce::RelativeTime;

namespace mv = velmora::Lirado::Features::MainView;

namespace
{
struct TemporaryLoopPauseEditor : WindowFixture
{
    void TearDown() override
    {
        // Closes whatever popup is still open while the window exists; the base TearDown destroys
        // that window.
        token.hide (false, true);
        WindowFixture::TearDown();
    }

    /** Opens the popup pointing at `anchor` (screen); onClose results are collected. */
    mv::TemporaryLoopPauseEditor& open (juce::Point<int> anchor = { 900, 300 })
    {
        // The anchor is captured by value because the popup may ask for it after open() has
        // returned. The close callback needs the fixture to be alive, since it appends to closes.
        token = mv::TemporaryLoopPauseEditor::show (
            context, [anchor] { return anchor; }, [this] (bool cancelled) { closes.push_back (cancelled); }, recorder.makeCalls());
        auto* editor = dynamic_cast<mv::TemporaryLoopPauseEditor*> (token.getOverlay());
        // ASSERT_NE returns without a value, so it can't be used in a function that returns a
        // reference.
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // The token's overlay becomes null once the popup has closed, which can take some message
    // pumping after the click.
    bool isOpen() const { return token.getOverlay() != nullptr; }

    velmora::Lirado::Model::ViewState& viewState() { return file().viewState; }

    // Refers to the popup opened last; each open() overwrites it, while earlier tokens remain in
    // recorder.kept.
    velmora::OverlayPlacer::HideToken token;
    // One entry per closed popup, in order: true for the Cancel button, false for a click outside
    // or Escape.
    std::vector<bool> closes;
};
} // namespace

TEST_F (TemporaryLoopPauseEditor, OpeningSelectsTheNearestLengthAndWritesTheEnginePause)
{
    struct Case
    {
        double stored;
        bool enabled;
        // Ids 1, 2, 3 and 4 stand for 1, 2, 3 and 5 s. A stored 2.2 s is 0.2 from 2 and 0.8 from
        // 3, so id 2 is selected; 9 s lies past the end and gets id 4.
        int selectedId;
        double enginePause;
    };

    // 4 s lies between 3 and 5 s: the first wins. Off, the engine gets no pause whatever the length.
    for (const auto c : { Case { 4.0, true, 3, 3.0 }, Case { 0.0, true, 1, 1.0 }, Case { 2.2, true, 2, 2.0 }, Case { 9.0, true, 4, 5.0 },
                          Case { 5.0, false, 4, 0.0 } })
    {
        SCOPED_TRACE (c.stored);
        viewState().pauseAfterLoop = RelativeTime (c.stored);
        viewState().isPauseAfterLoopEnabled = c.enabled;
        // No case expects 7 s, so a matching value below proves that opening the popup wrote the
        // engine's pause.
        file().engineState.pauseAfterLoop = RelativeTime (7.0);

        auto& editor = open();
        EXPECT_EQ (editor.getPauseLengthBox().getSelectedId(), c.selectedId);
        EXPECT_EQ (editor.getPauseLengthBox().isEnabled(), c.enabled);
        EXPECT_EQ (editor.getPauseButton().getToggleState(), c.enabled);
        EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime (c.enginePause));
        token.hide (false, true);
    }
}

TEST_F (TemporaryLoopPauseEditor, ChoicesApplyAtOnceAndTheSwitchDisablesTheBox)
{
    viewState().isPauseAfterLoopEnabled = false;
    viewState().pauseAfterLoop = RelativeTime (2.0);
    auto& editor = open();
    EXPECT_FALSE (editor.getPauseLengthBox().isEnabled());
    // Opening with the switch off writes zero, although 2 s are stored; the click below brings
    // those 2 s to the engine.
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime());

    auto& button = editor.getPauseButton();
    click (button, button.getLocalBounds().getCentre());
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (editor.getPauseLengthBox().isEnabled());
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime (2.0));

    // The synchronous notification runs the box's change handler before setSelectedId returns, so
    // the engine can be checked without pumping messages.
    editor.getPauseLengthBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime (5.0));
}

TEST_F (TemporaryLoopPauseEditor, CancelEscapeAndAClickOutsideClose)
{
    // Cancel.
    auto& editor = open();
    auto& cancel = editor.getCancelButton();
    click (cancel, cancel.getLocalBounds().getCentre());
    // A fatal assertion, because the checks that follow index into closes and need the entry to be
    // there.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! closes.empty(); }, boundMs));
    EXPECT_EQ (closes, std::vector<bool> { true });

    // A click beside the bubble.
    open();
    // With the anchor at (900, 300) the popup covers x 875 to 1105 and y 245 to 295 of the window,
    // so this point is well outside it.
    click (context.mainWindow, { 200, 500 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return closes.size() == 2; }, boundMs));
    EXPECT_FALSE (closes[1]);

    // Escape, to the overlay's container.
    open();
    auto* container = token.getOverlay()->getParentComponent();
    ASSERT_NE (container, nullptr);
    // Calling the container directly makes the test independent of keyboard focus, which the
    // window may not have.
    container->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return closes.size() == 3; }, boundMs));
    EXPECT_FALSE (closes[2]);
    EXPECT_EQ (recorder.kept.size(), 3u) << "every popup's token goes to the main window";
}

TEST_F (TemporaryLoopPauseEditor, APressBesideThePopupClosesItAndReachesTheButtonUnderThePointer)
{
    // A button elsewhere in the window (the sidebar's "Downbeat >", a "..." menu): one click both
    // closes the popup and clicks the button.
    juce::TextButton button ("Downbeat >");
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.setBounds (200, 480, 120, 40);
    context.mainWindow.addAndMakeVisible (button);

    open();
    // The button's centre is at (260, 500) in the window, far from the popup. The button's click
    // is checked at once, the popup's closing only after pumping.
    click (button, button.getLocalBounds().getCentre());
    EXPECT_EQ (clicks, 1);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! isOpen(); }, boundMs));
    EXPECT_EQ (closes, std::vector<bool> { false });

    // A press inside the bubble leaves it open.
    auto& editor = open();
    auto& pause = editor.getPauseButton();
    click (pause, pause.getLocalBounds().getCentre());
    EXPECT_TRUE (isOpen());
    EXPECT_EQ (closes.size(), 1u);
    // The button is local to this test but its parent belongs to the fixture, so it is taken out
    // before it goes out of scope.
    context.mainWindow.removeChildComponent (&button);
}

TEST_F (TemporaryLoopPauseEditor, ClosingWithThePauseOffKeepsTheLength)
{
    viewState().isPauseAfterLoopEnabled = true;
    viewState().pauseAfterLoop = RelativeTime (5.0);
    auto& editor = open();
    auto& button = editor.getPauseButton();
    click (button, button.getLocalBounds().getCentre());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime());

    // The view state is checked after closing: the switch must be off and the 5 s still stored,
    // though the engine already has zero.
    token.hide (false, true);
    EXPECT_FALSE (viewState().isPauseAfterLoopEnabled.get());
    EXPECT_EQ (viewState().pauseAfterLoop.get(), RelativeTime (5.0));

    auto& again = open();
    EXPECT_EQ (again.getPauseLengthBox().getSelectedId(), 4) << "the next popup shows the same length";
    EXPECT_FALSE (again.getPauseButton().getToggleState());
}

TEST_F (TemporaryLoopPauseEditor, ThePopupStaysInsideTheWindowAndItsArrowKeepsTheAnchor)
{
    // The main window's content is 1920 x 600: 1910 px wide for the placement. Cases are given
    // relative to its top-left corner on the screen.
    struct Case
    {
        const char* name;
        juce::Point<int> anchor;
        juce::Rectangle<int> overlay;
    };

    // Unconstrained, the popup starts 25 px left of the anchor and 55 px above it: (900, 300)
    // gives (875, 245). At x = 1915 that would be 1890, but the bubble without its 5 px border
    // must end at 1910, so the popup starts at 1910 + 5 - 230 = 1685. At the left and top the
    // limit is -5, which puts the bubble at 0.
    for (const auto c : { Case { "middle", { 900, 300 }, { 875, 245, 230, 50 } }, Case { "right edge", { 1915, 300 }, { 1685, 245, 230, 50 } },
                          Case { "top edge", { 900, 10 }, { 875, -5, 230, 50 } }, Case { "top right", { 1900, 0 }, { 1685, -5, 230, 50 } },
                          Case { "left edge", { 3, 300 }, { -5, 245, 230, 50 } } })
    {
        SCOPED_TRACE (c.name);
        const auto windowOnScreen = context.mainWindow.getScreenBounds();
        // Adding the window's real position keeps the cases valid wherever the window ends up on
        // the screen.
        const auto origin = windowOnScreen.getPosition();
        const auto anchor = c.anchor + origin;
        const auto expected = c.overlay + origin;
        EXPECT_EQ (mv::TemporaryLoopPauseEditor::getPlacementOnScreen (anchor, windowOnScreen), expected);

        auto& editor = open (anchor);
        EXPECT_EQ (editor.getScreenBounds(), expected);
        // The bubble itself (without the 5 px border) lies inside the window.
        EXPECT_TRUE (windowOnScreen.contains (editor.getScreenBounds().reduced (5)));
        // When the popup is pushed sideways the arrow moves within it to stay on the anchor. For
        // "top right" the tip is at 1900 - 1685 + 0.5 = 215.5.
        EXPECT_FLOAT_EQ (editor.getArrowTipX() - 0.5f + static_cast<float> (editor.getScreenX()), static_cast<float> (anchor.x));
        token.hide (false, true);
    }

    // A window narrower than the bubble: the bubble starts at its left edge and takes its width.
    EXPECT_EQ (mv::TemporaryLoopPauseEditor::getPlacementOnScreen ({ 150, 200 }, { 100, 100, 200, 30 }), juce::Rectangle<int> (95, 95, 200, 40));
}
