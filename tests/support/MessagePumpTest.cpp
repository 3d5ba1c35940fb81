/*
 * Checks the message pump and the screenshot helpers with a real message loop. Callbacks posted
 * from this thread or another must arrive while the loop is pumped, and a condition that stays
 * false must end at its bound. For the pictures, components are painted in known colours, which
 * are then looked for in the written PNG and on the screen.
 */
#include "MessagePump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

using namespace lirado::test;

TEST (MessagePump, DeliversAnAsyncCallback)
{
    bool called = false;
    juce::MessageManager::callAsync ([&called] { called = true; });
    // Posting only queues the callback, even on the message thread, so it can't have run before
    // the loop is pumped.
    EXPECT_FALSE (called);
    EXPECT_TRUE (pumpMessagesUntil ([&called] { return called; }, 2000));
}

TEST (MessagePump, DeliversCallbacksPostedFromAnotherThread)
{
    std::atomic<int> delivered { 0 };
    std::thread poster ([&delivered] {
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::callAsync ([&delivered] { ++delivered; });
    });
    // After the join all ten callbacks are queued, so the pump alone decides whether they arrive.
    poster.join();
    EXPECT_TRUE (pumpMessagesUntil ([&delivered] { return delivered == 10; }, 2000));
}

TEST (MessagePump, GivesUpAtTheBound)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (pumpMessagesUntil ([] { return false; }, 50));
    // The pump gives up only when no time remains, so less than 50 ms here would mean that it
    // ended early.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 50.0);
}

TEST (Screenshot, SnapshotOfAComponentIsWrittenAsPng)
{
    struct Painted final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkblue);
            g.setColour (juce::Colours::orange);
            g.fillRect (10, 10, 30, 20);
        }
    } component;
    component.setSize (64, 48);

    const auto file = saveComponentSnapshot (component, "support-snapshot.png");
    ASSERT_TRUE (file.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (image.getWidth(), 64);
    // The rectangle covers x from 10 to 39 and y from 10 to 29: (20, 20) lies inside it and (50,
    // 40) on the background.
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), juce::Colours::orange.getARGB());
    EXPECT_EQ (image.getPixelAt (50, 40).getARGB(), juce::Colours::darkblue.getARGB());
}

TEST (Screenshot, ScreenGrabShowsAVisibleWindow)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    struct Painted final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } window;
    window.setBounds (40, 40, 120, 90);
    window.addToDesktop (0);
    window.setVisible (true);
    window.repaint();

    juce::Image screen;
    // A window can reach the screen some time after it was made visible, so a new grab is taken on
    // each look. The pixel is the window's centre: 40 + 120 / 2 = 100 and 40 + 90 / 2 = 85.
    const bool redOnScreen = pumpMessagesUntil ([&screen] {
        screen = grabScreen();
        return screen.isValid() && screen.getPixelAt (100, 85) == juce::Colours::red;
    }, 3000);
    // Written before the result is judged, so a failing run leaves its picture too.
    saveScreenshot ("support-screen.png");
    EXPECT_TRUE (redOnScreen);
}
