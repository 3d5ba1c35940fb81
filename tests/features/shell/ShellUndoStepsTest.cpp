// The controls of the main view's shell after a correction: each click, drag or turn is an undo step
// of its own, so that one undo takes back that gesture and leaves the correction before it.
#include "ShellTestSupport.h"

#include "features/focusview/ExpandCollapseButton.h"
#include "features/mainview/TemporaryLoopPauseEditor.h"
#include "features/mainview/TimelineCalls.h"
#include "model/MusicTheoryStoredForms.h"

#include <functional>
#include <string>

using namespace shell_test;
using velmora::Lirado::Features::MainView::Fader;
using LoopViewContent = velmora::Lirado::Model::ViewState::LoopViewContent;
using ZoomStepSize = velmora::Lirado::Model::ViewState::ZoomStepSize;
namespace MT = velmora::MusicTheory;

namespace
{
/** The shell over the open test song, with the focus view's expand button standing in for its focus
    view; the history holds one correction (4/4 becomes 3/4) before each gesture. */
struct ShellGesturesAfterACorrection : ShellFixture
{
    ShellGesturesAfterACorrection()
    {
        openSong();
        file().viewState.loopViewContent = LoopViewContent::pianoRoll;
        expandFocusButton.setBounds (1000, 300, 24, 24);
        main().addAndMakeVisible (expandFocusButton);
    }

    ~ShellGesturesAfterACorrection() override { pausePopup.hide (false, true); }

    void makeCorrection()
    {
        context.undoManager.clearUndoHistory();
        context.undoManager.beginNewTransaction ("Change time signature");
        file().analysis.timeSignature = MT::TimeSignature (3, MT::NoteValue::quarter);
    }

    bool correctionIsKept() { return file().analysis.timeSignature.get() == MT::TimeSignature (3, MT::NoteValue::quarter); }

