/*
 * Checks how mouse drags and wheel turns become clicks on an up and a down button. Both buttons of
 * the fixture append a letter to one shared string, so a test clears the string, sends an event,
 * delivers the posted messages and only then reads which clicks came. The first two tests hand
 * built events straight to the interaction's callbacks and use tables of cases, with one expected
 * string per event. The last one sends its input through the peer of a desktop window and looks at
 * the sum of the clicks.
 */
#include "kit/UpDownEditorMouseInteraction.h"

#include "GestureTestSupport.h"

#include <string>
#include <vector>

using velmora::UpDownEditorMouseInteraction;
using namespace gesture_test;
using lirado::test::pumpMessagesUntil;

namespace
{
// In milliseconds, as juce::Time takes them. It is the press time of the built events, and the
// other times count from it.
constexpr juce::int64 t0 = 1700000000000;

/** An up/down editor: two buttons that count their clicks, and the interaction. */
struct UpDownEditingTest : GestureFixture
{
    UpDownEditingTest()
    {
        // The buttons fill the right-hand column from x = 90, so the press point at (40, 20) lies
        // on the editor itself and not on a button.
        editor.setBounds (0, 0, 120, 40);
        editor.addAndMakeVisible (upButton);
        editor.addAndMakeVisible (downButton);
        upButton.setBounds (90, 0, 30, 20);
        downButton.setBounds (90, 20, 30, 20);
        upButton.onClick = [this] { clicks += "u"; };
        downButton.onClick = [this] { clicks += "d"; };
    }

    juce::MouseEvent dragEvent (juce::Point<float> offset, juce::int64 timeMs) const
    {
        // Since the press point is fixed, the offset is the whole drag distance: { 0, 19 } puts
        // the mouse at (40, 39), 19 pixels below the press.
        const juce::Point<float> pressPoint { 40.0f, 20.0f };
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pressPoint + offset,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 const_cast<juce::Component*> (&editor), const_cast<juce::Component*> (&editor),
                                 juce::Time (timeMs), pressPoint, juce::Time (t0), 1, true);
    }

    /** Drags through the offsets and returns the clicks of each event ("." for none). */
    std::vector<std::string> dragThrough (UpDownEditorMouseInteraction& interaction, const std::vector<juce::Point<float>>& offsets)
    {
        // The offsets must not be empty, because the release is sent at the last of them.
        std::vector<std::string> perEvent;
        juce::int64 time = t0;

        for (const auto offset : offsets)
        {
            clicks.clear();
            // The time moves on before each event is built, so the first comes at t0 + 10 ms and
            // the second at t0 + 20 ms.
            interaction.mouseDrag (dragEvent (offset, time += 10));
            // An ASSERT cannot be used here: it returns without a value, and this method returns a
            // vector.
            EXPECT_TRUE (deliverPostedMessages()); // the buttons' clicks arrive as messages
            perEvent.push_back (clicks.empty() ? "." : clicks);
        }

        interaction.mouseUp (dragEvent (offsets.back(), time + 10));
        return perEvent;
    }

    juce::Component editor;
    juce::TextButton upButton { "up" }, downButton { "down" };
    std::string clicks;
};

using Strings = std::vector<std::string>;
} // namespace

