/*
 * Feeds mouse events to a MouseEventLogger and compares the text it writes through juce::Logger
 * with literal lines. The fixture makes a capturing logger the current one, so each line ends up
 * in a string array the test can read. Three tests build their events by hand with fixed times,
 * calling the logger's handlers directly; the last sends a pen swipe through a real window's peer,
 * so that JUCE itself creates the events. Since the times are fixed, whole lines can be compared,
 * including the press length, which is event time minus press time.
 */
#include "kit/MouseEventLogger.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

using velmora::MouseEventLogger;

namespace
{
// Keeps messages in the order they arrive; a test that logs in several rounds has to clear the
// array itself between them.
struct CapturingLogger final : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Installs a capturing logger for the life of a test. */
struct LoggerFixture : ::testing::Test
{
    // JUCE keeps only the raw pointer and does not take ownership. The destructor body therefore
    // has to take the logger out before the members, and with them the captured lines, are
    // destroyed.
    LoggerFixture() { juce::Logger::setCurrentLogger (&captured); }
    ~LoggerFixture() override { juce::Logger::setCurrentLogger (nullptr); }

    CapturingLogger captured;
    MouseEventLogger logger;
    juce::Component component;
};

// Fixed instead of read from the clock, because the expected lines spell out the full millisecond
// value, for example 1700000000120 for an event 120 ms later.
constexpr juce::int64 baseTimeMs = 1700000000000;

// The event comes from the main mouse source, which gives the "mouse[0]" in the expected lines.
// The press position is fixed at (10, 20), and whether a line says "dragged" or "clicked" follows
// from the flag passed here, not from the distance to that point.
juce::MouseEvent makeEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                            juce::int64 timeMs, juce::int64 downTimeMs, int numClicks, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time (timeMs),
                             { 10.0f, 20.0f }, juce::Time (downTimeMs), numClicks, dragged);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST_F (LoggerFixture, WritesOneLinePerPressDragAndRelease)
{
    const auto down = makeEvent (component, { 10.0f, 20.0f }, leftButton, baseTimeMs, baseTimeMs, 1, false);
    // The position checks rounding to whole pixels: 30.4 becomes 30 and 25.6 becomes 26. The
    // modifiers are printed as the sum of JUCE's flags, here 16 for the left button plus 1 for
    // shift, so 17.
    const auto drag = makeEvent (component, { 30.4f, 25.6f }, leftButton.withFlags (juce::ModifierKeys::shiftModifier),
                                 baseTimeMs + 120, baseTimeMs, 1, true);
    const auto up = makeEvent (component, { 31.0f, 26.0f }, {}, baseTimeMs + 250, baseTimeMs, 1, true);

    // Six handlers are called but three lines are expected: move, enter and exit must write
    // nothing. Comparing the whole array also catches a surplus line.
    logger.mouseDown (down);
    logger.mouseMove (drag);
    logger.mouseDrag (drag);
    logger.mouseEnter (drag);
    logger.mouseUp (up);
    logger.mouseExit (up);

    const juce::StringArray expected {
        "1700000000000 mouse[0] down ; pos (10, 20); mods 16; clicked;  pressed 0 ms;",
        "1700000000120 mouse[0] drag ; pos (30, 26); mods 17; dragged;  pressed 120 ms;",
        "1700000000250 mouse[0] up   ; pos (31, 26); mods 0; dragged;  pressed 250 ms;",
    };
    EXPECT_EQ (captured.lines, expected);
}

TEST_F (LoggerFixture, WritesDoubleClicksAndPressLengthsThatCannotBeMeasured)
{
    // The flags add up to the printed number: 32 for the right button, 2 for ctrl and 4 for alt
    // make 38.
    const juce::ModifierKeys rightWithCtrlAlt (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier
                                               | juce::ModifierKeys::altModifier);

    // The press length is 400 - 380 = 20 ms. In the two releases below no length can be worked
    // out, as the press time is zero or 10 ms after the event; both must give 0 and not a huge or
    // negative number.
    logger.mouseDoubleClick (makeEvent (component, { 5.0f, 6.0f }, leftButton, baseTimeMs + 400, baseTimeMs + 380, 2, false));
    logger.mouseUp (makeEvent (component, { 5.0f, 6.0f }, rightWithCtrlAlt, baseTimeMs, 0, 1, false));          // no press time
    logger.mouseUp (makeEvent (component, { -3.0f, 6.0f }, {}, baseTimeMs, baseTimeMs + 10, 1, false));         // press after event

    const juce::StringArray expected {
        "1700000000400 mouse[0] doubleclick; pos (5, 6); mods 16; clicked;  pressed 20 ms;",
        "1700000000000 mouse[0] up   ; pos (5, 6); mods 38; clicked;  pressed 0 ms;",
        "1700000000000 mouse[0] up   ; pos (-3, 6); mods 0; clicked;  pressed 0 ms;",
    };
    EXPECT_EQ (captured.lines, expected);
}

