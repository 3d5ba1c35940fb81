/*
 * Exercises OverlayPlacer against a real window: where an overlay lands, which input reaches it,
 * what dismisses it, and when it is deleted. A test fills in Options, hands an overlay over to
 * show or showAnimated, and afterwards follows it only through the returned token, whose
 * getOverlay turns null once the overlay is gone. Because the overlay may be deleted at any step,
 * what it saw is kept in a shared OverlayLog that the fixture also holds. Asynchronous hiding and
 * animations advance only while messages are pumped, so the order of hide, check and pump matters:
 * checks placed before a pump show what happens within the call itself.
 */
#include "kit/OverlayPlacer.h"

#include "MessagePump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

namespace OverlayPlacer = velmora::OverlayPlacer;
using lirado::test::bringToFrontWithFocus;
using lirado::test::pumpMessagesUntil;

namespace
{
// Upper limit in milliseconds for the waits in these tests; it is far longer than the animations
// need, so running into it means that the condition did not come true.
constexpr int boundMs = 3000;

/** What an overlay saw of its own life; outlives the overlay. */
struct OverlayLog
{
    int clicks = 0;
    bool deleted = false;
    // Holds the final bounds after the overlay is gone, which is how the slide-out test learns
    // where the animation ended.
    juce::Rectangle<int> lastBounds;
};

/** A plain overlay that paints itself and reports its bounds, clicks and deletion. */
struct TestOverlay : juce::Component
{
    // The log is shared with the test, so the destructor can still write to it and the test can
    // read it afterwards.
    TestOverlay (std::shared_ptr<OverlayLog> logToUse, juce::Colour colourToUse)
        : log (std::move (logToUse)), colour (colourToUse)
    {
    }

    ~TestOverlay() override { log->deleted = true; }

    void paint (juce::Graphics& g) override
    {
        // The fill is opaque and the border only two pixels wide, so a pixel sampled further
        // inside has exactly the overlay's colour.
        g.fillAll (colour);
        g.setColour (juce::Colours::white);
        g.drawRect (getLocalBounds(), 2);
    }

    // JUCE reports a change of position and a change of size separately, so both callbacks have to
    // record the bounds.
    void moved() override { log->lastBounds = getBounds(); }
    void resized() override { log->lastBounds = getBounds(); }
    void mouseUp (const juce::MouseEvent&) override { ++log->clicks; }

    std::shared_ptr<OverlayLog> log;
    juce::Colour colour;
};

/** An overlay with the placer's own base: it can hide itself and follow an outside value. */
struct SelfHidingOverlay : TestOverlay, OverlayPlacer::Overlay
{
    using TestOverlay::TestOverlay;
};

/** The window content: a component below the overlays that counts the clicks it receives. */
struct Content : juce::Component
{
    // Stands for the ordinary window content. Its click count tells whether an overlay's container
    // let a click through or kept it.
    struct Below : juce::Component
    {
        void mouseUp (const juce::MouseEvent&) override { ++clicks; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::seagreen); }
        int clicks = 0;
    };

    // The size is set last because that triggers resized, which places the component below at (20,
    // 20) with 100 by 60 pixels. Clicks meant for it must fall inside that area.
    Content()
    {
        addAndMakeVisible (below);
        setSize (640, 480);
    }

    void resized() override { below.setBounds (20, 20, 100, 60); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    Below below;
};

// In the 640 by 480 content this gives x = (640 - 200) / 2 = 220 and y = (480 - 120) / 2 = 180,
// the rectangle the tests compare with and choose their click points by.
OverlayPlacer::Coordinates centred (const juce::Component& target)
{
    return OverlayPlacer::Coordinates::inTarget (target.getLocalBounds().withSizeKeepingCentre (200, 120));
}

// Gives each test a visible, focused window around a Content, plus helpers that send input through
// the window's peer, so that JUCE's own hit testing and focus decide who receives it.
struct OverlayPlacerTest : ::testing::Test
{
    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow> ("overlays", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        // The window only refers to the content and does not own it; passing true makes the window
        // take its size from the content, which therefore stays at 640 by 480.
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        ASSERT_TRUE (bringToFrontWithFocus (*window, boundMs));
    }