    /** Clicks `button` as the framework does and lets its value reach the model. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        lirado::test::pumpMessagesFor (10);
    }

    /** One mouse event through the window's peer at `at`, local to `component`. */
    void sendMouse (juce::Component& component, juce::Point<int> at, juce::ModifierKeys mods)
    {
        auto& peer = *window->getPeer();
        eventTimeMs += 50;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer.getComponent().getLocalPoint (&component, at).toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    /** Presses the fader at its middle, drags it 30 px up and releases it there. */
    void dragFader (Fader& fader)
    {
        const auto middle = fader.getLocalBounds().getCentre();
        const auto up = middle - juce::Point<int> (0, 30);
        sendMouse (fader, middle, {});
        sendMouse (fader, middle, juce::ModifierKeys::leftButtonModifier);
        sendMouse (fader, up, juce::ModifierKeys::leftButtonModifier);
        sendMouse (fader, up, {});
    }

    /** Opens the loop-pause popup as a released loop does: within the loop's own step. */
    void openPausePopup()
    {
        context.undoManager.beginNewTransaction ("Select loop");
        pausePopup = velmora::Lirado::Features::MainView::TemporaryLoopPauseEditor::show (
            context, [this] { return main().getScreenBounds().getCentre(); }, [] (bool) {}, {});
    }

    velmora::Lirado::Features::FocusView::ExpandCollapseButton expandFocusButton { file().viewState.isFocusExpanded };
    velmora::OverlayPlacer::HideToken pausePopup;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

TEST_F (ShellGesturesAfterACorrection, EachGestureIsItsOwnUndoStep)
{
    using Fixture = ShellGesturesAfterACorrection;
    auto& engineState = file().engineState;
    auto& viewState = file().viewState;
    auto& mixer = context.model.getMixer();
    const auto flag = [] (const char* name, bool value) { return std::string (name) + " " + (value ? "on" : "off"); };

    /** Opens the metronome menu and clicks its button `index` (repeat, one bar, two bars, 1/16, 1/8, 1/4). */
    const auto clickMetronomeMenu = [] (Fixture& f, int index)
    {
        f.bar().getMetronomeButton().openMenu();
        auto* menu = f.bar().getMetronomeButton().getOpenMenu();
        ASSERT_NE (menu, nullptr);
        click (*menu->buttons[index]);
        f.kept.back().hide (false, true);
    };

    const struct
    {
        const char* gesture;
        /** What happens before the gesture, within a step of its own (or nothing). */
        std::function<void (Fixture&)> before;
        std::function<void (Fixture&)> gesture_;
        /** The state that the gesture changes and its undo brings back. */
        std::function<std::string()> state;
    } cases[] = {
        { "the count-in's repeat", {}, [&] (Fixture& f) { clickMetronomeMenu (f, 0); },
          [&] { return flag ("repeat count-in", engineState.repeatPreroll.get()); } },
        { "a one-bar count-in", {}, [&] (Fixture& f) { clickMetronomeMenu (f, 1); },
          [&] { return "count-in bars " + std::to_string (engineState.numPrerollBars.get()); } },
        { "clicks on sixteenths", {}, [&] (Fixture& f) { clickMetronomeMenu (f, 3); },
          [&] { return "click resolution " + std::to_string ((int) engineState.metronomeResolution.get()); } },
        { "the play mode's Loop", {},
          [] (Fixture& f)
          {
              f.bar().getPlayButton().openMenu();
              auto* menu = f.bar().getPlayButton().getOpenMenu();
              ASSERT_NE (menu, nullptr);
              click (menu->loopButton);
          },
          [&] { return flag ("loop", engineState.isLooping.get()); } },
        { "the overview's expand button", {}, [] (Fixture& f) { click (f.main().getExpandOverviewButton()); },
          [&] { return flag ("overview expanded", viewState.isOverviewExpanded.get()); } },
        { "the project sidebar's button", {}, [] (Fixture& f) { click (f.main().getExpandProjectSidebarButton()); },
          [&] { return flag ("sidebar", viewState.isProjectSidebarShowing.get()); } },
        { "the focus view's expand button", {}, [] (Fixture& f) { click (f.expandFocusButton); },
          [&] { return flag ("focus expanded", viewState.isFocusExpanded.get()); } },
        { "the right bar's balance fader", {}, [] (Fixture& f) { f.dragFader (f.rightBar().getBalanceFader()); },
          [&] { return "balance " + std::to_string (mixer.balance.get()); } },
        { "the note-edit button", {}, [] (Fixture& f) { click (f.rightBar().getEditButton()); },
          [&] { return flag ("note edit", file().editState.isInNoteEditMode.get()); } },
        { "a turn of the step-size dial", {},
          [&] (Fixture& f) { f.rightBar().getStepSizeSpinner().setSelectedIndex (viewState.zoomStepSize.get() == ZoomStepSize::bar ? 0 : 2); },
          [&] { return "step size " + std::to_string ((int) viewState.zoomStepSize.get()); } },
        { "the loop pause's switch", [] (Fixture& f) { f.openPausePopup(); },
          [] (Fixture& f)
          {
              auto* popup = dynamic_cast<velmora::Lirado::Features::MainView::TemporaryLoopPauseEditor*> (f.pausePopup.getOverlay());
              ASSERT_NE (popup, nullptr);
              click (popup->getPauseButton());
          },
          [&] { return "pause " + std::to_string (engineState.pauseAfterLoop.get().inSeconds()); } },
    };

    // The popup's opening takes the loop's 3 s pause away while its switch is off; its switch then
    // writes 2 s.
    viewState.isPauseAfterLoopEnabled = false;
    viewState.pauseAfterLoop = juce::RelativeTime (2.0);
    engineState.pauseAfterLoop.set (juce::RelativeTime (3.0), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        makeCorrection();

        if (c.before)
            c.before (*this);

        const auto before = c.state();
        c.gesture_ (*this);
        lirado::test::pumpMessagesFor (10);
        ASSERT_NE (c.state(), before) << "the gesture changed nothing";

        // One undo takes back the gesture and nothing else: the correction stays.
        ASSERT_TRUE (context.undoManager.undo());
        lirado::test::pumpMessagesFor (10);
        EXPECT_EQ (c.state(), before);
        EXPECT_TRUE (correctionIsKept()) << "the correction was undone too";

        // Back to the song before the correction, for the next case.
        pausePopup.hide (false, true);
        while (context.undoManager.canUndo())
            context.undoManager.undo();
        lirado::test::pumpMessagesFor (10);
    }
}
} // namespace
