#pragma once

#include "GestureTestSupport.h"
#include "MessagePump.h"
#include "TimelineTestSupport.h"

#include "features/mainview/TimePositionManager.h"
#include "features/mainview/TimelineCalls.h"

#include <optional>
#include <string>
#include <vector>

namespace temporary_loop_test
{
using TimeRange = juce::Range<juce::RelativeTime>;
using velmora::Lirado::Features::MainView::TimelineCalls;

// Time limit in milliseconds for waits on the message loop; a wait that reaches it fails the test.
constexpr int boundMs = 3000;

/** Records every call the time-line views make on the controllers, the engine and the main window.
    The loop writes also reach the view state, as the controller's would. */
struct CallRecorder
{
    explicit CallRecorder (velmora::Lirado::Model::Model& modelToUse) : model (modelToUse) {}

    // The lambdas capture this recorder's address, so it must not move and must outlive whatever
    // holds the returned calls.
    TimelineCalls makeCalls()
    {
        TimelineCalls calls;
        // An empty range clears the loop in the view state. The call is recorded before the view
        // state changes.
        calls.setSelectedLoopBounds = [this] (std::optional<TimeRange> range) {
            loopWrites.push_back (range);
            log.push_back ("setSelectedLoopBounds");
            model.getFile().viewState.selectedLoopBounds = range.has_value() ? velmora::Optional<TimeRange> (*range)
                                                                             : velmora::Optional<TimeRange>();
        };
        calls.toggleTemporaryLoop = [this] (juce::RelativeTime t) { add ("toggleTemporaryLoop", t); };
        calls.endTemporaryLoop = [this] { log.push_back ("endTemporaryLoop"); };
        // The refit flag becomes part of the name, so count ("increaseStepSize") leaves out the
        // refit calls.
        calls.increaseStepSize = [this] (bool refit, juce::RelativeTime t) { add (refit ? "increaseStepSize refit" : "increaseStepSize", t); };
        calls.decreaseStepSize = [this] (bool refit, juce::RelativeTime t) { add (refit ? "decreaseStepSize refit" : "decreaseStepSize", t); };
        // For example, kind 2 with forward true is logged as "stepLoop 2 forward".
        calls.stepLoop = [this] (int kind, bool forward) {
            log.push_back ("stepLoop " + std::to_string (kind) + (forward ? " forward" : " backward"));
        };
        calls.zoomInAt = [this] (juce::RelativeTime t) { add ("zoomInAt", t); };
        calls.zoomOutAt = [this] (juce::RelativeTime t) { add ("zoomOutAt", t); };
        calls.setPosition = [this] (juce::RelativeTime t) { add ("setPosition", t); };
        // Requested positions go to their own list, not to times, so they can be told apart from
        // setPosition.
        calls.requestPosition = [this] (juce::RelativeTime t) {
            requested.push_back (t.inSeconds());
            log.push_back ("requestPosition");
        };
        // Reads blockTime at the moment of the call, so a test can change it after makeCalls().
        // These reads are not logged.
        calls.getLastBlockProcessingTime = [this] { return blockTime; };
        // Stores a copy of the token so that TearDown can hide popups a test left open.
        calls.keepOverlay = [this] (const velmora::OverlayPlacer::HideToken& token) { kept.push_back (token); };
        return calls;
    }

    void add (const std::string& name, juce::RelativeTime t)
    {
        log.push_back (name);
        times.push_back (t.inSeconds());
    }

    int count (const std::string& name) const { return static_cast<int> (std::count (log.begin(), log.end(), name)); }

    velmora::Lirado::Model::Model& model;
    std::vector<std::string> log;
    // Filled only through add(). Calls such as endTemporaryLoop and stepLoop log a name without a
    // time, so indices here don't match those of log.
    std::vector<double> times;
    std::vector<double> requested;
    std::vector<std::optional<TimeRange>> loopWrites;
    std::vector<velmora::OverlayPlacer::HideToken> kept;
    juce::RelativeTime blockTime;
};

/** The test song (8 .. 24 s visible) in a 1920 x 600 window at the screen's top-left corner whose
    content is the context's main window component; mouse events go through the window's peer. */
struct WindowFixture : timeline_test::TimelineFixture
{
    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests don't run without
        // a window.
        ASSERT_NE (display, nullptr) << "these tests need an X display";
        // The tests compare exact pixel positions, which hold only if logical and physical pixels
        // are the same size.
        ASSERT_DOUBLE_EQ (display->scale, 1.0);

