/*
 * Shows the help overlay, or its tooltip-mode variant, over a fixture window, feeds it pointer and
 * key events and checks the result. Most tests call show(), which keeps the hide token and returns
 * the live overlay; they then read its markers, popup and panel, or the view state that the
 * overlay and the tests share. Showing a second overlay in one test needs the first one hidden
 * through the token beforehand. Reactions that run over the message queue are awaited with
 * pumpMessagesUntil(), while the others are checked straight after the event.
 */
#include "HelpOverlaysTestSupport.h"

#include "Screenshot.h"
#include "features/help/HelpButtonMarker.h"
#include "features/help/TooltipClientMarker.h"
#include "features/help/TooltipOverlay.h"
#include "features/help/TooltipPopup.h"
#include "features/help/TutorialsButton.h"

#include <algorithm>

using namespace help_overlays_test;
using namespace velmora::Lirado::Features::HelpOverlays;
using SourceType = juce::MouseInputSource::InputSourceType;

namespace
{
// Keeps the order of the markers, so comparing the result with a list of components checks order
// and number as well as identity.
std::vector<juce::Component*> targetsOf (const std::vector<TooltipClientMarker*>& markers)
{
    std::vector<juce::Component*> targets;

    for (auto* marker : markers)
        targets.push_back (marker->getTarget());

    return targets;
}

// Adds the overlay's lifetime and two call counters to HelpFixture, which supplies the window, the
// context and the view state.
struct HelpOverlayTest : HelpFixture
{
    /** Shows the overlay over the window as the help feature does; the welcome overlay is recorded. */
    TooltipOverlay& show (bool tooltipMode)
    {
        // Both callbacks capture the fixture and only count, so a test can tell how often the
        // overlay asked for each service without a real welcome overlay appearing.
        TooltipOverlayServices services;
        services.hideWindowOverlays = [this] { ++windowOverlaysHidden; };
        services.showWelcomeOverlay = [this] { ++welcomeShown; };
        token = showTooltipOverlay (context, tooltipMode, std::move (services));
        auto* overlay = dynamic_cast<TooltipOverlay*> (token.getOverlay());
        // An EXPECT, because a fatal ASSERT returns without a value and so can't be used in a
        // function that returns a reference.
        EXPECT_NE (overlay, nullptr);
        return *overlay;
    }

    // Runs before the base fixture is torn down, so the window and the counters still exist while
    // the overlay goes away, even after an ASSERT ended a test early. The token may by then be
    // already hidden, or never have been filled (the help button test shows no overlay), so hide()
    // has to cope with both.
    ~HelpOverlayTest() override { token.hide (false, true); }

    velmora::OverlayPlacer::HideToken token;
    int windowOverlaysHidden = 0;
    int welcomeShown = 0;
};
} // namespace