    void TearDown() override
    {
        // The window goes first, while the content it points to still exists as a member of the
        // fixture.
        window = nullptr;
        // Deletions posted by hidden containers run here rather than in the next test.
        lirado::test::pumpMessagesFor (20);
    }

    // Logs are stored in order of creation: logs[0] belongs to the first overlay of a test and
    // logs.back() to the newest, whether or not that overlay still exists.
    std::unique_ptr<TestOverlay> makeOverlay (juce::Colour colour = juce::Colours::cornflowerblue)
    {
        auto log = std::make_shared<OverlayLog>();
        logs.push_back (log);
        return std::make_unique<TestOverlay> (log, colour);
    }

    // Works only while the window is on the desktop, because the peer pointer is dereferenced
    // unchecked.
    juce::ComponentPeer& peer() { return *window->getPeer(); }

    void sendMouse (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods)
    {
        // The peer expects positions relative to its own component, so the point is converted from
        // the coordinates of whichever component the test names.
        const auto inPeer = peer().getComponent().getLocalPoint (&component, position).toFloat();
        eventTimeMs += 500; // far enough apart that consecutive clicks are not double clicks
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTimeMs);
    }

    // The first event moves the pointer there with no button held, so that the next one counts as
    // a new press at this spot. Press and release share one position, so nothing is dragged.
    void click (juce::Component& component, juce::Point<int> position)
    {
        sendMouse (component, position, {});
        sendMouse (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        sendMouse (component, position, {});
    }

    // Returns whether a component used the key. JUCE offers it to the focused component first and
    // then to its parents, so the result depends on which overlay has the focus.
    bool pressKey (int keyCode) { return peer().handleKeyPress (juce::KeyPress (keyCode)); }

    // Gives null when the overlay is gone, has no parent, or sits in something other than a
    // Container.
    static OverlayPlacer::Container* containerOf (const OverlayPlacer::HideToken& token)
    {
        auto* overlay = token.getOverlay();
        return overlay != nullptr ? dynamic_cast<OverlayPlacer::Container*> (overlay->getParentComponent()) : nullptr;
    }

    // Pumping is essential here: an asynchronous deletion is carried out by the message loop and
    // would not happen in a plain wait.
    static bool waitUntilGone (const OverlayPlacer::HideToken& token)
    {
        return pumpMessagesUntil ([&token] { return token.getOverlay() == nullptr; }, boundMs);
    }

    // Declared before the window so that it is destroyed after it, as the window keeps a pointer
    // to it.
    Content content;
    std::unique_ptr<juce::DocumentWindow> window;
    std::vector<std::shared_ptr<OverlayLog>> logs;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (OverlayPlacerTest, ShowsAboveTheWindowContentAtItsPlacement)
{
    OverlayPlacer::Options options;
    options.placement = centred;
    // The window itself is passed as the target, yet the container has to end up in the window's
    // content component and cover all of it.
    const auto token = OverlayPlacer::show (makeOverlay(), *window, options);

    auto* container = containerOf (token);
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getParentComponent(), &content);
    EXPECT_EQ (container->getBounds(), content.getLocalBounds());
    EXPECT_EQ (token.getOverlay()->getBounds(), juce::Rectangle<int> (220, 180, 200, 120));
    EXPECT_TRUE (container->hasKeyboardFocus (true));
    // The options can also work out the placement on their own; it must agree with where the
    // overlay was really put.
    EXPECT_EQ (options.getPlacementInTarget (content), token.getOverlay()->getBounds());
}

TEST_F (OverlayPlacerTest, ScreenPlacementIsConvertedIntoTheTarget)
{
    OverlayPlacer::Options options;
    // The rectangle is built from the target's screen origin, so converting it back must cancel
    // that origin and leave (30, 40), wherever the window stands.
    options.placement = [] (const juce::Component& target) {
        const auto origin = target.getScreenPosition();
        return OverlayPlacer::Coordinates::onScreen ({ origin.x + 30, origin.y + 40, 50, 60 });
    };
    const auto token = OverlayPlacer::show (makeOverlay(), content, options);
    ASSERT_NE (token.getOverlay(), nullptr);
    EXPECT_EQ (token.getOverlay()->getBounds(), juce::Rectangle<int> (30, 40, 50, 60));
    EXPECT_EQ (options.getPlacementInTarget (content), juce::Rectangle<int> (30, 40, 50, 60));
}

TEST_F (OverlayPlacerTest, NothingIsShownWithoutAnOverlayOrAWindowContent)
{
    OverlayPlacer::Options options;
    options.placement = centred;
    EXPECT_EQ (OverlayPlacer::show (nullptr, content, options).getOverlay(), nullptr);

    // This window never gets a content component, so there is nothing to put the overlay into.
    juce::DocumentWindow empty ("empty", juce::Colours::black, 0, true);
    auto overlay = makeOverlay();
    const auto token = OverlayPlacer::show (std::move (overlay), empty, options);
    EXPECT_EQ (token.getOverlay(), nullptr);
    // Ownership was handed over with the call, so a refused overlay must be deleted and not
    // leaked.
    EXPECT_TRUE (logs.back()->deleted);
    token.hide (false); // an empty token does nothing
}

TEST_F (OverlayPlacerTest, NewestOverlayIsOnTopFocusedAndFirstToGoOnEscape)
{
    int firstHidden = 0;
    int secondHidden = 0;

    // One options object is changed and used for both overlays. The two counters therefore also
    // tell whether the first overlay kept its own callback after onHidden was replaced.
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::modal;
    options.placement = centred;
    options.backdropPainter = [] (juce::Component&, juce::Graphics& g) { g.fillAll (juce::Colours::black.withAlpha (0.4f)); };

    options.onHidden = [&firstHidden] { ++firstHidden; };
    const auto first = OverlayPlacer::show (makeOverlay (juce::Colours::cornflowerblue), content, options);

    // Shifted by (60, 40), the second overlay spans x 280 to 480 and y 220 to 340, while the first
    // spans x 220 to 420 and y 180 to 300. They overlap, but each also has a part of its own.
    options.placement = [] (const juce::Component& target) {
        return OverlayPlacer::Coordinates::inTarget (target.getLocalBounds().withSizeKeepingCentre (200, 120).translated (60, 40));
    };
    options.onHidden = [&secondHidden] { ++secondHidden; };
    const auto second = OverlayPlacer::show (makeOverlay (juce::Colours::orange), content, options);

    auto* firstContainer = containerOf (first);
    auto* secondContainer = containerOf (second);
    ASSERT_NE (firstContainer, nullptr);
    ASSERT_NE (secondContainer, nullptr);
    // In JUCE a higher child index means further to the front: the component below comes first,
    // then the first container, then the second.
    EXPECT_GT (content.getIndexOfChildComponent (secondContainer), content.getIndexOfChildComponent (firstContainer));
    EXPECT_GT (content.getIndexOfChildComponent (firstContainer), content.getIndexOfChildComponent (&content.below));
    EXPECT_TRUE (secondContainer->hasKeyboardFocus (true));
    EXPECT_FALSE (firstContainer->hasKeyboardFocus (true));

    // Where the two overlap, the newer one is hit.
    EXPECT_EQ (content.getComponentAt (300, 250), second.getOverlay());

    const auto file = lirado::test::saveComponentSnapshot (content, "kit-overlays-stacked.png");
    EXPECT_TRUE (file.existsAsFile());
    // PNG is lossless, so colours read back from the file can be compared exactly.
    const auto snapshot = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getPixelAt (400, 300).getARGB(), juce::Colours::orange.getARGB());    // second above first
    // The first overlay lies beneath the second one's backdrop.
    const auto firstSeen = snapshot.getPixelAt (240, 200);
    // The point (240, 200) lies left of the second overlay, so the first one shows there through a
    // black layer of 40 percent. The tolerance of 2 per channel allows for rounding in the
    // blending.
    const auto firstExpected = juce::Colours::cornflowerblue.overlaidWith (juce::Colours::black.withAlpha (0.4f));
    EXPECT_NEAR (firstSeen.getRed(), firstExpected.getRed(), 2);
    EXPECT_NEAR (firstSeen.getGreen(), firstExpected.getGreen(), 2);
    EXPECT_NEAR (firstSeen.getBlue(), firstExpected.getBlue(), 2);
    const auto backdrop = snapshot.getPixelAt (600, 20);                                      // two dark backdrops
    EXPECT_LT (backdrop.getBrightness(), juce::Colours::darkslategrey.getBrightness());

