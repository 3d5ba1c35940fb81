// The step-by-step tutorial's overlay in the running application, over a panel of our own: dimming
// with framed holes, click filtering, highlights, the layout of the message and Escape.
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "app/DemoProjectInstall.h"
#include "app/StartupSequence.h"
#include "features/CommandIds.h"
#include "features/help/CloseTutorialButton.h"
#include "features/help/StepByStepTutorial.h"
#include "features/help/TooltipPopup.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"
#include "scripting/ScriptCommandIds.h"

namespace lirado::test
{
namespace
{
using velmora::Lirado::Features::HelpOverlays::StepByStepTutorial;
using velmora::Lirado::Features::HelpOverlays::StepByStepTutorialServices;
namespace Model = velmora::Lirado::Model;

// Both ids are looked up on the overlay itself, so the expected pixels follow the colours it
// carries rather than values copied into the tests.
constexpr int dimmingColourId = 0x300004a;
constexpr int frameColourId = 0x3000050;

/** A button that paints one colour and counts the presses that reach it. */
class Swatch final : public juce::Button
{
public:
    // The swatch gets its command id at construction, because that id is how
    // highlightCommandButton() picks out the buttons of a command.
    Swatch (const juce::String& name, juce::Colour colourToUse, int commandId) : juce::Button (name), colour (colourToUse)
    {
        // With no command manager the button carries the id, but pressing it invokes nothing, so a
        // press has no effect beyond the count.
        setCommandToTrigger (nullptr, commandId, false);
    }

    void paintButton (juce::Graphics& g, bool, bool) override { g.fillAll (colour); }
    // Counts the press rather than the completed click, so a press that gets past the overlay
    // shows up even if no click follows. The base class still handles the event afterwards.
    void mouseDown (const juce::MouseEvent& event) override
    {
        ++presses;
        juce::Button::mouseDown (event);
    }

    juce::Colour colour;
    int presses = 0;
};

/** The window's content during the overlay cases: two buttons of the "ScrollRight" command, one
    such button hidden and one inside a hidden parent, a button of another command and a component
    with a tooltip id. */
class TestPanel final : public juce::Component
{
public:
    // Opaque, so laying the dimming colour over it gives the exact colour expected in a snapshot.
    static constexpr auto background = 0xff406080;

    TestPanel()
    {
        for (auto* swatch : { &first, &second, &other })
            addAndMakeVisible (swatch);

        // addChildComponent() leaves both components invisible, unlike the addAndMakeVisible()
        // calls around it.
        addChildComponent (hidden);
        addChildComponent (hiddenParent);
        // This button's own visible flag is set and only its parent is hidden, so a search that
        // checks the flag alone would wrongly include it.
        hiddenParent.addAndMakeVisible (insideHiddenParent);
        addAndMakeVisible (dial);
        velmora::setTooltipIdAndMode (dial, "tooltipStepSizeSpinner", velmora::tooltipModeControl);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (background)); }

    // Sizes are fixed while positions scale with the panel: at 1000 x 600, `first` lies at (100,
    // 240) and is 80 x 40. The bottom left corner stays free of controls, and the tests sample and
    // click there.
    void resized() override
    {
        const auto at = [this] (double x, double y) { return juce::Point<int> ((int) (x * getWidth()), (int) (y * getHeight())); };
        first.setBounds (juce::Rectangle<int> (80, 40).withPosition (at (0.1, 0.4)));
        second.setBounds (juce::Rectangle<int> (60, 30).withPosition (at (0.5, 0.65)));
        hidden.setBounds (juce::Rectangle<int> (60, 30).withPosition (at (0.3, 0.4)));
        hiddenParent.setBounds (juce::Rectangle<int> (100, 100).withPosition (at (0.3, 0.75)));
        // Relative to hiddenParent, not to the panel.
        insideHiddenParent.setBounds (10, 10, 60, 30);
        other.setBounds (juce::Rectangle<int> (60, 30).withPosition (at (0.7, 0.4)));
        dial.setBounds (juce::Rectangle<int> (50, 120).withPosition (at (0.85, 0.15)));
    }

