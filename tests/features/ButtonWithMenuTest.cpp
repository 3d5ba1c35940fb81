/*
 * Drives a button that has a command and a drop-up menu with synthetic mouse and key events, and
 * checks which of the two each gesture triggers. Events enter through the window's peer and so
 * take JUCE's normal route to the control. Their effects arrive partly through posted messages, so
 * a test sends a gesture, pumps or settles the message queue, and only then reads the command
 * count and the menu state. The remaining tests check the menu's and the chevron's geometry.
 */
#include "SharedControlsTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"

using namespace shared_controls_test;
using gesture_test::deliverPostedMessages;
using lirado::test::pumpMessagesUntil;
using velmora::Lirado::Features::MainView::ButtonWithMenu;

namespace
{
constexpr int boundMs = 3000;

/** A window whose content holds one 48 x 48 test control at (300, 300); mouse events go through the
    window's peer, keys to the focused component. */
struct ButtonWithMenuTest : ::testing::Test
{
    void SetUp() override
    {
        content.setSize (640, 480);
        content.addAndMakeVisible (control);
        control.setBounds (300, 300, 48, 48);

        window = std::make_unique<juce::DocumentWindow> ("drop-up", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        // The window adopts the content's size but does not own it; the content is a member of the
        // fixture and outlives the window.
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        window->toFront (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] {
            auto* peer = window->getPeer();

            if (peer == nullptr || ! window->isShowing())
                return false;

            // A window manager may ignore the first request for focus, so it is repeated on each
            // poll until the peer has it. The key test depends on this focus.
            if (! peer->isFocused())
                window->toFront (true);

            return peer->isFocused();
        }, boundMs));
        ASSERT_TRUE (deliverPostedMessages()); // the command buttons learn that their command is active
    }

    void TearDown() override
    {
        // The menu is closed while the window still exists; the short pump afterwards lets
        // messages posted by the closing run before the fixture's members go.
        control.shownToken.hide (false, true);
        window = nullptr;
        lirado::test::pumpMessagesFor (20);
    }

    // Sends one mouse event at a point given in the control's coordinates. Time comes from
    // eventTimeMs, which only moves by advanceMs, so the spacing of clicks does not depend on how
    // fast the test runs. Empty modifiers mean no button is down: a move, or a release if one was
    // down before.
    void send (juce::Point<int> inControl, juce::ModifierKeys mods, juce::int64 advanceMs)
    {
        auto& peer = *window->getPeer();
        const auto inPeer = peer.getComponent().getLocalPoint (&control, inControl).toFloat();
        eventTimeMs += advanceMs;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    void press (juce::Point<int> inControl, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A move without a button puts the pointer in place before the button goes down.
        send (inControl, {}, 1000); // far from the previous click: never a double click
        send (inControl, mods, 10);
    }

    void release (juce::Point<int> inControl) { send (inControl, {}, 60); }

    void click (juce::Point<int> inControl, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (inControl, mods);
        release (inControl);
    }

    /** Delivers what the click posted (the main button's click, then the command's invocation). */
    bool settle() { return deliverPostedMessages() && deliverPostedMessages() && deliverPostedMessages(); }

    size_t playCount() const { return static_cast<size_t> (std::count (context.performed.begin(), context.performed.end(), playCommandId)); }

    /** The pixel of the control's highlight square near its top-left corner. */
    juce::Colour highlightPixel()
    {
        // Painted into an image of its own, so whatever lies behind the control does not show;
        // alpha 0 means that no highlight was drawn.
        const auto snapshot = control.createComponentSnapshot (control.getLocalBounds());
        return snapshot.getPixelAt (2, 2);
    }

    ControlsContext context;
    juce::Component content;
    TestButtonWithMenu control { context.commandManager };
    std::unique_ptr<juce::DocumentWindow> window;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (ButtonWithMenuTest, ALeftClickAnywhereRunsTheCommandOnce)
{
    ASSERT_EQ (control.mainButton.getParentComponent(), &control);
    // Start as true so that the call has to switch both of them off.
    bool clicks = true, childClicks = true;
    control.mainButton.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    // The main button lies in front of the chevron, yet clicks still reach the chevron because the
    // main button takes none.
    EXPECT_GT (control.getIndexOfChildComponent (&control.mainButton), control.getIndexOfChildComponent (&control.getExpandCollapseButton()));

    // All four points lie outside the chevron, which covers x 24 to 47 and y 31 to 38.
    const juce::Point<int> points[] = { { 24, 20 } /* on the icon */, { 2, 2 }, { 45, 45 }, { 10, 40 } };
    size_t expected = 0;

    for (const auto point : points)
    {
        SCOPED_TRACE (point.toString());
        click (point);
        ++expected;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return playCount() >= expected; }, boundMs));
        // Waiting for the count alone would miss a second run that is still queued; settling first
        // lets the exact comparison find it.
        ASSERT_TRUE (settle());
        EXPECT_EQ (playCount(), expected);
        EXPECT_FALSE (control.isMenuOpen());
        EXPECT_EQ (control.menusCreated, 0);
    }
}