    // The same on the real screen, once the window has been painted.
    const auto secondCentreOnScreen = second.getOverlay()->getScreenBounds().getCentre();
    // The point checked is (380, 280) in the content, which both overlays cover, so orange proves
    // the stacking on screen. The grab is repeated because the window is painted only as messages
    // are handled.
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        const auto screen = lirado::test::grabScreen();
        return screen.isValid()
               && screen.getPixelAt (secondCentreOnScreen.x, secondCentreOnScreen.y).getARGB() == juce::Colours::orange.getARGB();
    }, boundMs));
    lirado::test::saveScreenshot ("kit-overlays-stacked-screen.png");

    // Escape goes to the focused overlay alone. Its callback has already run when the key press
    // returns, before any message is pumped; the deletion is waited for separately.
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_EQ (secondHidden, 1);
    EXPECT_EQ (firstHidden, 0);
    ASSERT_TRUE (waitUntilGone (second));
    EXPECT_NE (first.getOverlay(), nullptr);
    EXPECT_TRUE (logs[1]->deleted);
    EXPECT_FALSE (logs[0]->deleted);

    // Hiding twice must be harmless: the second call finds the overlay already on its way out and
    // may not notify again.
    first.hide (true);
    first.hide (true);
    ASSERT_TRUE (waitUntilGone (first));
    EXPECT_EQ (firstHidden, 1);
    EXPECT_EQ (secondHidden, 1);
}