    // Uses the same name lookup as scripts, so highlightCommandButton ("ScrollRight") and the four
    // buttons given that name agree on the id.
    Swatch first { "first", juce::Colour (0xffe0c020), velmora::Lirado::Scripting::findScriptCommandId ("ScrollRight") };
    Swatch second { "second", juce::Colour (0xff20c0e0), velmora::Lirado::Scripting::findScriptCommandId ("ScrollRight") };
    Swatch hidden { "hidden", juce::Colour (0xffc02020), velmora::Lirado::Scripting::findScriptCommandId ("ScrollRight") };
    Swatch insideHiddenParent { "inside", juce::Colour (0xffc02020), velmora::Lirado::Scripting::findScriptCommandId ("ScrollRight") };
    Swatch other { "other", juce::Colour (0xff20e020), velmora::Lirado::Scripting::findScriptCommandId ("PlayPause") };
    juce::Component hiddenParent;
    juce::Component dial;
};

// Allows a small difference, since the renderer and Colour::overlaidWith() may round a blend
// differently.
bool closeTo (juce::Colour a, juce::Colour b)
{
    return lirado::test::coloursNear (a, b, 2);
}

// Eight hex digits with alpha first, for example FF406080 for the panel's background, to make a
// failed pixel check readable.
std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// Each test calls showOverPanel() itself; SetUp() only prepares the settings, so the application
// is not yet running when a test body begins.
class TutorialTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;

        writeSettingsFile();
    }

    void TearDown() override
    {
        // The fixture owns the panel and the window is handed a bare pointer, so the window gives
        // it up before the base class takes the application down. Either pointer can be null if a
        // test stopped early.
        if (app != nullptr && panel != nullptr)
            app->releaseMainWindowContent (panel.get());

        FrameFixture::TearDown();
    }

    // Null when no tutorial overlay is found, which is how the tests recognise that it has closed.
    StepByStepTutorial* tutorial() const { return findOverlay<StepByStepTutorial>(); }

    /** The services the application gives the tutorial, with `script` in place of the built-in one
        when given. */
    StepByStepTutorialServices makeServices (const juce::String& script = {})
    {
        StepByStepTutorialServices services;
        services.hideWindowOverlays = [this] { app->getMainWindow().hideOverlays (false, true); };
        services.demoProjectFile = velmora::Lirado::installDemoProject (false);
        services.script = script;
        return services;
    }

    /** Starts the application with the test panel as the window's content and shows a tutorial whose
        script only waits. */
    StepByStepTutorial* showOverPanel()
    {
        // The order matters: the window exists only once the application runs, and the panel must
        // be its content before the tutorial covers it.
        startApplication();
        panel = std::make_unique<TestPanel>();
        app->setMainWindowContent (panel.get());
        pumpMessagesFor (20);
        // Ten minutes of sleep outlasts the test, so the overlay changes only through the calls
        // and input of the test itself.
        StepByStepTutorial::show (*app, makeServices ("Tutorial.sleep(600000);"));
        // The overlay counts as ready once it has a width, since the tests read bounds and pixels.
        // The result of the wait is ignored: after a timeout tutorial() may be null, so callers
        // assert on it.
        pumpMessagesUntil ([this] { return tutorial() != nullptr && tutorial()->getWidth() > 0; });
        return tutorial();
    }

    // At scale 1 and from the window's origin, a point from inWindow() can be used directly as a
    // pixel position in the image.
    juce::Image snapshotWindow() { return app->getMainWindow().createComponentSnapshot (app->getMainWindow().getLocalBounds(), true, 1.0f); }

    juce::Point<int> inWindow (juce::Component& c, juce::Point<int> p) { return app->getMainWindow().getLocalPoint (&c, p); }

    std::unique_ptr<TestPanel> panel;
};
} // namespace

TEST_F (TutorialTest, RightAfterShowTheWholeWindowIsDimmedAndOnlyTheCloseButtonTakesClicks)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->getMessageLabel().getText().isEmpty());
    EXPECT_FALSE (overlay->getNextButton().isVisible());
    EXPECT_FALSE (overlay->getPopup().isVisible());
    EXPECT_TRUE (overlay->getHighlights().empty());
    // The overlay is a match for the whole content area, so no strip at the edge is left undimmed
    // or clickable.
    EXPECT_EQ (overlay->getBounds(), app->getMainWindow().getContentComponent()->getLocalBounds());

    const auto image = snapshotWindow();
    const auto dimmed = juce::Colour (TestPanel::background).overlaidWith (overlay->findColour (dimmingColourId));
    const auto firstCentre = inWindow (panel->first, panel->first.getLocalBounds().getCentre());
    const auto panelPoint = inWindow (*panel, { 10, panel->getHeight() - 10 });
    EXPECT_TRUE (closeTo (image.getPixelAt (panelPoint.x, panelPoint.y), dimmed)) << describe (image.getPixelAt (panelPoint.x, panelPoint.y));
    // Without a highlight even a button is covered: its centre must not show its own colour.
    EXPECT_FALSE (closeTo (image.getPixelAt (firstCentre.x, firstCentre.y), panel->first.colour));

    click (panel->first);
    click (panel->other);
    EXPECT_EQ (panel->first.presses, 0);
    EXPECT_EQ (panel->other.presses, 0);
    // Clicks on the dimmed area are swallowed and do not dismiss the tutorial.
    EXPECT_EQ (tutorial(), overlay);
}

