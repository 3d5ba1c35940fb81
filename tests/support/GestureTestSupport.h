#pragma once

// Pointer helpers for every GUI test: a fixture that pins the display's density, and a finger that
// makes the plain pointer events of one input source, so that touches can be fed in although
// the framework's Linux layer creates no touch sources. Tests that include it link the kit.
#include "kit/PointerEvent.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gesture_test
{
/** The gesture tests run on a display of about 96 dpi at scale 1 (the test display's setting;
    the X server keeps whole millimetres, so the framework reads 95.96 dpi from 1920x1080 pixels
    on 508x286 mm). At that density 10 mm are 37.8 pixels and 5 mm 18.9 pixels. */
constexpr double nominalDpi = 96.0;

/** Dots per inch of the display that the tests run on. */
inline double displayDpi()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->dpi : nominalDpi;
}

/** Millimetres to logical pixels on the test display, from the definition of the inch. */
inline double millimetresToPixels (double millimetres)
{
    return millimetres * displayDpi() / 25.4;
}

/** Pixels to millimetres on the test display. */
inline double pixelsToMillimetres (double pixels)
{
    return pixels * 25.4 / displayDpi();
}

/** Whole pixels nearest to `millimetres` on the test display. */
inline int pixelsFor (double millimetres)
{
    return static_cast<int> (std::lround (millimetresToPixels (millimetres)));
}

/** Bound of every wait for a timer: generous, never reached when things work. */
constexpr int waitBoundMs = 3000;

/** Base fixture: fails at once when the display does not have the test density, because the
    pixel counts of the cases would then fall on the other side of their millimetre thresholds. */
struct GestureFixture : ::testing::Test
{
    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr) << "the gesture tests need an X display";
        ASSERT_NEAR (display->dpi, nominalDpi, 0.1) << "run the tests on a display at 96 dpi";
        ASSERT_DOUBLE_EQ (display->scale, 1.0) << "run the tests on a display at scale 1";
    }
};

/** One input source (a finger, the mouse or a pen) pressing at a screen point at a time in
    milliseconds, with helpers for its drags and its release. */
struct Finger
{
    Finger (juce::Component& componentToUse, int inputTypeToUse, juce::Point<int> pressPoint, juce::int64 pressTime,
            int index = 0)
        : component (componentToUse), inputType (inputTypeToUse), sourceIndex (index), pressScreen (pressPoint),
          pressTimeMs (pressTime), latest (pressPoint)
    {
    }

    velmora::PointerEvent make (juce::Point<int> screenPoint, juce::int64 timeMs, bool movedSincePress) const
    {
        velmora::PointerEvent event;
        event.inputType = inputType;
        event.sourceIndex = sourceIndex;
        event.component = &component;
        event.position = component.getLocalPoint (nullptr, screenPoint).toFloat();
        event.screenPosition = screenPoint;
        event.pressScreenPosition = pressScreen;
        event.mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        event.eventTimeMs = timeMs;
        event.pressTimeMs = pressTimeMs;
        event.clickCount = 1;
        event.movedSincePress = movedSincePress;
        return event;
    }

    velmora::PointerEvent down() const { return make (pressScreen, pressTimeMs, false); }

    /** A drag to `screenPoint` at `timeMs`; remembered as the latest point. */
    velmora::PointerEvent dragTo (juce::Point<int> screenPoint, juce::int64 timeMs)
    {
        latest = screenPoint;
        moved = moved || screenPoint != pressScreen;
        return make (screenPoint, timeMs, moved);
    }

    /** The release at the latest point at `timeMs`; the release of the framework carries no buttons. */
    velmora::PointerEvent up (juce::int64 timeMs) const
    {
        auto event = make (latest, timeMs, moved);
        event.mods = {};
        return event;
    }

    juce::Component& component;
    int inputType;
    int sourceIndex;
    juce::Point<int> pressScreen;
    juce::int64 pressTimeMs;
    juce::Point<int> latest;
    bool moved = false;
};

/** Runs the message loop until every message posted before this call has been delivered
    (messages are delivered in order, so a marker posted now arrives after them). */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return lirado::test::pumpMessagesUntil ([delivered] { return *delivered; }, waitBoundMs);
}
} // namespace gesture_test
