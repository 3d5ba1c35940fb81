#include "SharedControlsTestSupport.h"

#include "MessagePump.h"
#include "features/mainview/UpDownEditor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

using namespace shared_controls_test;
using gesture_test::deliverPostedMessages;
using lirado::test::pumpMessagesUntil;
using velmora::LabelAlignedToBaseline;
using velmora::Lirado::Features::MainView::SidebarUpDownEditor;

namespace
{
constexpr int boundMs = 3000;

using PlayBarEditor = velmora::Lirado::UpDownEditor<LabelAlignedToBaseline>;

/** A window with a play-bar editor (160 x 48 at (20, 20)) showing "120 BPM" and a sidebar editor
    (120 x 40 at (20, 100)) showing "C#". Mouse events go through the peer; because the framework
    reads the live pointer for hovering and for held buttons, the X pointer is moved along. */
struct UpDownEditor : ::testing::Test
{
    void SetUp() override
    {
        content.setSize (400, 200);
        content.addAndMakeVisible (editor);
        content.addAndMakeVisible (sidebarEditor);
        editor.setBounds (20, 20, 160, 48);
        sidebarEditor.setBounds (20, 100, 120, 40);
        editor.label.addText ("120", juce::Font (28.0f));
        editor.label.addText (" BPM", juce::Font (14.0f));
        sidebarEditor.label.setText ("C#", juce::dontSendNotification);

        for (auto* e : { static_cast<juce::Component*> (&editor), static_cast<juce::Component*> (&sidebarEditor) })
        {
            auto& up = e == &editor ? editor.upButton : sidebarEditor.upButton;
            auto& down = e == &editor ? editor.downButton : sidebarEditor.downButton;
            up.onClick = [this] { steps += "u"; };
            down.onClick = [this] { steps += "d"; };
        }

        window = std::make_unique<juce::DocumentWindow> ("up-down", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); }, boundMs));
        // The pointer events that mapping the window causes arrive before the test's own.
        lirado::test::pumpMessagesFor (100);
    }

    void TearDown() override
    {
        window = nullptr;
        lirado::test::pumpMessagesFor (20);
    }

    void send (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods, juce::int64 advanceMs)
    {
        auto& peer = *window->getPeer();

        juce::Desktop::setMousePosition (component.localPointToGlobal (position));
        // Asking for the pointer makes a round trip to the X server, which sends the buffered move.
        EXPECT_EQ (juce::Desktop::getMousePosition(), component.localPointToGlobal (position));

        const auto inPeer = peer.getComponent().getLocalPoint (&component, position).toFloat();
        eventTimeMs += advanceMs;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    void press (juce::Component& component, juce::Point<int> position)
    {
        send (component, position, {}, 1000);
        // The pointer's move reaches the window as an X motion without buttons, which must arrive
        // before the press: during the hold it would read as the release.
        lirado::test::pumpMessagesFor (150);
        send (component, position, juce::ModifierKeys::leftButtonModifier, 10);
    }

    void release (juce::Component& component, juce::Point<int> position) { send (component, position, {}, 50); }

    /** The colour of the sidebar editor's frame, from a fresh snapshot. */
    juce::Colour sidebarFramePixel()
    {
        return sidebarEditor.createComponentSnapshot (sidebarEditor.getLocalBounds()).getPixelAt (0, 20);
    }

    ControlsContext context;
    juce::Component content;
    PlayBarEditor editor { 0x300003b, false };
    SidebarUpDownEditor sidebarEditor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::string steps;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (UpDownEditor, TheUpperHalfStepsUpAndTheLowerHalfDown)
{
    // The buttons cover the editor, each half of it, with the label below them.
    EXPECT_EQ (editor.upButton.getBounds(), juce::Rectangle<int> (0, 0, 160, 24));
    EXPECT_EQ (editor.downButton.getBounds(), juce::Rectangle<int> (0, 24, 160, 24));
    EXPECT_EQ (editor.label.getBounds(), juce::Rectangle<int> (0, 0, 160 - 29, 48)); // 160 - 0.6 x 48
    EXPECT_LT (editor.getIndexOfChildComponent (&editor.label), editor.getIndexOfChildComponent (&editor.upButton));
    EXPECT_EQ (editor.upButton.getEdgeIndent(), 8);
    EXPECT_EQ (editor.downButton.getEdgeIndent(), 8);

    const auto text = editor.label.getBounds().toFloat().getCentre().toInt();

    struct Case
    {
        juce::Component* component;
        juce::Point<int> position;
        const char* expected;
    };

    const Case cases[] = {
        { &editor, { text.x, 12 }, "u" },  // over the label's text
        { &editor, { 2, 1 }, "u" },
        { &editor, { 155, 23 }, "u" },     // on the chevron's side, just above the middle
        { &editor, { text.x, 36 }, "d" },
        { &editor, { 155, 24 }, "d" },
        { &editor, { 2, 47 }, "d" },
        { &sidebarEditor, { 30, 10 }, "u" },
        { &sidebarEditor, { 30, 30 }, "d" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position.toString());
        steps.clear();
        press (*c.component, c.position);
        release (*c.component, c.position);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (steps, c.expected);
    }
}

// The hold is made with the X server's own pointer (XTest): the framework reads the live button state
// while a button is held, so a press sent only to the window would read as released by the next motion.
TEST_F (UpDownEditor, HoldingRepeatsUntilReleased)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        GTEST_SKIP() << "the X server has no XTest extension";
    }

    const juce::Point<int> upper { 40, 10 };
    send (editor, upper, {}, 10);
    lirado::test::pumpMessagesFor (150);

    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    const auto pressedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return editor.upButton.isDown(); }, boundMs));

    // Held for one second, the step repeats at least three times (after 300 ms, then every 100 ms and
    // faster).
    lirado::test::pumpMessagesFor (1000);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    const auto heldMs = juce::Time::getMillisecondCounter() - pressedAt;
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! editor.upButton.isDown(); }, boundMs));
    XCloseDisplay (display);

    EXPECT_GE (steps.size(), 3u) << steps << " in " << heldMs << " ms";
    EXPECT_EQ (steps.find ('d'), std::string::npos);

    ASSERT_TRUE (deliverPostedMessages());
    const auto afterRelease = steps;
    lirado::test::pumpMessagesFor (400);
    EXPECT_EQ (steps, afterRelease) << "releasing stops the repeat";
}