TEST_F (TutorialTest, HighlightsAreHolesInTheDimmingFramedThreePixelsWide)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);
    const auto before = juce::Colour (TestPanel::background);
    const auto dimmed = before.overlaidWith (overlay->findColour (dimmingColourId));
    const auto frame = overlay->findColour (frameColourId);

    overlay->highlightCommandButton ("ScrollRight");
    overlay->highlightComponentWithTooltipId ("tooltipStepSizeSpinner");
    // Two visible "ScrollRight" buttons plus the dial; the hidden button and the one in the hidden
    // parent are left out.
    ASSERT_EQ (overlay->getHighlights().size(), 3u);
    pumpMessagesFor (20);
    const auto image = snapshotWindow();
    saveComponentSnapshot (app->getMainWindow(), "tutorial-highlights.png");

    for (auto* swatch : { &panel->first, &panel->second })
    {
        SCOPED_TRACE (swatch->getName());
        const auto left = inWindow (*swatch, {});
        // The row through the control's middle crosses the left edge well away from the frame's
        // corners.
        const auto y = inWindow (*swatch, swatch->getLocalBounds().getCentre()).y;
        const auto pixel = [&image, y] (int x) { return image.getPixelAt (x, y); };

        // Outside the frame: dimmed; the frame: 2 px outside the control and 1 px on it; inside: as it is.
        EXPECT_TRUE (closeTo (pixel (left.x - 3), dimmed)) << describe (pixel (left.x - 3));
        // For a control whose left edge is at x = 100, pixel 97 is dimmed, 98 and 99 are frame
        // over dimming, 100 is frame over the control and 101 is the bare control.
        EXPECT_TRUE (closeTo (pixel (left.x - 2), dimmed.overlaidWith (frame))) << describe (pixel (left.x - 2));
        EXPECT_TRUE (closeTo (pixel (left.x - 1), dimmed.overlaidWith (frame))) << describe (pixel (left.x - 1));
        EXPECT_TRUE (closeTo (pixel (left.x), swatch->colour.overlaidWith (frame))) << describe (pixel (left.x));
        EXPECT_TRUE (closeTo (pixel (left.x + 1), swatch->colour)) << describe (pixel (left.x + 1));
        const auto centre = inWindow (*swatch, swatch->getLocalBounds().getCentre());
        EXPECT_TRUE (closeTo (image.getPixelAt (centre.x, centre.y), swatch->colour));
    }

    // The hidden buttons stay dimmed.
    const auto hiddenCentre = inWindow (*panel, panel->hidden.getBounds().getCentre());
    // The hidden button paints nothing, so what shows at its place is the panel's background under
    // the dimming.
    EXPECT_TRUE (closeTo (image.getPixelAt (hiddenCentre.x, hiddenCentre.y), dimmed));
}

TEST_F (TutorialTest, ClicksReachOnlyHighlightedControlsAndTheCloseButton)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);
    overlay->highlightCommandButton ("ScrollRight");

    click (panel->first);
    click (panel->second);
    click (panel->other);
    click (*panel, { 10, panel->getHeight() - 10 });
    // One highlight call opens the way to both buttons of the command, each receiving exactly its
    // one press.
    EXPECT_EQ (panel->first.presses, 1);
    EXPECT_EQ (panel->second.presses, 1);
    EXPECT_EQ (panel->other.presses, 0);
    EXPECT_EQ (tutorial(), overlay);

    // The close button stops the script; the run's end hides the overlay.
    click (overlay->getCloseButton(), { 5, 5 });
    // The overlay goes away only after the script's run has ended, so the test has to pump
    // messages instead of checking at once.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return tutorial() == nullptr; }));
}