        context.mainWindow.setSize (1920, 600);
        window = std::make_unique<juce::DocumentWindow> ("time line", juce::Colours::darkgrey, 0, true);
        window->setUsingNativeTitleBar (false);
        // Without a title bar the content starts at the window's top edge.
        window->setTitleBarHeight (0);
        // The context owns the main window component, so the window must not delete it. The final
        // argument sizes the window to fit the content, which is why the content gets its size
        // first.
        window->setContentNonOwned (&context.mainWindow, true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        // Mouse events go straight to the peer: the window needs no keyboard focus.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); }, boundMs));
    }

    void TearDown() override
    {
        // Popups go first, while the window they belong to still exists.
        for (auto& token : recorder.kept)
            token.hide (false, true);

        window = nullptr;
        // Lets messages already queued by the closing popups and window run while the context is
        // still alive.
        lirado::test::pumpMessagesFor (20);
    }

    /** One mouse event at `inComponent` (local to `component`) with `mods`, `advanceMs` after the last. */
    void send (juce::Component& component, juce::Point<int> inComponent, juce::ModifierKeys mods, juce::int64 advanceMs)
    {
        auto& peer = *window->getPeer();
        // The peer expects points relative to its own component, whichever child the event is
        // aimed at.
        const auto inPeer = peer.getComponent().getLocalPoint (&component, inComponent).toFloat();
        eventTimeMs += advanceMs;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    /** Moves there without buttons, then presses (far in time from any earlier click). */
    void press (juce::Component& component, juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The 1000 ms gap keeps two presses in a row from being taken as a double-click. The move
        // without buttons puts the pointer over the component before the button goes down.
        send (component, at, {}, 1000);
        send (component, at, mods, 10);
    }

    // Meant to follow press(): the left button stays down, so the move counts as a drag.
    void dragTo (juce::Component& component, juce::Point<int> at) { send (component, at, juce::ModifierKeys::leftButtonModifier, 20); }

    // Empty modifiers mean that no button is held any more, which JUCE reads as the button going
    // up.
    void release (juce::Component& component, juce::Point<int> at) { send (component, at, {}, 20); }

    void click (juce::Component& component, juce::Point<int> at)
    {
        press (component, at);
        release (component, at);
    }

    void wheel (juce::Component& component, juce::Point<int> at, float deltaX, float deltaY, juce::int64 advanceMs)
    {
        auto& peer = *window->getPeer();
        const auto inPeer = peer.getComponent().getLocalPoint (&component, at).toFloat();
        // The caller picks the gap, so a test can send a quick burst of wheel steps or separate
        // ones.
        eventTimeMs += advanceMs;
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inPeer, eventTimeMs, details);
    }

    /** Seconds at pixel x over the 1920 px wide 8 .. 24 s view. */
    static double timeAtX (int x) { return 8.0 + 16.0 * x / 1920.0; }

    // The context is a member of the base class, so its model is constructed before the recorder
    // and destroyed after it.
    CallRecorder recorder { context.model };
    std::unique_ptr<juce::DocumentWindow> window;
    // Starts at the real time and then moves only by the advanceMs of the events sent.
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

/** A view mapping the view state's zoom bounds over its width. */
struct TimelineView : juce::Component,
                      velmora::Lirado::TimePositionManager
{
    explicit TimelineView (velmora::Lirado::Model::Model& modelToUse) : model (modelToUse) {}

    // Pixels are local to the view and start at 0; a view without width gives an empty range.
    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, getWidth()) }; }
    // Read from the model on each call, so a zoom change takes effect without telling the view.
    TimeRange getTimeRange() const override { return model.getFile().viewState.zoomBounds.get(); }

    velmora::Lirado::Model::Model& model;
};
} // namespace temporary_loop_test