TEST_F (UpDownEditor, TheSidebarFrameBrightensWhileHovered)
{
    const auto fill = sidebarEditor.findColour (0x3000039);
    const auto frame = sidebarEditor.findColour (0x3000001);

    const auto expectBlend = [&] (juce::Colour seen, float alpha) {
        const auto expected = fill.overlaidWith (frame.withAlpha (alpha));
        EXPECT_NEAR (seen.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 1);
    };

    ASSERT_NE (fill.overlaidWith (frame.withAlpha (0.2f)), fill.overlaidWith (frame.withAlpha (0.06f))) << "the two frames must differ to be told apart";

    send (content, { 300, 180 }, {}, 100);
    EXPECT_FALSE (sidebarEditor.isMouseOver (true));
    {
        SCOPED_TRACE ("not hovered");
        expectBlend (sidebarFramePixel(), 0.06f);
    }

    // Over a child (the up button) counts as over the editor.
    send (sidebarEditor, { 30, 10 }, {}, 100);
    ASSERT_TRUE (sidebarEditor.isMouseOver (true));
    {
        SCOPED_TRACE ("hovered");
        expectBlend (sidebarFramePixel(), 0.2f);
    }

    send (content, { 300, 180 }, {}, 100);
    EXPECT_FALSE (sidebarEditor.isMouseOver (true));
    {
        SCOPED_TRACE ("left again");
        expectBlend (sidebarFramePixel(), 0.06f);
    }
}

TEST (LabelAlignedToBaseline, RunsShareOneBaselineAndAreNeverScaled)
{
    LabelAlignedToBaseline label;
    label.setBounds (0, 0, 200, 50);

    const juce::Font large (28.0f), small (14.0f);
    label.addText ("120", large);
    auto glyphs = label.getGlyphs();
    ASSERT_EQ (glyphs.getNumGlyphs(), 3);
    EXPECT_NEAR (glyphs.getGlyph (0).getLeft(), 0.0f, 0.01f) << "the first run starts at x = 0";
    const auto firstRight = glyphs.getGlyph (2).getRight();
    EXPECT_NEAR (firstRight, large.getStringWidthFloat ("120"), 0.01f) << "not squeezed";

    label.addText ("BPM", small);
    glyphs = label.getGlyphs();
    ASSERT_EQ (glyphs.getNumGlyphs(), 6) << "no ellipsis";
    EXPECT_NEAR (glyphs.getGlyph (3).getLeft(), firstRight, 0.01f) << "the second run starts where the first ends";
    EXPECT_NEAR (glyphs.getGlyph (5).getRight() - glyphs.getGlyph (3).getLeft(), small.getStringWidthFloat ("BPM"), 0.01f);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        EXPECT_NEAR (glyphs.getGlyph (i).getBaselineY(), 0.0f, 0.01f) << "glyph " << i;

    // The tops differ by the difference of the ascents: the runs stand on one line.
    EXPECT_NEAR (glyphs.getGlyph (3).getTop() - glyphs.getGlyph (0).getTop(), large.getAscent() - small.getAscent(), 0.01f);

    // Centred in the bounds at its own size, also when it overflows.
    const auto box = glyphs.getBoundingBox (0, -1, true);

    for (const auto width : { 200, 40 })
    {
        SCOPED_TRACE (width);
        label.setBounds (0, 0, width, 50);
        const auto placed = label.getTextBounds();
        EXPECT_FLOAT_EQ (placed.getWidth(), box.getWidth());
        EXPECT_FLOAT_EQ (placed.getHeight(), box.getHeight());
        EXPECT_NEAR (placed.getCentreX(), width / 2.0f, 0.5f);
        EXPECT_NEAR (placed.getCentreY(), 25.0f, 0.5f);

        if (width == 40)
        {
            EXPECT_LT (placed.getX(), 0.0f);
        }
    }

    label.clear();
    EXPECT_EQ (label.getGlyphs().getNumGlyphs(), 0);
    EXPECT_TRUE (label.getTextBounds().isEmpty());
    label.addText ("A", small);
    glyphs = label.getGlyphs();
    EXPECT_NEAR (glyphs.getGlyph (0).getLeft(), 0.0f, 0.01f);
}

TEST (LabelAlignedToBaseline, PaintsCentredInTheLabelTextColour)
{
    LabelAlignedToBaseline label;
    label.setBounds (0, 0, 40, 40);
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.addText ("MMMM", juce::Font (30.0f)); // wider than the label
    const auto image = label.createComponentSnapshot (label.getLocalBounds());

    int inked = 0, left = 0, right = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 128)
            {
                ++inked;
                EXPECT_GT (pixel.getRed(), 200);
                EXPECT_LT (pixel.getGreen(), 60);
                (x < 20 ? left : right) += 1;
            }

    EXPECT_GT (inked, 100);
    // The overflowing text is cut on both sides alike.
    EXPECT_NEAR (left, right, inked / 5);
}