TEST_F (HelpOverlayTest, MarkersCoverTheVisibleDescribedComponents)
{
    auto& w = *window;
    auto& overlay = show (false);
    EXPECT_EQ (windowOverlaysHidden, 1);
    // Fatal, because the checks below take overlay coordinates and window coordinates to be the
    // same.
    ASSERT_EQ (overlay.getBounds(), context.mainWindow.getLocalBounds());

    // Regions (mode 1, and mode 3 only here); controls (mode 2 and tooltip clients with text); the
    // help button gets none, the hidden control none.
    EXPECT_EQ (targetsOf (overlay.getOverviewMarkers()), (std::vector<juce::Component*> { &w.overview, &w.chordLane, &w.playBar, &w.rightBar }));
    // The order matters beyond this comparison: the title checks below pick the tooltip client as
    // index 0 and the balance area as index 2.
    EXPECT_EQ (targetsOf (overlay.getDetailedMarkers()), (std::vector<juce::Component*> { &w.tooltipClient, &w.playButton, &w.balanceArea }));

    // The overview first: its markers lie over their targets; the detailed ones are hidden.
    for (auto* marker : overlay.getOverviewMarkers())
    {
        EXPECT_TRUE (marker->isVisible());
        // getLocalArea() converts from the target's own coordinates, so the check also holds for
        // targets nested inside other components.
        EXPECT_EQ (marker->getBounds(), overlay.getLocalArea (marker->getTarget(), marker->getTarget()->getLocalBounds()));
    }

    for (auto* marker : overlay.getDetailedMarkers())
        EXPECT_FALSE (marker->isVisible());

    EXPECT_EQ (overlay.getOverviewMarkers()[0]->getTitle(), "Overview");
    EXPECT_EQ (overlay.getDetailedMarkers()[0]->getTitle(), "Own tooltip");
    EXPECT_EQ (overlay.getDetailedMarkers()[2]->getTitle(), "Balance Fader");

    // A control shown while the overlay is open stays without a marker.
    w.hiddenControl.setVisible (true);
    // A component gets resized() only when its size really changes, so one pixel less in height is
    // enough to force a new layout. The width stays as it was, which the tutorials button's check
    // below relies on.
    overlay.setSize (overlay.getWidth(), overlay.getHeight() - 1);
    EXPECT_EQ (overlay.getDetailedMarkers().size(), 3u);

    // The panel reaches 251 px left of the help button and 90 px below it.
    const auto help = overlay.getLocalArea (w.helpButton.get(), w.helpButton->getLocalBounds());
    EXPECT_TRUE (overlay.getPanel().isVisible());
    // Moving the left edge by 251 and widening by the same 251 leaves the panel's right edge
    // exactly on the help button's right edge.
    EXPECT_EQ (overlay.getPanel().getBounds(), juce::Rectangle<int> (help.getX() - 251, help.getY(), help.getWidth() + 251, help.getHeight() + 90));
    EXPECT_TRUE (overlay.getTutorialsButton().isVisible());
    // Centred in the width: 2 + (1000 - 4 - 200) / 2 = 400, so the button spans 400 to 600 of
    // 1000. The 1000 is the fixture window's width and has to change along with it.
    EXPECT_EQ (overlay.getTutorialsButton().getBounds(), juce::Rectangle<int> (2 + (1000 - 4 - 200) / 2, 2, 200, 27));
    EXPECT_EQ (overlay.getTutorialsButton().getLabelText(), "SHOW TUTORIALS");
}

TEST_F (HelpOverlayTest, PointingAtAMarkerShowsItsPopupAndADoubleClickSwapsTheSets)
{
    auto& w = *window;
    auto& overlay = show (false);
    ASSERT_FALSE (viewState().isInDetailedHelpMode.get());

    // Pointing at the chord lane's marker.
    w.send (SourceType::mouse, w.chordLane, {}, juce::Point<int> (400, 250));
    auto* hovered = overlay.getHoveredMarker();
    ASSERT_NE (hovered, nullptr);
    EXPECT_EQ (hovered->getTarget(), &w.chordLane);
    EXPECT_TRUE (hovered->isHighlighted());
    EXPECT_TRUE (overlay.getPopup().isVisible());
    EXPECT_EQ (overlay.getPopup().getTitleText(), hovered->getTitle().toUpperCase());

    // A double click over the tooltip client inside the chord lane: the detailed set, with the
    // client's marker highlighted.
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Each round is a press followed by a release. Two rounds in quick succession at one spot make
    // the framework count a double click.
    for (int i = 0; i < 2; ++i)
    {
        w.send (SourceType::mouse, w.tooltipClient, mods);
        w.send (SourceType::mouse, w.tooltipClient, {});
    }

    EXPECT_TRUE (viewState().isInDetailedHelpMode.get());
    // `hovered` still points at the overview marker from before the swap, so this relies on the
    // overlay hiding the unused set and not deleting it.
    EXPECT_FALSE (hovered->isVisible());
    // No move is sent after the second release, so the overlay has to find the marker under the
    // resting pointer by itself when the sets change.
    ASSERT_NE (overlay.getHoveredMarker(), nullptr);
    EXPECT_EQ (overlay.getHoveredMarker()->getTarget(), &w.tooltipClient);
    EXPECT_EQ (overlay.getPopup().getTitleText(), "OWN TOOLTIP");

    for (auto* marker : overlay.getDetailedMarkers())
        EXPECT_TRUE (marker->isVisible());

    // The panel's toggle button swaps back; the pointer rests on the overlay's free area first.
    w.send (SourceType::mouse, context.mainWindow, {}, juce::Point<int> (500, 145));
    EXPECT_EQ (overlay.getHoveredMarker(), nullptr);
    // The button names the set it leads to, not the one on show: "Overview" in detailed mode and
    // "Detailed Help" in the overview.
    EXPECT_EQ (overlay.getPanel().detailToggleButton.getButtonText(), "Overview");
    // triggerClick() posts the click to the message queue, hence the pumping, and leaves the
    // pointer where it is. Had the pointer stayed on the tooltip client, the chord lane's marker
    // around it would be hovered after the swap and the two last checks would fail.
    overlay.getPanel().detailToggleButton.triggerClick();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! viewState().isInDetailedHelpMode.get(); }, 3000));
    EXPECT_EQ (overlay.getPanel().detailToggleButton.getButtonText(), "Detailed Help");
    EXPECT_EQ (overlay.getHoveredMarker(), nullptr);
    EXPECT_FALSE (overlay.getPopup().isVisible());
}

