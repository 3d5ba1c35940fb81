#pragma once

#include "../TimelineTestSupport.h"
#include "GestureTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/mainview/BarSelectionLayer.h"
#include "features/mainview/CorrectionOverlay.h"
#include "features/mainview/CorrectionServices.h"
#include "kit/EnglishTranslations.h"
#include "overlays/MessageOverlay.h"

#include <sstream>
#include <string>
#include <vector>

namespace correction_test
{
namespace MV = velmora::Lirado::Features::MainView;
namespace MT = velmora::MusicTheory;
using TimeSpan = juce::Range<juce::RelativeTime>;

constexpr int boundMs = 3000;

/** "9..11" for a range of seconds (shortest form of each end). */
inline std::string describe (TimeSpan range)
{
    std::ostringstream text;
    text << range.getStart().inSeconds() << ".." << range.getEnd().inSeconds();
    return text.str();
}

/** A stand-in for the edit controller: records every call as text, in order. */
struct RecordingEditing : MV::KeyAndTimeEditing
{
    void correctBeats (juce::RelativeTime barStart, velmora::Lirado::Model::Tempo tempo) override
    {
        std::ostringstream text;
        text << "correctBeats " << barStart.inSeconds() << " " << tempo.getBpm();
        calls.push_back (text.str());
    }

    void setSelectedRange (TimeSpan range) override { calls.push_back ("setSelectedRange " + describe (range)); }

    void changeTimeSignature (MT::TimeSignature signature) override
    {
        calls.push_back ("changeTimeSignature " + std::to_string (signature.getNumerator()) + "/"
                         + std::to_string (signature.getDenominator()));
    }

    void shiftDownbeat (int beats) override { calls.push_back ("shiftDownbeat " + std::to_string (beats)); }
    void resetKeyAndTime() override { calls.push_back ("resetKeyAndTime"); }

    /** The calls that start with `prefix`. */
    std::vector<std::string> callsStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& call : calls)
            if (call.rfind (prefix, 0) == 0)
                found.push_back (call);
        return found;
    }

    std::string last() const { return calls.empty() ? std::string() : calls.back(); }

    std::vector<std::string> calls;
};

/** The main view's parts as the tests lay them out: a loop view and the play and metronome buttons,
    each counting its clicks. */
struct FakeShell : MV::MainViewShellParts
{
    juce::Component* getLoopViewContent() override { return loopView; }
    juce::Rectangle<int> getPlayButtonScreenBounds() override { return playButton->isShowing() ? playButton->getScreenBounds() : juce::Rectangle<int>(); }
    juce::Rectangle<int> getMetronomeButtonScreenBounds() override
    {
        return metronomeButton->isShowing() ? metronomeButton->getScreenBounds() : juce::Rectangle<int>();
    }

    juce::Component* loopView = nullptr;
    juce::Component* playButton = nullptr;
    juce::Component* metronomeButton = nullptr;
};

/** A button that counts its clicks. */
struct CountingButton : juce::TextButton
{
    explicit CountingButton (const juce::String& name) : juce::TextButton (name)
    {
        onClick = [this] { ++clicks; };
    }

    int clicks = 0;
};

/** The test song with the English texts in a 1920 x 800 window at the screen's top-left corner whose
    content is the context's main window component. The main window holds, from the top: a button
    standing for the rest of the main view (0 .. 120), the loop view (0, 120, 1600 x 400: 8 .. 24 s,
    100 px a second), a sidebar column (1600 .. 1920) with a mode button, and the play bar's play and
    metronome buttons. Mouse events go through the window's peer. */
struct WindowFixture : timeline_test::TimelineFixture
{
    static constexpr int loopViewY = 120;

    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr) << "these tests need an X display";
        ASSERT_DOUBLE_EQ (display->scale, 1.0);

        velmora::Lirado::installEnglishTranslations();
        auto& main = context.mainWindow;
        main.setSize (1920, 800);
        elsewhereButton.setBounds (100, 20, 400, 80);
        loopView.setBounds (0, loopViewY, 1600, 400);
        modeButton.setBounds (1640, 300, 240, 44);
        playButton.setBounds (760, 700, 50, 50);
        metronomeButton.setBounds (830, 700, 50, 50);
        for (auto* child : std::initializer_list<juce::Component*> { &elsewhereButton, &loopView, &modeButton, &playButton, &metronomeButton })
            main.addAndMakeVisible (child);

        shell.loopView = &loopView;
        shell.playButton = &playButton;
        shell.metronomeButton = &metronomeButton;

        window = std::make_unique<juce::DocumentWindow> ("correction", juce::Colours::darkgrey, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (&main, true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); }, boundMs));
    }

    void TearDown() override
    {
        window = nullptr;
        lirado::test::pumpMessagesFor (20);
    }

    /** One mouse event at `inComponent` (local to `component`) with `mods`, `advanceMs` after the last. */
    void send (juce::Component& component, juce::Point<int> inComponent, juce::ModifierKeys mods, juce::int64 advanceMs)
    {
        auto& peer = *window->getPeer();
        const auto inPeer = peer.getComponent().getLocalPoint (&component, inComponent).toFloat();
        eventTimeMs += advanceMs;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    /** Moves there without buttons, then presses (far in time from any earlier click). */
    void press (juce::Component& component, juce::Point<int> at)
    {
        send (component, at, {}, 1000);
        send (component, at, juce::ModifierKeys::leftButtonModifier, 10);
    }

    void dragTo (juce::Component& component, juce::Point<int> at) { send (component, at, juce::ModifierKeys::leftButtonModifier, 20); }
    void release (juce::Component& component, juce::Point<int> at) { send (component, at, {}, 20); }

    void click (juce::Component& component, juce::Point<int> at)
    {
        press (component, at);
        release (component, at);
    }

    /** Clicks the middle of `component`. */
    void click (juce::Component& component) { click (component, component.getLocalBounds().getCentre()); }

    /** Presses at x `fromX`, drags in two steps to `toX` and releases there, at the vertical middle of
        `component`. */
    void drawBar (juce::Component& component, int fromX, int toX)
    {
        const auto y = component.getHeight() / 2;
        press (component, { fromX, y });
        dragTo (component, { (fromX + toX) / 2, y });
        dragTo (component, { toX, y });
        release (component, { toX, y });
    }

    /** Seconds at x of the loop view (8 .. 24 s over 1600 px). */
    static double timeAtX (int x) { return 8.0 + x / 100.0; }

    juce::Component loopView;
    CountingButton elsewhereButton { "Elsewhere" };
    CountingButton modeButton { "Mode" };
    CountingButton playButton { "Play" };
    CountingButton metronomeButton { "Metronome" };
    FakeShell shell;
    RecordingEditing editing;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

/** `component` with its children drawn over opaque white. */
inline juce::Image renderOverWhite (juce::Component& component)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    component.paintEntireComponent (g, true);
    return image;
}

/** True when the colours differ by at most `tolerance` in each of red, green and blue. */
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline std::string describe (juce::Colour colour)
{
    return colour.toDisplayString (false).toStdString();
}

/** Every message box in `root`'s hierarchy, outermost first. */
inline std::vector<velmora::Lirado::MessageOverlay*> findMessageOverlays (juce::Component& root)
{
    std::vector<velmora::Lirado::MessageOverlay*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* box = dynamic_cast<velmora::Lirado::MessageOverlay*> (child))
            found.push_back (box);
        const auto inner = findMessageOverlays (*child);
        found.insert (found.end(), inner.begin(), inner.end());
    }
    return found;
}
} // namespace correction_test