TEST_F (OverlayPlacerTest, ModalBackdropClickDismissesButAClickOnTheOverlayDoesNot)
{
    int hidden = 0;
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::modal;
    options.placement = centred;
    options.onHidden = [&hidden] { ++hidden; };
    const auto token = OverlayPlacer::show (makeOverlay(), content, options);
    auto* overlay = token.getOverlay();
    ASSERT_NE (overlay, nullptr);

    click (*overlay, { 10, 10 });
    EXPECT_EQ (logs[0]->clicks, 1);
    EXPECT_EQ (hidden, 0);

    // The point lies inside the component below, so its click count staying at 0 shows that the
    // modal container kept the click instead of passing it on.
    click (content, { 30, 30 }); // on the backdrop, above the component below
    EXPECT_EQ (content.below.clicks, 0);
    EXPECT_EQ (hidden, 1);
    EXPECT_TRUE (waitUntilGone (token));
}

TEST_F (OverlayPlacerTest, DismissFilterDecidesForMouseAndKeys)
{
    struct Case
    {
        const char* name;
        // Exactly one of the two pointers tells what happened: a click comes with a mouse event, a
        // key press with a key. A filter has to test for null before it looks at either.
        std::function<bool (const juce::MouseEvent*, const juce::KeyPress*)> filter;
        bool backdropClickDismisses;
        bool escapeDismisses;
        bool returnDismisses;
    };

    const auto escapeOnly = [] (const juce::MouseEvent* event, const juce::KeyPress* key) {
        return event == nullptr && key != nullptr && key->getKeyCode() == juce::KeyPress::escapeKey;
    };
    const auto returnOnly = [] (const juce::MouseEvent*, const juce::KeyPress* key) {
        return key != nullptr && key->getKeyCode() == juce::KeyPress::returnKey;
    };

    // Without a filter, a backdrop click and Escape dismiss the overlay and Return does not. A
    // filter replaces that rule entirely: "return only" makes Return work and switches off the
    // other two.
    const Case cases[] = {
        { "no filter", {}, true, true, false },
        { "escape only", escapeOnly, false, true, false },
        { "return only", returnOnly, false, false, true },
        { "mouse only", [] (const juce::MouseEvent* event, const juce::KeyPress*) { return event != nullptr; }, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each round shows a new overlay and tries one way out: 0 is a click on the backdrop, 1 is
        // Escape and 2 is Return.
        for (const auto dismissal : { 0, 1, 2 })
        {
            int hidden = 0;
            OverlayPlacer::Options options;
            options.mode = OverlayPlacer::modal;
            options.placement = centred;
            options.dismissFilter = c.filter;
            options.onHidden = [&hidden] { ++hidden; };
            const auto token = OverlayPlacer::show (makeOverlay(), content, options);
            ASSERT_NE (token.getOverlay(), nullptr);

            bool expected = false;

            if (dismissal == 0)
            {
                click (content, { 600, 440 });
                expected = c.backdropClickDismisses;
            }
            else
            {
                const auto key = dismissal == 1 ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey;
                const auto consumed = pressKey (key);
                expected = dismissal == 1 ? c.escapeDismisses : c.returnDismisses;
                // A key that does not dismiss the overlay must be reported as unused, so that
                // others can still handle it.
                EXPECT_EQ (consumed, expected) << "key " << dismissal;
            }

            EXPECT_EQ (hidden, expected ? 1 : 0) << "dismissal " << dismissal;

            // The callback refers to a counter that lives only for this round, so the overlay has
            // to be gone before the round ends. One that was not dismissed is removed at once,
            // which brings its counter to 1 as well.
            if (expected)
                EXPECT_TRUE (waitUntilGone (token));
            else
                token.hide (false, true);

            EXPECT_EQ (token.getOverlay(), nullptr);
            EXPECT_EQ (hidden, 1);
        }
    }
}

TEST_F (OverlayPlacerTest, PassThroughLetsClicksThroughAndIgnoresEscape)
{
    int hidden = 0;
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::passThrough;
    options.placement = centred;
    options.onHidden = [&hidden] { ++hidden; };
    const auto token = OverlayPlacer::show (makeOverlay(), content, options);
    ASSERT_NE (token.getOverlay(), nullptr);

    // The container covers the whole content here too, but in this mode it must not catch clicks
    // outside the overlay.
    click (content, { 50, 50 }); // beside the overlay, on the component below
    EXPECT_EQ (content.below.clicks, 1);

    click (*token.getOverlay(), { 5, 5 }); // the overlay itself still takes its clicks
    EXPECT_EQ (logs[0]->clicks, 1);

    // The key has to come back unused, leaving Escape to the rest of the window.
    EXPECT_FALSE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_EQ (hidden, 0);
    EXPECT_NE (token.getOverlay(), nullptr);

    token.hide (false);
    EXPECT_EQ (hidden, 1);
}

TEST_F (OverlayPlacerTest, ResizingTheTargetReplacesTheOverlay)
{
    OverlayPlacer::Options options;
    // The content starts at 640 by 480, which gives (0, 40, 213, 440). After growing to 940 by 680
    // the same function gives (0, 40, 313, 640).
    options.placement = [] (const juce::Component& target) {
        // A side panel: full height below a 40-pixel bar, a third of the width.
        return OverlayPlacer::Coordinates::inTarget ({ 0, 40, target.getWidth() / 3, target.getHeight() - 40 });
    };
    const auto token = OverlayPlacer::show (makeOverlay(), *window, options);
    ASSERT_NE (token.getOverlay(), nullptr);
    EXPECT_EQ (token.getOverlay()->getBounds(), juce::Rectangle<int> (0, 40, content.getWidth() / 3, content.getHeight() - 40));

    const auto oldSize = content.getLocalBounds();
    window->setSize (window->getWidth() + 300, window->getHeight() + 200);
    ASSERT_EQ (content.getLocalBounds(), oldSize.withSize (oldSize.getWidth() + 300, oldSize.getHeight() + 200));
    // No messages are pumped after the resize, so container and overlay must have followed within
    // the setSize call.
    EXPECT_EQ (containerOf (token)->getBounds(), content.getLocalBounds());
    EXPECT_EQ (token.getOverlay()->getBounds(), juce::Rectangle<int> (0, 40, content.getWidth() / 3, content.getHeight() - 40));
}

TEST_F (OverlayPlacerTest, OverlayBaseHidesAndReplacesItself)
{
    auto log = std::make_shared<OverlayLog>();
    auto overlay = std::make_unique<SelfHidingOverlay> (log, juce::Colours::plum);
    // Taken before ownership moves away; the pointer may be used only until the overlay is deleted
    // by the message loop further down.
    auto* self = overlay.get();
    int hidden = 0;
    int offset = 0;

    OverlayPlacer::Options options;
    options.placement = [&offset] (const juce::Component&) { return OverlayPlacer::Coordinates::inTarget ({ offset, 0, 50, 50 }); };
    options.onHidden = [&hidden] { ++hidden; };
    const auto token = OverlayPlacer::show (std::move (overlay), content, options);
    ASSERT_EQ (token.getOverlay(), self);

    // The placement function reads the offset by reference, but a changed value has no effect
    // until updatePlacement calls the function again.
    offset = 70;
    self->updatePlacement();
    EXPECT_EQ (self->getX(), 70);

    // The overlay hides itself from its own member function, so the deletion is left to the
    // message loop and happens after that call has returned.
    self->hide (true);
    EXPECT_EQ (hidden, 1);
    ASSERT_TRUE (waitUntilGone (token));
    EXPECT_TRUE (log->deleted);
}

TEST_F (OverlayPlacerTest, PlainOverlayVanishesAtOnceAndNotifiesOnce)
{
    for (const auto async : { true, false })
    {
        int hidden = 0;
        OverlayPlacer::Options options;
        options.placement = centred;
        options.onHidden = [&hidden] { ++hidden; };
        const auto token = OverlayPlacer::show (makeOverlay(), content, options);
        // Copies of a token refer to the same overlay, so hiding through one must count for the
        // other.
        const auto copy = token;

        token.hide (async);
        // The callback runs inside hide in both rounds; only the deletion differs, being left to
        // the message loop when async is true and finished on return when it is false.
        EXPECT_EQ (hidden, 1);
        // When async is true the overlay may still be waiting for deletion here, and even the
        // immediate form of hide must not notify a second time.
        copy.hide (async, true);
        EXPECT_EQ (hidden, 1);

        if (async)
        {
            EXPECT_TRUE (waitUntilGone (token));
        }

        EXPECT_EQ (token.getOverlay(), nullptr);
        EXPECT_EQ (copy.getOverlay(), nullptr);
        EXPECT_TRUE (logs.back()->deleted);
        EXPECT_EQ (hidden, 1);
    }
}

TEST_F (OverlayPlacerTest, AnimatedOverlaySlidesInAndOutAndNotifiesOnce)
{
    const juce::Rectangle<int> placed (0, 40, 160, 300);
    int hidden = 0;

    OverlayPlacer::Options options;
    options.placement = [placed] (const juce::Component&) { return OverlayPlacer::Coordinates::inTarget (placed); };
    options.onHidden = [&hidden] { ++hidden; };

    OverlayPlacer::Animation animation;
    // Minus the width of 160 starts the overlay at x = -160, just outside the left edge of the
    // target, with y and size unchanged.
    animation.startOffset = { -placed.getWidth(), 0 };

    const auto token = OverlayPlacer::showAnimated (makeOverlay(), content, options, animation);
    auto& log = *logs.back();
    ASSERT_NE (token.getOverlay(), nullptr);
    // Checked before any message is pumped, so this is the starting position and not a later step
    // of the slide.
    EXPECT_EQ (token.getOverlay()->getBounds(), placed.translated (-placed.getWidth(), 0));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return token.getOverlay()->getBounds() == placed; }, boundMs));
    lirado::test::saveComponentSnapshot (content, "kit-overlay-slid-in.png");

    token.hide (true);
    // The callback marks the start of the slide-out, not its end, so code that reacts to it must
    // expect the overlay to exist for a while longer.
    EXPECT_EQ (hidden, 1);
    EXPECT_NE (token.getOverlay(), nullptr); // still sliding out
    token.hide (true);
    EXPECT_EQ (hidden, 1);

    ASSERT_TRUE (waitUntilGone (token));
    EXPECT_TRUE (log.deleted);
    EXPECT_EQ (log.lastBounds, placed.translated (-placed.getWidth(), 0)); // slid out by its width, same size
    EXPECT_EQ (hidden, 1);
}