TEST_F (ButtonWithMenuTest, ARightClickOpensTheMenuWithoutRunningTheCommand)
{
    click ({ 24, 20 }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control.isMenuOpen(); }, boundMs));
    ASSERT_TRUE (settle());
    EXPECT_EQ (playCount(), 0u);
    EXPECT_EQ (control.menusCreated, 1);
    EXPECT_TRUE (control.getExpandCollapseButton().getToggleState());
    EXPECT_NE (control.shownToken.getOverlay(), nullptr);
}

TEST_F (ButtonWithMenuTest, ALongPressOpensTheMenuAndTheReleaseRunsNothing)
{
    press ({ 24, 20 });
    // No event is sent while the button is held: the menu has to open from real time passing in
    // the message loop.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control.isMenuOpen(); }, boundMs));
    release ({ 24, 20 });
    ASSERT_TRUE (settle());
    EXPECT_EQ (playCount(), 0u);
    EXPECT_TRUE (control.isMenuOpen()) << "the release of the long press does not dismiss the menu";
    EXPECT_EQ (control.menusCreated, 1);
}

TEST_F (ButtonWithMenuTest, AClickOnTheChevronOnlyOpensTheMenu)
{
    const auto chevron = control.getExpandCollapseButton().getBounds();
    ASSERT_EQ (chevron, juce::Rectangle<int> (24, 31, 24, 8));
    // The centre is (36, 35), well inside the control, so the chevron must take the click before
    // the rest of the control does.
    click (chevron.getCentre());
    ASSERT_TRUE (settle());
    EXPECT_TRUE (control.isMenuOpen());
    EXPECT_EQ (control.menusCreated, 1);
    EXPECT_EQ (playCount(), 0u);
}

TEST_F (ButtonWithMenuTest, NothingOpensWhenTheMenuMayNot)
{
    control.menuAllowed = false;
    const auto before = highlightPixel();

    click ({ 24, 20 }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (settle());
    EXPECT_EQ (playCount(), 0u) << "a right click runs no command";

    // With the menu refused, this held press and the chevron click further down each run the
    // command once. With the right click adding nothing, that makes the 2 expected at the end.
    press ({ 24, 20 });
    lirado::test::pumpMessagesFor (500); // past the long-press time
    EXPECT_FALSE (control.isMenuOpen());
    release ({ 24, 20 });
    ASSERT_TRUE (settle());

    click (control.getExpandCollapseButton().getBounds().getCentre());
    ASSERT_TRUE (settle());

    EXPECT_FALSE (control.isMenuOpen());
    EXPECT_EQ (control.menusCreated, 0);
    EXPECT_FALSE (control.getExpandCollapseButton().getToggleState());
    EXPECT_EQ (highlightPixel(), before);
    EXPECT_EQ (highlightPixel().getAlpha(), 0);
    // A left press that opens no menu is a plain click of the main button.
    EXPECT_EQ (playCount(), 2u);
}

TEST_F (ButtonWithMenuTest, EscapeClosesTheMenu)
{
    EXPECT_EQ (highlightPixel().getAlpha(), 0);
    click ({ 24, 20 }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control.isMenuOpen(); }, boundMs));

    const auto highlight = highlightPixel();
    const auto expected = control.findColour (0x3000043);
    EXPECT_GT (highlight.getAlpha(), 0);
    // The tolerance allows for rounding when the colour is drawn and read back.
    EXPECT_NEAR (highlight.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (highlight.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (highlight.getBlue(), expected.getBlue(), 2);
    EXPECT_TRUE (control.getExpandCollapseButton().getToggleState());

    ASSERT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The open state, the toggle and the highlight change at once, within the key press; the
    // overlay itself may go later, so that is waited for.
    EXPECT_FALSE (control.isMenuOpen());
    EXPECT_FALSE (control.getExpandCollapseButton().getToggleState());
    EXPECT_EQ (highlightPixel().getAlpha(), 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return control.shownToken.getOverlay() == nullptr; }, boundMs));

    // Closed, the control works as before and opens again.
    click ({ 24, 20 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return playCount() == 1; }, boundMs));
    click (control.getExpandCollapseButton().getBounds().getCentre());
    ASSERT_TRUE (settle());
    // Each opening makes a new menu instead of showing the old one again.
    EXPECT_EQ (control.menusCreated, 2);
}