TEST_F (HelpOverlayTest, TheDimmingHasHolesExactlyAtTheShownMarkers)
{
    auto& overlay = show (false);

    for (const auto detailed : { false, true })
    {
        SCOPED_TRACE (detailed ? "detailed" : "overview");
        // Writes the view state directly instead of double-clicking. No messages are pumped before
        // painting, so the overlay must take up the change at once.
        viewState().isInDetailedHelpMode = detailed;
        // Cleared to transparent, so an alpha of 0 later proves that nothing was painted at that
        // pixel.
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        {
            juce::Graphics g (image);
            // Calling paint() directly draws the overlay alone. A component snapshot would include
            // the markers, panel and popup, which are child components and could cover the holes.
            overlay.paint (g);
        }

        // The image keeps premultiplied pixels: compare the colour channels within rounding.
        const auto dimming = overlay.findColour (0x300004a);
        // Alpha is stored as it is and must match exactly. Colour channels are scaled by alpha and
        // back: at alpha 128, for example, one stored step is worth about 2 in the colour read
        // back, so a small difference is no error.
        const auto isDimmed = [dimming] (juce::Colour pixel)
        {
            return pixel.getAlpha() == dimming.getAlpha() && std::abs (pixel.getRed() - dimming.getRed()) <= 4
                   && std::abs (pixel.getGreen() - dimming.getGreen()) <= 4 && std::abs (pixel.getBlue() - dimming.getBlue()) <= 4;
        };
        const auto shown = detailed ? overlay.getDetailedMarkers() : overlay.getOverviewMarkers();
        const auto hidden = detailed ? overlay.getOverviewMarkers() : overlay.getDetailedMarkers();

        for (auto* marker : shown)
        {
            const auto r = marker->getBounds();
            // getBottomRight() lies one past the last pixel: a marker at 10, 10 sized 20 x 20
            // gives 30, 30, while its last pixel is 29, 29. Testing the extreme corners also
            // proves that the holes are not rounded.
            for (const auto p : { r.getTopLeft(), r.getBottomRight() - juce::Point<int> (1, 1), r.getCentre() })
                EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << r.toString();

            // Just outside the marker's corner the window is dimmed.
            EXPECT_TRUE (isDimmed (image.getPixelAt (r.getX() - 1, r.getY() - 1))) << r.toString();
        }

        for (auto* marker : hidden)
        {
            // A hidden marker can lie within a shown one's hole, as the tooltip client does within
            // the chord lane. Its centre is then rightly clear, so only markers outside the holes
            // are checked.
            auto inside = false;
            for (auto* other : shown)
                inside = inside || other->getBounds().contains (marker->getBounds().getCentre());

            if (! inside)
            {
                EXPECT_TRUE (isDimmed (image.getPixelAt (marker->getBounds().getCentreX(), marker->getBounds().getCentreY())));
            }
        }
    }
}