TEST_F (OverlayPlacerTest, AnimatedOverlayFadesAndGrowsToItsPlacement)
{
    const juce::Rectangle<int> placed (300, 0, 240, 180);
    OverlayPlacer::Options options;
    options.placement = [placed] (const juce::Component&) { return OverlayPlacer::Coordinates::inTarget (placed); };

    OverlayPlacer::Animation animation;
    // The overlay starts with its full width and no height, at the top left corner of its
    // placement, and grows downwards from 0 to 180 pixels.
    animation.startSize = { placed.getWidth(), 0 };
    animation.startAlpha = 0.0f;
    animation.shownAlpha = 0.9f;
    animation.durationMs = 150;

    const auto token = OverlayPlacer::showAnimated (makeOverlay(), content, options, animation);
    auto* overlay = token.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), placed.withHeight (0));
    EXPECT_FLOAT_EQ (overlay->getAlpha(), 0.0f);

    // Bounds and alpha are awaited together, as both belong to the end state. JUCE stores a
    // component's alpha in steps of 1/255, so 0.9 is compared with a small tolerance.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return overlay->getBounds() == placed && std::abs (overlay->getAlpha() - 0.9f) < 0.01f; }, boundMs));
}

TEST_F (OverlayPlacerTest, ImmediateHideSkipsTheAnimation)
{
    // The first round hides an overlay that has come to rest, the second one that has not left its
    // starting position. Neither may leave an animation running.
    for (const auto duringShow : { false, true })
    {
        int hidden = 0;
        OverlayPlacer::Options options;
        options.placement = centred;
        options.onHidden = [&hidden] { ++hidden; };
        OverlayPlacer::Animation animation;
        animation.startOffset = { 0, 300 };

        const auto token = OverlayPlacer::showAnimated (makeOverlay(), content, options, animation);
        ASSERT_NE (token.getOverlay(), nullptr);

        if (! duringShow)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return token.getOverlay()->getBounds() == centred (content).area; }, boundMs));
        }

        token.hide (false, true);
        EXPECT_EQ (hidden, 1);
        EXPECT_EQ (token.getOverlay(), nullptr);
        EXPECT_TRUE (logs.back()->deleted);
        // Gives a leftover animation step or posted message the chance to run, which would show up
        // as a second notification.
        lirado::test::pumpMessagesFor (50);
        EXPECT_EQ (hidden, 1);
    }
}