TEST_F (ButtonWithMenuTest, TheMenuStandsAboveOrBesideTheControl)
{
    const auto controlOnScreen = control.getScreenBounds();

    struct Case
    {
        int placement;
        juce::Rectangle<int> size;
        juce::Rectangle<int> expected;
    };

    // Expected positions are derived from where the control really is, since a window manager may
    // shift the window.
    const auto b = controlOnScreen;
    // Placement 0 puts the menu on top of the control with the right edges in line; placement 1
    // puts it to the left with the bottom edges in line.
    const Case cases[] = {
        { 0, { 0, 0, 147, 81 }, { b.getRight() - 147, b.getY() - 81, 147, 81 } },
        { 0, { 0, 0, 64, 64 }, { b.getRight() - 64, b.getY() - 64, 64, 64 } },
        { 1, { 0, 0, 147, 81 }, { b.getX() - 147, b.getBottom() - 81, 147, 81 } },
        { 1, { 0, 0, 30, 20 }, { b.getX() - 30, b.getBottom() - 20, 30, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.placement);
        EXPECT_EQ (ButtonWithMenu::getMenuBoundsOnScreen (controlOnScreen, c.size, c.placement), c.expected);

        control.placement = c.placement;
        control.menuSize = c.size;
        control.openMenu();
        auto* menu = control.shownToken.getOverlay();
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (menu->getScreenBounds(), c.expected);
        // Closed before the next round, so that each case opens a menu with its own size and
        // placement.
        control.shownToken.hide (false, true);
        EXPECT_FALSE (control.isMenuOpen());
    }

    // A fixed case by hand: the control at (400, 400) on screen, 48 x 48.
    EXPECT_EQ (ButtonWithMenu::getMenuBoundsOnScreen ({ 400, 400, 48, 48 }, { 0, 0, 147, 81 }, 0), juce::Rectangle<int> (301, 319, 147, 81));
    // The control's right and bottom edges are at 448. Above: 448 - 147 = 301 and 400 - 81 = 319.
    // Beside: 400 - 147 = 253 and 448 - 81 = 367.
    EXPECT_EQ (ButtonWithMenu::getMenuBoundsOnScreen ({ 400, 400, 48, 48 }, { 0, 0, 147, 81 }, 1), juce::Rectangle<int> (253, 367, 147, 81));
}

TEST (ButtonWithMenu, ChevronBoundsForEachSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };

    // S is the square as high as the control and centred across its width, so S.x = (width -
    // height) / 2. The chevron fills its right half, from 0.65 of the height down to 0.2 above the
    // bottom, with both products cut to whole pixels. For 48 x 48: y = 31, and the height is (48 -
    // 31) - 9 = 8. With an odd height the right half gets the extra pixel, as the 3 x 3 case
    // shows.
    const Case cases[] = {
        { 48, 48, { 24, 31, 24, 8 } },  // S at (0, 0)
        { 96, 48, { 48, 31, 24, 8 } },  // S.x = 24
        { 64, 40, { 32, 26, 20, 6 } },  // S.x = 12: 12 + 20, 26, 40 - 20, (40 - 26) - 8
        { 60, 60, { 30, 39, 30, 9 } },  // 0.65 x 60 = 39 exactly, 0.2 x 60 = 12
        { 30, 48, { 15, 31, 24, 8 } },  // narrower than tall: S.x = -9
        { 10, 10, { 5, 6, 5, 2 } },
        { 3, 3, { 1, 1, 2, 2 } },       // 0.65 x 3 -> 1, 0.2 x 3 -> 0: (3 - 1) - 0
        { 0, 0, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (ButtonWithMenu::getDefaultExpandCollapseButtonBounds (c.width, c.height), c.expected);
    }
}