TEST_F (UpDownEditingTest, DragsClickOncePerCentimetreFromTheHalfCentimetre)
{
    // At 96 dpi a centimetre is 37.8 pixels: the marks 0.5, 1.5 and 2.5 cm lie at 18.9, 56.7 and
    // 94.5 pixels. The axis is chosen only after 20 pixels; until then the vertical part counts.
    struct Case
    {
        const char* name;
        bool invertHorizontal;
        // Each offset is measured from the press point, not from the event before.
        std::vector<juce::Point<float>> offsets;
        Strings expected;
    };

    // Crossing a mark backwards clicks the other button. In "straight up", -19 and -57 pass the
    // marks at 18.9 and 56.7 and give "u" twice; -40 and -10 come back over them and give "d"
    // twice. A jump of 60 pixels passes two marks but gives one click. Inverting swaps only left
    // and right, so "down, inverted" still gives "d".
    const Case cases[] = {
        { "straight down", false, { { 0, 10 }, { 0, 18 }, { 0, 19 }, { 0, 30 }, { 0, 56 }, { 0, 57 }, { 0, 95 } },
          { ".", ".", "d", ".", ".", "d", "d" } },
        { "straight up", false, { { 0, -19 }, { 0, -57 }, { 0, -40 }, { 0, -10 } }, { "u", "u", "d", "d" } },
        { "60 pixels at once", false, { { 0, 60 } }, { "d" } },
        { "right", false, { { 10, 0 }, { 30, 2 }, { 60, 4 } }, { ".", "d", "d" } },
        { "left", false, { { -30, 0 }, { -60, 1 } }, { "u", "u" } },
        { "right, inverted", true, { { 30, 0 }, { 60, 0 } }, { "u", "u" } },
        { "down, inverted", true, { { 0, 30 }, { 0, 60 } }, { "d", "d" } },
        { "equal parts count as vertical", false, { { 15, 15 }, { 30, 30 } }, { ".", "d" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UpDownEditorMouseInteraction interaction (upButton, downButton, c.invertHorizontal);
        EXPECT_EQ (dragThrough (interaction, c.offsets), c.expected);

        // The release forgets the drag: a new one starts from nothing.
        EXPECT_EQ (dragThrough (interaction, { { 0, 19 } }), (Strings { "d" }));
    }
}

TEST_F (UpDownEditingTest, TheWheelClicksWhenItsMovementAddsUp)
{
    struct Case
    {
        const char* name;
        std::vector<float> deltas;
        Strings expected;
    };

    // These cases need a click at a sum of 50/256, about 0.195, but none at 0.15. "Back and forth"
    // adds up to 0.15, 0.05, 0.15 and 0.25, so only its last turn clicks. A single turn of 0.5
    // still gives just one click.
    const Case cases[] = {
        { "two small turns up", { 0.1f, 0.1f }, { ".", "u" } },
        { "two small turns down", { -0.1f, -0.1f }, { ".", "d" } },
        { "one big turn each way", { 0.5f, -0.5f }, { "u", "d" } },
        { "X11 notches of 50/256", { 50.0f / 256.0f, 50.0f / 256.0f, -50.0f / 256.0f }, { "u", "u", "d" } },
        { "back and forth", { 0.15f, -0.1f, 0.1f, 0.1f }, { ".", ".", ".", "u" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UpDownEditorMouseInteraction interaction (upButton, downButton, false);
        Strings perEvent;

        for (const auto delta : c.deltas)
        {
            clicks.clear();
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = delta;
            // Position and time are the same for each turn, which leaves the vertical wheel
            // movement as the only thing that varies.
            interaction.mouseWheelMove (dragEvent ({}, t0), wheel);
            EXPECT_TRUE (deliverPostedMessages());
            perEvent.push_back (clicks.empty() ? "." : clicks);
        }

        EXPECT_EQ (perEvent, c.expected);
    }
}

TEST_F (UpDownEditingTest, TheEditorsOwnMouseEventsDriveIt)
{
    // A real window: the framework's peer delivers the drag and the wheel to the interaction,
    // registered as a mouse listener of the editor.
    UpDownEditorMouseInteraction interaction (upButton, downButton, false);
    // The editor is made 200 pixels high so that the drag down to y = 120 stays inside it.
    editor.setBounds (100, 100, 120, 200);
    editor.addToDesktop (0);
    editor.setVisible (true);
    // With false, events of the editor's child components are not passed on to the listener.
    editor.addMouseListener (&interaction, false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return editor.isShowing() && editor.getPeer() != nullptr; }, waitBoundMs));

    auto* peer = editor.getPeer();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto send = [peer] (juce::Point<float> position, juce::ModifierKeys mods, juce::int64 timeMs)
    { peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, 1.0f, 0.0f, timeMs); };

    send ({ 40.0f, 20.0f }, left, t0);
    send ({ 40.0f, 50.0f }, left, t0 + 20);  // 30 px down: one click
    send ({ 40.0f, 120.0f }, left, t0 + 40); // 100 px down: past 1.5 and 2.5 cm, but one click per event
    // Empty modifiers mean that no button is held any more, which the peer takes as the release.
    send ({ 40.0f, 120.0f }, {}, t0 + 60);
    // Messages are delivered once for the whole gesture, so the string holds the clicks of both
    // moves together.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (clicks, "dd");

    clicks.clear();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 40.0f, 20.0f }, t0 + 100, wheel);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (clicks, "u");
    // The interaction is local and is destroyed before the fixture's editor, which would otherwise
    // keep a pointer to it.
    editor.removeMouseListener (&interaction);
    editor.removeFromDesktop();
}