TEST_F (HelpOverlayTest, ThePanelLetsClicksThroughBesideItself)
{
    for (const auto tooltipMode : { true, false })
    {
        SCOPED_TRACE (tooltipMode ? "tooltip mode" : "help overlay");
        // Built without an overlay and sized by hand: 278 px wide, and 27 + 40 = 67 px high in
        // tooltip mode or 27 + 90 = 117 px for the help overlay.
        HelpButtonMarker panel (context, tooltipMode);
        panel.setBounds (0, 0, 251 + 27, 27 + panel.getExtraHeight());
        EXPECT_EQ (panel.getExtraHeight(), tooltipMode ? 40 : 90);

        struct Case
        {
            int x, y;
            bool hit;
        };

        // Two areas take clicks: the body, x 10 to 240 and y 0 to height - 11 (56 or 106), and the
        // help button's square, x 251 to 277 and y 0 to 26. The cases probe the last pixel inside
        // and the first one outside, the gap between the two at x = 241 and the space below the
        // button.
        const Case cases[] = {
            { 10, 0, true }, { 240, panel.getHeight() - 11, true }, { 9, 5, false }, { 241, 40, false },
            { 120, panel.getHeight() - 10, false }, { 251, 0, true }, { 277, 26, true }, { 260, 27, false }, { 260, 60, false },
        };

        for (const auto& c : cases)
            EXPECT_EQ (panel.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;

        EXPECT_EQ (panel.getTitleLabel().getText(), tooltipMode ? "TOOLTIP MODE" : "HELP MODE");
        EXPECT_EQ (panel.getHelpButton().getBounds(), juce::Rectangle<int> (251, 0, 27, 27));
        // The body ends at x = 10 + 231 = 241. The button starts at 220 and ends at 236, which
        // leaves 5 px to that edge.
        EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (10 + 231 - 16 - 5, 5, 16, 16));
    }

    // In tooltip mode a click beside the panel reaches the window.
    auto& overlay = show (true);
    auto& panel = overlay.getPanel();
    ASSERT_TRUE (panel.isVisible());
    // x = 5 is left of the body, which starts at 10. getComponentAt() respects hitTest(), so
    // finding the top bar shows that both the panel and the overlay around it let the point
    // through.
    const auto beside = context.mainWindow.getLocalPoint (&panel, juce::Point<int> (5, 5));
    const auto onPanel = context.mainWindow.getLocalPoint (&panel, juce::Point<int> (50, 20));
    EXPECT_EQ (context.mainWindow.getComponentAt (beside), &window->topBar);
    // The hit may be the panel itself or one of its children, depending on what lies at that
    // point.
    EXPECT_TRUE (panel.isParentOf (context.mainWindow.getComponentAt (onPanel)) || context.mainWindow.getComponentAt (onPanel) == &panel);
}

TEST_F (HelpOverlayTest, KeysAreSwallowedAndEscapeOrTheHelpKeyEndsTheHelp)
{
    for (const auto tooltipMode : { true, false })
    {
        for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::F1Key) })
        {
            SCOPED_TRACE (key.getTextDescription() + (tooltipMode ? " tooltip mode" : " help overlay"));
            // show() creates the overlay directly and the test sets the mode itself, so that the
            // later change to none is a real one.
            viewState().helpMode = tooltipMode ? HelpMode::onlyAutoTooltips : HelpMode::overlay;
            auto& overlay = show (tooltipMode);

            // The overlay takes the keyboard focus once placed.
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&overlay] { return overlay.hasKeyboardFocus (false); }, 3000));

            // Returning true marks the key as used, so it travels no further up the parents. Ctrl
            // + P and the space bar are the play command's shortcuts, so a key passed on would
            // show up in `performed`.
            EXPECT_TRUE (overlay.keyPressed (juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 'p')));
            EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
            EXPECT_EQ (context.performed.size(), 0u) << "no other command runs";
            EXPECT_NE (viewState().helpMode.get(), HelpMode::none);

            EXPECT_TRUE (overlay.keyPressed (key));
            EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
            token.hide (false, true);
        }
    }
}