TEST_F (TutorialTest, HighlightsFindEveryVisibleControlAndThePopupPointsAtTheFirst)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);

    const struct
    {
        const char* name;
        std::function<void()> highlight;
        // The order counts: the comparison is element by element, and the first entry is the
        // control the popup must point at.
        std::vector<juce::Component*> expected;
    } cases[] = {
        { "two visible buttons of the command", [&] { overlay->highlightCommandButton ("ScrollRight"); }, { &panel->first, &panel->second } },
        { "a command scripts do not know", [&] { overlay->highlightCommandButton ("ShowHelp"); }, {} },
        { "a tooltip id", [&] { overlay->highlightComponentWithTooltipId ("tooltipStepSizeSpinner"); }, { &panel->dial } },
        { "an empty tooltip id", [&] { overlay->highlightComponentWithTooltipId (""); }, {} },
        { "highlights add up until reset",
          [&] {
              // "PlayPause" is highlighted first, so `other` leads the list and becomes the
              // popup's target although more controls follow.
              overlay->highlightCommandButton ("PlayPause");
              overlay->highlightCommandButton ("ScrollRight");
          },
          { &panel->other, &panel->first, &panel->second } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Highlights accumulate, so without this reset each case would also see those of the case
        // before.
        overlay->resetHighlights();
        c.highlight();
        EXPECT_EQ (overlay->getHighlights(), c.expected);

        overlay->showTooltip ("title", "description");
        // A tooltip needs something to point at: with no highlight, showTooltip() leaves the popup
        // hidden.
        EXPECT_EQ (overlay->getPopup().isVisible(), ! c.expected.empty());

        if (! c.expected.empty())
        {
            auto* first = c.expected.front();
            // The arrow target is in the overlay's coordinates, hence the conversion from the
            // control's own.
            EXPECT_EQ (overlay->getPopup().getArrowTarget(), overlay->getLocalArea (first, first->getLocalBounds()));
            EXPECT_EQ (overlay->getPopup().getTitleText(), "TITLE");
        }
    }

    // The last case left the popup visible, so this checks that showTooltip() without highlights
    // also hides one already on screen.
    overlay->resetHighlights();
    overlay->showTooltip ("title", "description");
    EXPECT_FALSE (overlay->getPopup().isVisible());

    // A highlighted control that goes away leaves no hole and no popup target.
    auto passing = std::make_unique<Swatch> ("passing", juce::Colours::white, velmora::Lirado::Scripting::findScriptCommandId ("ToggleMetronome"));
    passing->setBounds (20, 20, 30, 30);
    panel->addAndMakeVisible (*passing);
    overlay->highlightCommandButton ("ToggleMetronome");
    EXPECT_EQ (overlay->getHighlights().size(), 1u);
    // Deletes the control while it is highlighted; the overlay must notice by itself, with no
    // reset in between.
    passing.reset();
    EXPECT_TRUE (overlay->getHighlights().empty());
    overlay->showTooltip ("title", "description");
    EXPECT_FALSE (overlay->getPopup().isVisible());
    // Makes the overlay paint once more after the deletion, which would touch the dead control if
    // a pointer to it were still used.
    overlay->repaint();
    pumpMessagesFor (20);
}

TEST_F (TutorialTest, MessageSizesToItsWidestLineAndTheCloseButtonSitsAtTheTopCentre)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);
    auto& label = overlay->getMessageLabel();
    const auto font = label.getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 25.0f);

    overlay->setMessage ("A short line\nThe longest line of the three\nmiddle line");
    // The longest line is the middle one, so a width taken from the first or last line would fail.
    // The 3 is added to the text width, and the tolerance covers rounding.
    EXPECT_NEAR (label.getWidth(), font.getStringWidth ("The longest line of the three") + 3, 1);
    // Ten line heights, 10 x 25 = 250 px, although the message has just three lines.
    EXPECT_NEAR (label.getHeight(), 10.0f * font.getHeight(), 1.0f);
    const auto centreY = label.getBounds().getCentreY();
    EXPECT_NEAR (label.getBounds().getCentreX(), overlay->getWidth() / 2, 1);
    saveComponentSnapshot (app->getMainWindow(), "tutorial-message.png");

    overlay->setMessage ("");
    EXPECT_TRUE (label.getText().isEmpty());
    EXPECT_NEAR (label.getWidth(), 3, 1);
    // Clearing the text narrows the label to about 3 px but does not move it vertically.
    EXPECT_EQ (label.getBounds().getCentreY(), centreY);

    const auto inner = overlay->getLocalBounds().reduced (2);
    // In an overlay 1000 px wide, inner starts at 2 and is 996 wide, so the button's x is 2 + (996
    // - 90) / 2 = 455 and its y is 2.
    EXPECT_EQ (overlay->getCloseButton().getBounds(), juce::Rectangle<int> (inner.getX() + (inner.getWidth() - 90) / 2, inner.getY(), 90, 27));
    EXPECT_EQ (overlay->getCloseButton().getLabelText(), "CLOSE");
}

TEST_F (TutorialTest, EscapeHidesTheTutorialKeyboard)
{
    auto* overlay = showOverPanel();
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (focusMainWindow());
    // Passing true accepts focus on a child of the overlay as well; the key press below reaches
    // the overlay only once focus is there.
    ASSERT_TRUE (pumpMessagesUntil ([overlay] { return overlay->hasKeyboardFocus (true); }));

    // Other keys are not the overlay's.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress ('x')));
    // Escape with a modifier is refused too. Returning false leaves the key to other handlers.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (tutorial(), overlay);

    pressKey (juce::KeyPress::escapeKey);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return tutorial() == nullptr; }));
}
} // namespace lirado::test