TEST_F (LoggerFixture, WritesWheelDeltasAndFlagsInOrder)
{
    struct Case
    {
        float deltaX, deltaY;
        bool reversed, smooth, inertial;
        const char* ending;
    };

    // The last row sets every flag, which fixes their order in the text: inertial, reversed,
    // smooth. The other rows show that an unset flag leaves no trace.
    const Case cases[] = {
        { 0.0f, 0.25f, false, false, false, " delta (0, 0.25);" },
        { -0.5f, 1.0f, true, false, false, " delta (-0.5, 1); reversed;" },
        { 0.125f, -0.0625f, false, true, true, " delta (0.125, -0.0625); inertial; smooth;" },
        { 0.0f, -2.0f, true, true, true, " delta (0, -2); inertial; reversed; smooth;" },
    };

    for (const auto& c : cases)
    {
        juce::MouseWheelDetails wheel;
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        wheel.isReversed = c.reversed;
        wheel.isSmooth = c.smooth;
        wheel.isInertial = c.inertial;

        logger.mouseWheelMove (makeEvent (component, { 7.0f, 8.0f }, {}, baseTimeMs + 5, 0, 0, false), wheel);
        // A magnify gesture must not be logged. If it were, the size check that follows would find
        // two lines instead of one.
        logger.mouseMagnify (makeEvent (component, { 7.0f, 8.0f }, {}, baseTimeMs + 5, 0, 0, false), 1.5f);
        ASSERT_EQ (captured.lines.size(), 1);
        EXPECT_EQ (captured.lines[0], juce::String ("1700000000005 mouse[0] wheel; pos (7, 8); mods 0; clicked;  pressed 0 ms;") + c.ending);
        captured.lines.clear();
    }
}

TEST_F (LoggerFixture, NamesThePenSourceOfARealSwipe)
{
    // A real window so that the events go through the framework's own dispatch. The framework's
    // Linux peer creates no touch sources, so the swipe is made with a pen.
    juce::Component window;
    window.setBounds (50, 50, 300, 200);
    // With no style flags the window has no native frame, so the positions given to the peer are
    // the window's own and appear unchanged in the log.
    window.addToDesktop (0);
    window.setVisible (true);
    window.addMouseListener (&logger, true);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&window] { return window.isShowing(); }, 3000));
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto send = [peer] (juce::Point<float> position, juce::ModifierKeys mods, juce::int64 timeMs) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, position, mods, 1.0f,
                                juce::MouseInputSource::defaultOrientation, timeMs);
    };

    send ({ 40.0f, 50.0f }, {}, baseTimeMs - 20); // hovering, not logged
    send ({ 40.0f, 50.0f }, leftButton, baseTimeMs);
    send ({ 120.0f, 55.0f }, leftButton, baseTimeMs + 100);
    send ({ 200.0f, 60.0f }, leftButton, baseTimeMs + 180);
    send ({ 200.0f, 60.0f }, {}, baseTimeMs + 230);
    // Detached before the checks, so nothing that happens to the window from here on can add lines
    // behind the release.
    window.removeMouseListener (&logger);

    // The number of drag lines is left open. The first line has to be the press, the last one the
    // release, and whatever lies between them a drag.
    ASSERT_GE (captured.lines.size(), 3);
    EXPECT_TRUE (captured.lines[0].startsWith ("1700000000000 pen[0] "));
    EXPECT_TRUE (captured.lines[0].endsWith ("down ; pos (40, 50); mods 16; clicked;  pressed 0 ms;")) << captured.lines[0];

    const auto& release = captured.lines[captured.lines.size() - 1];
    EXPECT_TRUE (release.startsWith ("1700000000230 pen[0] ")) << release;
    EXPECT_TRUE (release.contains ("up   ; pos (200, 60);")) << release;
    EXPECT_TRUE (release.endsWith (" dragged;  pressed 230 ms;")) << release;

    for (int i = 1; i < captured.lines.size() - 1; ++i)
        EXPECT_TRUE (captured.lines[i].contains ("] drag ; ")) << captured.lines[i];
}