TEST_F (HelpOverlayTest, TheTutorialsButtonEndsTheHelpAndOpensTheWelcomeOverlay)
{
    viewState().helpMode = HelpMode::overlay;
    auto& overlay = show (false);
    // Press and release make one click. The mode and the counter are checked without pumping, so
    // the button has to act within the release.
    window->send (SourceType::mouse, overlay.getTutorialsButton(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    window->send (SourceType::mouse, overlay.getTutorialsButton(), {});
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
    EXPECT_EQ (welcomeShown, 1);

    // In tooltip mode the panel offers the help overlay.
    viewState().helpMode = HelpMode::onlyAutoTooltips;
    token.hide (false, true);
    auto& tooltipOverlay = show (true);
    EXPECT_FALSE (tooltipOverlay.getTutorialsButton().isVisible());
    EXPECT_EQ (tooltipOverlay.getPanel().moreHelpButton.getButtonText(), "More Help & Tutorials");
    tooltipOverlay.getPanel().moreHelpButton.triggerClick();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return viewState().helpMode.get() == HelpMode::overlay; }, 3000));
}

TEST_F (HelpOverlayTest, TooltipModeFollowsThePointer)
{
    auto& w = *window;
    auto& overlay = show (true);
    EXPECT_TRUE (overlay.getOverviewMarkers().empty());
    EXPECT_TRUE (overlay.getDetailedMarkers().empty());

    // `local` is relative to `component`, the one pointed at, while `target` is the one the popup
    // should describe. They differ for the fader, whose popup belongs to the balance area around
    // it.
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Point<int> local;
        juce::Component* target; // null: no popup
        const char* title;
    };

    // Hits and misses alternate, so each hit starts with no popup and each miss proves that the
    // previous popup goes away. The chord lane and the overview have markers in the help overlay
    // but no popup here.
    const Case cases[] = {
        { "a command button", &w.playButton, { 15, 13 }, &w.playButton, "PLAY [CTRL + P, SPACEBAR]" },
        { "empty space in a region", &w.chordLane, { 600, 250 }, nullptr, "" },
        { "the balance area over the fader", &w.fader, { 20, 100 }, &w.balanceArea, "BALANCE FADER" },
        { "empty space", &w.topBar, { 400, 25 }, nullptr, "" },
        { "a tooltip client", &w.tooltipClient, { 60, 20 }, &w.tooltipClient, "OWN TOOLTIP" },
        { "the overview region", &w.overview, { 450, 40 }, nullptr, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        w.send (SourceType::mouse, *c.component, {}, c.local);
        EXPECT_EQ (overlay.getPopupTarget(), c.target);
        EXPECT_EQ (overlay.getPopup().isVisible(), c.target != nullptr);

        if (c.target != nullptr)
        {
            EXPECT_EQ (overlay.getPopup().getTitleText(), c.title);
            // The arrow target is the whole target component in overlay coordinates, not the
            // pointer position.
            EXPECT_EQ (overlay.getPopup().getArrowTarget(), overlay.getLocalArea (c.target, c.target->getLocalBounds()));
        }
    }

    // The play button's popup carries the command's description.
    w.send (SourceType::mouse, w.playButton, {});
    EXPECT_EQ (overlay.getPopup().getDescriptionText(), "Starts playing from the cursor");

    // The window stays usable: a click on the play button runs its command.
    w.click (SourceType::mouse, w.playButton);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! context.performed.empty(); }, 3000));
    EXPECT_EQ (context.performed.back(), shared_controls_test::playCommandId);
}