TEST_F (OverlayPlacerTest, HidingWhileSlidingInNotifiesOnce)
{
    int hidden = 0;
    OverlayPlacer::Options options;
    options.placement = centred;
    options.onHidden = [&hidden] { ++hidden; };
    OverlayPlacer::Animation animation;
    animation.startAlpha = 0.0f;

    const auto token = OverlayPlacer::showAnimated (makeOverlay(), content, options, animation);
    // No message is pumped between showing and hiding, so the fade-in is cut off at its very start
    // and the fade-out has to take over from there.
    token.hide (true);
    EXPECT_EQ (hidden, 1);
    ASSERT_TRUE (waitUntilGone (token));
    // Checked again after the deletion, as the end of either animation could otherwise notify a
    // second time.
    EXPECT_EQ (hidden, 1);
}

TEST_F (OverlayPlacerTest, DeletingTheTargetTakesTheOverlayWithIt)
{
    int hidden = 0;
    auto target = std::make_unique<juce::Component>();
    target->setSize (300, 200);
    // Passed by reference, so the content does not own the target and the test can delete it while
    // the overlay is still shown.
    content.addAndMakeVisible (*target);

    OverlayPlacer::Options options;
    options.placement = centred;
    options.onHidden = [&hidden] { ++hidden; };
    const auto token = OverlayPlacer::show (makeOverlay(), *target, options);
    ASSERT_NE (token.getOverlay(), nullptr);

    // The callback must run while the target is being deleted, without a call to hide. The overlay
    // itself may go a little later, which is why its deletion is waited for.
    target = nullptr;
    EXPECT_EQ (hidden, 1);
    ASSERT_TRUE (waitUntilGone (token));
    EXPECT_TRUE (logs.back()->deleted);
}