TEST_F (HelpOverlayTest, TheHelpButtonTogglesTheHelpModes)
{
    auto& button = *window->helpButton;
    ASSERT_TRUE (button.isEnabled());

    // A mouse click invokes the command asynchronously: 0 -> 1 -> 0.
    window->click (SourceType::mouse, button);
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none) << "not yet: the command runs asynchronously";
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return viewState().helpMode.get() == HelpMode::onlyAutoTooltips; }, 3000));
    // The help feature tells the command manager about every change of "helpMode".
    context.commandManager.commandStatusChanged();
    // The manager passes on status changes asynchronously, so the toggle state follows only after
    // messages have been pumped.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&button] { return button.getToggleState(); }, 3000)) << "ticked: the active icon";
    window->click (SourceType::mouse, button);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return viewState().helpMode.get() == HelpMode::none; }, 3000));
    EXPECT_EQ (helpCommand->performed, 2);

    // A pen tap while no help is shown opens the help overlay at once. (A touch is handled alike, but
    // the framework's Linux layer creates no touch source, so the peer drops injected touches.)
    window->click (SourceType::pen, button);
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::overlay);
    // Still 2: the tap set the mode directly and did not go through the command. Were the command
    // used, the mode would also go to tooltips first, as it did for the mouse.
    EXPECT_EQ (helpCommand->performed, 2);

    // A pen tap while help is shown ends it through the command.
    window->click (SourceType::pen, button);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return viewState().helpMode.get() == HelpMode::none; }, 3000));
    EXPECT_EQ (helpCommand->performed, 3);

    // An inactive command, or none at all: nothing happens.
    helpCommand->active = false;
    // The button learns that the command is inactive only through this notification, so it has to
    // follow the change of `active`.
    context.commandManager.commandStatusChanged();
    lirado::test::pumpMessagesFor (30);
    EXPECT_FALSE (button.isEnabled());

    for (const auto type : { SourceType::mouse, SourceType::pen })
    {
        // The framework sends no mouse events to a disabled component. Calling mouseUp() directly
        // gets past that and tests the handler's own check; the click below takes the normal
        // route.
        button.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                          &button, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
        window->click (type, button);
    }

    // With no target the command can't be found at all. `active` goes back to true so that the
    // missing target alone has to stop the clicks.
    context.commandManager.setFirstCommandTarget (nullptr);
    helpCommand->active = true;
    window->click (SourceType::pen, button);
    window->click (SourceType::mouse, button);
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives a
    // wrongly posted command the chance to run.
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
    EXPECT_EQ (helpCommand->performed, 3);
    context.commandManager.setFirstCommandTarget (&context.target);
}

TEST_F (HelpOverlayTest, Screenshots)
{
    auto& w = *window;
    auto& overlay = show (false);
    w.send (SourceType::mouse, w.chordLane, {}, juce::Point<int> (400, 250));
    ASSERT_NE (overlay.getHoveredMarker(), nullptr);
    // Only the file's existence is checked, the pictures are for viewing. The snapshot takes the
    // main window, so the content below the overlay is included.
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "help-overview.png").existsAsFile());

    viewState().isInDetailedHelpMode = true;
    w.send (SourceType::mouse, w.balanceArea, {}, juce::Point<int> (20, 20));
    w.send (SourceType::mouse, w.balanceArea, {}, juce::Point<int> (20, 100));
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "help-detailed.png").existsAsFile());
    // The view state outlives the overlay, so the detailed mode is reset before the next one is
    // shown.
    viewState().isInDetailedHelpMode = false;

    token.hide (false, true);
    auto& tooltipOverlay = show (true);
    w.send (SourceType::mouse, w.playButton, {});
    ASSERT_EQ (tooltipOverlay.getPopupTarget(), &w.playButton);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "help-tooltip-mode.png").existsAsFile());
}
