// The seven features in the running application: the view features' commands and contents, the main
// view feature's content, loop-view slot and project sidebar, and the main view's playback,
// navigation and undo commands. Commands run through the command manager and through key presses;
// the checks read the model.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "TestSong.h"

#include "app/Views/MainWindowContent.h"
#include "app/Views/PluginWindow.h"
#include "app/Views/TopBar.h"
#include "features/CommandTable.h"
#include "features/focusview/Focus.h"
#include "features/focusview/LoopViewContent.h"
#include "features/pianoroll/Keyboard.h"
#include "features/pianoroll/LoopViewContent.h"
#include "features/viewfeatures/ViewFeatures.h"
#include "overlays/preferences/PreferencesView.h"
#include "features/mainview/MainWindowContent.h"

#include <cmath>

namespace lirado::test
{
namespace
{
using namespace velmora::Lirado::CommandUtils;
using ViewState = velmora::Lirado::Model::ViewState;
using HelpMode = ViewState::HelpMode;
using LoopView = ViewState::LoopViewContent;
using Content = ViewState::MainWindowContent;
using FocusState = velmora::Lirado::Model::Focus::State;
namespace Features = velmora::Lirado::Features;

// Plain integers, so that they can be combined, as in ctrl | shift.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

using ViewFeatures = FeatureFixture;
using ViewFeaturesWithoutSong = NoSongFixture;
using MainViewFeature = FeatureFixture;
using MainViewFeatureWithoutSong = NoSongFixture;
using PlaybackCommands = FeatureFixture;
using PlaybackCommandsWithoutSong = NoSongFixture;
using NavigationCommands = FeatureFixture;
using NavigationCommandsWithoutSong = NoSongFixture;
} // namespace

//==============================================================================
TEST_F (ViewFeatures, F1TogglesAutoTooltipsAndLeavesTheOverlayForm)
{
    // F1 is a switch between no help and automatic tooltips, and the command's tick follows it.
    // Both presses are checked, as the second has to lead back to the start.
    auto c = commands();
    ASSERT_EQ (viewState().helpMode.get(), HelpMode::none);
    ASSERT_TRUE (c.isActive (showHelpOverlay));

    EXPECT_TRUE (c.press (juce::KeyPress::F1Key));
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::onlyAutoTooltips);
    EXPECT_TRUE (c.isTicked (showHelpOverlay));
    EXPECT_TRUE (c.press (juce::KeyPress::F1Key));
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
    EXPECT_FALSE (c.isTicked (showHelpOverlay));

    // The overlay form is set directly in the model. From there the command goes to none and not
    // on to the tooltips, so it switches off whatever help is showing.
    viewState().helpMode = HelpMode::overlay;
    EXPECT_TRUE (c.invoke (showHelpOverlay));
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
}

TEST_F (ViewFeatures, F1IsInactiveOffTheMainView)
{
    auto c = commands();

    for (auto content : { Content::libraryView, Content::preferencesView })
    {
        viewState().mainWindowContent = content;
        EXPECT_FALSE (c.isActive (showHelpOverlay));
        // An inactive command must also leave the key unused, so press reports false and the help
        // mode stays as it was.
        EXPECT_FALSE (c.press (juce::KeyPress::F1Key));
        EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
    }
}

TEST_F (ViewFeatures, NoteEditModeFromTheWaveformAndBack)
{
    auto c = commands();
    auto& edit = c.file().editState;
    // Starts away from the piano roll, so that the first press has two things to do: show the
    // piano roll and turn editing on.
    viewState().loopViewContent = LoopView::waveform;
    ASSERT_FALSE (edit.isInNoteEditMode.get());

    EXPECT_TRUE (c.press ('p'));
    EXPECT_EQ (viewState().loopViewContent.get(), LoopView::pianoRoll);
    EXPECT_TRUE (edit.isInNoteEditMode.get());
    EXPECT_TRUE (c.isTicked (toggleNoteEditMode));

    EXPECT_TRUE (c.press ('p'));
    EXPECT_FALSE (edit.isInNoteEditMode.get());
    EXPECT_EQ (viewState().loopViewContent.get(), LoopView::pianoRoll) << "only editing ends";

    EXPECT_TRUE (c.press ('p'));
    ASSERT_TRUE (edit.isInNoteEditMode.get());
    // Editing belongs to the piano roll, so switching the view in the model must end it as well,
    // without the command. The flag is read right after the assignment: the reaction happens at
    // once, not in a later message.
    viewState().loopViewContent = LoopView::waveform;
    EXPECT_FALSE (edit.isInNoteEditMode.get()) << "the waveform ends note editing";
}

TEST_F (ViewFeatures, FocusStateCyclesInThreeSteps)
{
    auto c = commands();
    auto& state = engine().focus.state;
    // Sets a known starting point; the table then lists the state after each of three presses, the
    // last of which closes the circle.
    state = FocusState::disabled;

    const FocusState expected[] = { FocusState::enabled, FocusState::enabledInverted, FocusState::disabled };

    for (auto next : expected)
    {
        EXPECT_TRUE (c.press ('f'));
        EXPECT_EQ (state.get(), next);
    }
}

TEST_F (ViewFeatures, LoopViewContentsFollowTheViewStateOnce)
{
    auto c = commands();
    auto& mainView = c.mainView();
    // The addresses of the features' own content objects. Comparing pointers shows that the slot
    // holds these very objects and not new ones of the same type.
    auto* waveform = &app->getFeature<Features::WaveformView::Feature>()->getLoopViewContent();
    auto* pianoRoll = &app->getFeature<Features::PianoRollView::Feature>()->getLoopViewContent();

    EXPECT_TRUE (c.press ('1', ctrl));
    EXPECT_EQ (mainView.getLoopViewContent(), waveform);
    EXPECT_TRUE (c.press ('2', ctrl));
    EXPECT_EQ (mainView.getLoopViewContent(), pianoRoll);
    EXPECT_EQ (viewState().mainWindowContent.get(), Content::mainView);

    // The same value again installs nothing: a slot emptied meanwhile stays empty.
    mainView.setLoopViewContent (nullptr);
    // Assigns the value the view state already has. Contents are installed on a change, so code
    // that needs a refill must change the value first.
    viewState().loopViewContent = LoopView::pianoRoll;
    EXPECT_EQ (mainView.getLoopViewContent(), nullptr);

    // From the library, Ctrl+1 shows the waveform and returns to the main view.
    viewState().mainWindowContent = Content::libraryView;
    EXPECT_TRUE (c.press ('1', ctrl));
    EXPECT_EQ (mainView.getLoopViewContent(), waveform);
    EXPECT_EQ (viewState().mainWindowContent.get(), Content::mainView);
    EXPECT_EQ (shownContent(), &mainView.getContent());
}

TEST_F (ViewFeatures, SongBecomingReadyInstallsThePianoRoll)
{
    auto c = commands();
    auto& mainView = c.mainView();
    viewState().loopViewContent = LoopView::pianoRoll;
    // Emptied after the view state has been set, because setting it could fill the slot. What the
    // slot holds at the end can then come only from the song becoming ready.
    mainView.setLoopViewContent (nullptr);

    openTestSong (app->getModel());
    pumpMessagesFor (20);
    EXPECT_EQ (mainView.getLoopViewContent(), &app->getFeature<Features::PianoRollView::Feature>()->getLoopViewContent());
}

TEST_F (ViewFeatures, ReadySongInstallsTheRealPianoRollAndFocusContents)
{
    auto c = commands();
    auto& mainView = c.mainView();
    app->getMainWindow().setBounds (0, 0, 1200, 800);
    app->getMainWindow().toFront (false);
    // Goes through the waveform first so that the next line is a real change; assigning the piano
    // roll twice would install nothing.
    viewState().loopViewContent = LoopView::waveform;
    viewState().loopViewContent = LoopView::pianoRoll;
    pumpMessagesFor (50);

    auto* pianoRoll = dynamic_cast<Features::PianoRollView::LoopViewContent*> (mainView.getLoopViewContent());
    ASSERT_NE (pianoRoll, nullptr) << "the piano roll's own content, not a placeholder";
    EXPECT_EQ (pianoRoll, &app->getFeature<Features::PianoRollView::Feature>()->getLoopViewContent());
    auto* focus = dynamic_cast<Features::FocusView::LoopViewContent*> (&app->getFeature<Features::FocusView::Feature>()->getLoopViewContent());
    ASSERT_NE (focus, nullptr) << "the focus view's own content, not a placeholder";

    // A selection in the focus panel reaches the focus controller, which writes the band.
    auto& panel = focus->getFocus();
    panel.setSize (400, 300);
    // An empty band at zero fails the checks below, so they pass only if the selection has been
    // passed on and written.
    engine().focus.frequencyRange = { velmora::MusicTheory::Frequency (0.0), velmora::MusicTheory::Frequency (0.0) };
    panel.applySelection ({ 100, 100, 45, 45 }, true);
    // The limits are loose on purpose: the selection covers a small part of the panel, so its band
    // has to lie well inside the range and have its lower end below its upper one.
    EXPECT_GT (engine().focus.frequencyRange.get().getStart().getHz(), 50.0);
    EXPECT_LT (engine().focus.frequencyRange.get().getEnd().getHz(), 8000.0);
    EXPECT_LT (engine().focus.frequencyRange.get().getStart(), engine().focus.frequencyRange.get().getEnd());

    // The keyboard's pitch zoom reaches the spectrogram controller: a drag previews, the release commits.
    auto& keyboard = pianoRoll->getKeyboard();
    ASSERT_GT (keyboard.getHeight(), 100);
    const auto x = keyboard.getScreenX();
    const auto y = keyboard.getScreenBounds().getCentreY();
    keyboard.dragPointerTo ({ x + 20, y });
    keyboard.dragPointerTo ({ x + 60, y - 10 });
    // Copied before the release, so that the range committed afterwards can be compared with the
    // last one previewed.
    const auto preview = viewState().spectrogramRangePreview.get();
    ASSERT_GT (preview.getStart().getHz(), 0.0);
    // Six octaves are a frequency ratio of 2^6 = 64. A ratio below 63 therefore means that the
    // range really became narrower, with a little room for rounding.
    EXPECT_LT (preview.getEnd().getHz() / preview.getStart().getHz(), 63.0) << "zoomed in from the six octaves C1 .. C7";
    keyboard.releasePointer();
    EXPECT_EQ (viewState().spectrogramRange.get(), preview) << "the committed range is the previewed one";

    pumpMessagesFor (100);
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "ViewFeatures-PianoRoll.png").existsAsFile());
}

TEST_F (ViewFeaturesWithoutSong, ActivityBeforeASongIsReady)
{
    auto c = commands();

    // These commands work on the loop or its analysis and have nothing to act on yet. The same
    // list is checked again once a song is open, so the two loops have to stay alike.
    for (int id : { showWaveformInLoopView, showPianoRollInLoopView, toggleNoteEditMode, toggleFocusState })
        EXPECT_FALSE (c.isActive (id)) << id;

    // Preferences and project history can be reached at any time, with or without a song.
    for (int id : { showPreferencesView, showProjectHistory })
        EXPECT_TRUE (c.isActive (id)) << id;

    EXPECT_FALSE (c.isActive (deleteSelectedLibraryItem)) << "no library item is selected";

    openTestSong (app->getModel());
    pumpMessagesFor (20);

    for (int id : { showWaveformInLoopView, showPianoRollInLoopView, toggleNoteEditMode, toggleFocusState })
        EXPECT_TRUE (c.isActive (id)) << id;
}

TEST_F (ViewFeatures, PreferencesAndBackShowTheSameContents)
{
    auto c = commands();
    // Remembered as an address, because returning from the other views must bring back this same
    // object with its state and not a newly made one.
    auto* mainContent = &c.mainView().getContent();
    ASSERT_EQ (shownContent(), mainContent);

    EXPECT_TRUE (c.press (',', ctrl));
    EXPECT_EQ (viewState().mainWindowContent.get(), Content::preferencesView);
    // The cast brings the view to the type shownContent returns, so that the two pointers can be
    // compared.
    EXPECT_EQ (shownContent(), static_cast<juce::Component*> (app->getFeature<Features::Preferences::Feature>()->getView()));

    EXPECT_TRUE (c.invoke (showProjectHistory));
    auto* library = &app->getFeature<Features::LibraryView::Feature>()->getContent();
    EXPECT_EQ (shownContent(), library);

    EXPECT_TRUE (c.press ('t', ctrl));
    EXPECT_EQ (shownContent(), mainContent) << "the main view's content object comes back";
}

//==============================================================================
TEST_F (MainViewFeature, ProjectSidebarPlacementAndHiding)
{
    auto c = commands();
    auto& mainView = c.mainView();
    // The window is placed away from the screen's corner, so that mixing up window and screen
    // coordinates would shift the results by 100 pixels.
    app->getMainWindow().setBounds (100, 100, 1200, 800);
    pumpMessagesFor (20);

    EXPECT_TRUE (c.press ('b', ctrl));
    ASSERT_TRUE (viewState().isProjectSidebarShowing.get());
    auto* sidebar = mainView.getProjectSidebar();
    ASSERT_NE (sidebar, nullptr);

    // Reads the bounds afresh on each call, so it can be repeated after a resize. The sidebar is
    // 238 pixels wide, starts at the top bar's left end directly below it and reaches down to the
    // bottom of the main content.
    const auto check = [&]
    {
        const auto topBar = app->getTopBar().getScreenBounds();
        const auto bounds = sidebar->getScreenBounds();
        EXPECT_EQ (bounds.getWidth(), 238);
        EXPECT_EQ (bounds.getX(), topBar.getX());
        EXPECT_EQ (bounds.getY(), topBar.getBottom());
        EXPECT_EQ (bounds.getBottom(), mainView.getContent().getScreenBounds().getBottom());
    };
    check();

    // The sidebar is not shown again after this; it has to follow the new window size by itself.
    app->getMainWindow().setSize (1000, 640);
    pumpMessagesFor (20);
    check();

    saveScreenshot ("MainViewFeature-ProjectSidebar.png");

    // Hiding by the main window clears the flag.
    app->getMainWindow().hideOverlays (false, true);
    // Hiding through the window may need some turns of the message loop, so this waits. After the
    // command below, the sidebar is expected to be gone at once.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return mainView.getProjectSidebar() == nullptr; }));
    EXPECT_FALSE (viewState().isProjectSidebarShowing.get());

    // So does the command, and closing the song.
    EXPECT_TRUE (c.press ('b', ctrl));
    ASSERT_NE (mainView.getProjectSidebar(), nullptr);
    EXPECT_TRUE (c.press ('b', ctrl));
    EXPECT_EQ (mainView.getProjectSidebar(), nullptr);

    EXPECT_TRUE (c.press ('b', ctrl));
    ASSERT_NE (mainView.getProjectSidebar(), nullptr);
    // Closing the song while the sidebar is open has to remove it and clear its flag, or the flag
    // would claim a sidebar that no longer exists.
    c.file().clear();
    pumpMessagesFor (20);
    EXPECT_EQ (mainView.getProjectSidebar(), nullptr);
    EXPECT_FALSE (viewState().isProjectSidebarShowing.get());
    // Calls the view directly and not through the command, so the refusal has to come from the
    // view itself.
    mainView.showProjectSidebar();
    EXPECT_EQ (mainView.getProjectSidebar(), nullptr) << "no sidebar without a song";
}

TEST_F (MainViewFeature, LoopViewSlotTakesNullAndTheControllerEmptiesIt)
{
    auto& mainView = commands().mainView();
    viewState().loopViewContent = LoopView::waveform;
    ASSERT_NE (mainView.getLoopViewContent(), nullptr);

    mainView.setLoopViewContent (nullptr);
    EXPECT_EQ (mainView.getLoopViewContent(), nullptr);

    // The view-state controller empties the slot when the main view is shown without a ready song.
    viewState().loopViewContent = LoopView::pianoRoll;
    ASSERT_NE (mainView.getLoopViewContent(), nullptr);
    // The order matters: the song is cleared while the library is showing, so the return to the
    // main view is the step that meets a missing song and must empty the slot of the old piano
    // roll.
    viewState().mainWindowContent = Content::libraryView;
    commands().file().clear();
    viewState().mainWindowContent = Content::mainView;
    EXPECT_EQ (mainView.getLoopViewContent(), nullptr);
}

//==============================================================================
TEST_F (PlaybackCommands, EachTempoPressIsOneUndoStepKeyboard)
{
    auto c = commands();
    engine().tempo = velmora::Lirado::Model::Tempo (100.0);
    // Setting the tempo above may have left an undo step. With the history cleared, the two key
    // presses are the only steps, and 100 is the value the second undo has to reach.
    app->getUndoManager().clearUndoHistory();

    // Both keys raise the tempo by 5, so two quick presses go 100, 105, 110. They must not be
    // merged into one step: the undos pass through 105. Redo is tried on both of its shortcuts,
    // Ctrl+Shift+Z and Ctrl+Y.
    EXPECT_TRUE (c.press ('l'));
    EXPECT_TRUE (c.press ('+'));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 110.0);

    EXPECT_TRUE (c.press ('z', ctrl));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 105.0);
    EXPECT_TRUE (c.press ('z', ctrl));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 100.0);
    EXPECT_TRUE (c.press ('z', ctrl | shift));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 105.0);
    EXPECT_TRUE (c.press ('y', ctrl));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 110.0);
}

// '+' and '-' change the tempo whichever layout makes the character: one where it needs Shift (as '+'
// on US and UK layouts) delivers it with the Shift modifier, one where it does not delivers it
// alone. Transposing stays on Shift+'l' and Shift+'k'. So in the main window and in the plug-in
// window, and with a mapping set stored by an earlier version with changes of its own.
TEST_F (PlaybackCommands, PlusRaisesTheTempoAndMinusLowersItOnEveryLayoutKeyboard)
{
    ASSERT_TRUE (focusMainWindow());
    velmora::Lirado::Views::PluginWindow pluginWindow (*app);
    pluginWindow.addToDesktop();
    pluginWindow.setVisible (true);
    // Keys are handed to a window's native peer, as the system would do, so the plug-in window has
    // to have one before the loop below uses it.
    ASSERT_NE (pluginWindow.getPeer(), nullptr);

    struct Case
    {
        const char* layout;
        juce::KeyPress press;
        double tempoChange;
        int transpositionChange;
    };
    // Each row gives the key with its modifiers and the character it makes, then the changes to
    // expect. The character "+" or "-" decides over the Shift modifier, whereas for the letters
    // Shift is part of the shortcut.
    const Case cases[] = {
        { "'+' needing Shift (US, UK)", juce::KeyPress ('+', juce::ModifierKeys (shift), '+'), 5.0, 0 },
        { "'+' without Shift (German, Nordic)", juce::KeyPress ('+', juce::ModifierKeys(), '+'), 5.0, 0 },
        { "'-' without Shift", juce::KeyPress ('-', juce::ModifierKeys(), '-'), -5.0, 0 },
        { "'-' needing Shift", juce::KeyPress ('-', juce::ModifierKeys (shift), '-'), -5.0, 0 },
        { "Shift+'l'", juce::KeyPress ('l', juce::ModifierKeys (shift), 'L'), 0.0, 1 },
        { "Shift+'k'", juce::KeyPress ('k', juce::ModifierKeys (shift), 'K'), 0.0, -1 },
    };

    // Sends one key press from the same starting point, tempo 100 and transposition 0, so the rows
    // do not depend on their order. The key must be reported as used exactly when the row expects
    // a change.
    const auto send = [&] (juce::ComponentPeer& peer, const Case& k)
    {
        SCOPED_TRACE (k.layout);
        engine().tempo = velmora::Lirado::Model::Tempo (100.0);
        engine().transpose = 0;
        const auto used = peer.handleKeyPress (k.press);
        pumpMessagesFor (5);
        EXPECT_EQ (used, k.tempoChange != 0.0 || k.transpositionChange != 0);
        EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 100.0 + k.tempoChange);
        EXPECT_EQ (engine().transpose.get(), k.transpositionChange);
    };

    // The casts give both windows one common type, which the braced list needs.
    for (auto* window : { (juce::Component*) &app->getMainWindow(), (juce::Component*) &pluginWindow })
    {
        SCOPED_TRACE (window == &pluginWindow ? "plug-in window" : "main window");
        for (const auto& k : cases)
            send (*window->getPeer(), k);
    }

    // Mappings stored by an earlier version (only their differences from its defaults): 'u' added to
    // transposing up, Shift+'k' taken from transposing down, and Shift+'+' taken from transposing up,
    // which no longer has it. They load over the table as they did.
    auto* mappings = app->getCommandManager().getKeyMappings();
    // Command ids are written as hexadecimal text in the stored mappings.
    const auto hex = [] (int id) { return juce::String::toHexString (id); };
    const auto stored = juce::parseXML ("<KEYMAPPINGS basedOnDefaults=\"1\">"
                                        "<MAPPING commandId=\"" + hex (transposeUp) + "\" key=\"U\"/>"
                                        "<UNMAPPING commandId=\"" + hex (transposeDown) + "\" key=\"shift + K\"/>"
                                        "<UNMAPPING commandId=\"" + hex (transposeUp) + "\" key=\"shift + +\"/>"
                                        "</KEYMAPPINGS>");
    ASSERT_NE (stored, nullptr);
    // With basedOnDefaults set, the defaults are loaded first and the stored additions and
    // removals are applied to them. The removal of Shift and "+" names a mapping transposing up
    // does not have, so it must change nothing.
    ASSERT_TRUE (mappings->restoreFromXml (*stored));

    auto& peer = *app->getMainWindow().getPeer();
    // Leaves out the Shift+'k' row, whose mapping has just been removed, and adds it with no
    // change expected: the press has to go unused and must not be taken for a plain 'k'. Shift and
    // "+" has to go on raising the tempo, although the stored set removes it from another command.
    for (const auto& k : { cases[0], cases[1], cases[3], cases[4],
                           Case { "'u' added", juce::KeyPress ('u', juce::ModifierKeys(), 'u'), 0.0, 1 },
                           Case { "Shift+'k' taken away: a letter's Shift stays", juce::KeyPress ('k', juce::ModifierKeys (shift), 'K'), 0.0, 0 } })
        send (peer, k);

    // The restored set replaced the mappings in the application's command manager, so the defaults
    // are put back before the test ends.
    mappings->resetToDefaultMappings();
}

TEST_F (PlaybackCommandsWithoutSong, UndoIsInactiveWithoutASong)
{
    auto c = commands();
    EXPECT_FALSE (c.isActive (Features::MainView::Feature::undoCommandId));
    EXPECT_FALSE (c.isActive (Features::MainView::Feature::redoCommandId));
}

TEST_F (PlaybackCommands, TranspositionWrapsAroundTheOctave)
{
    auto c = commands();
    struct Case
    {
        int before, up, down;
    };
    // Steps stay within the twelve values -6 to 5: up from 5 gives -6 and down from -6 gives 5.
    // The steps themselves do not produce 6, but it may be set; it counts as the same
    // transposition as -6, so its neighbours are -5 and 5 too.
    const Case cases[] = { { -6, -5, 5 }, { -5, -4, -6 }, { -1, 0, -2 }, { 0, 1, -1 },
                           { 1, 2, 0 },   { 4, 5, 3 },    { 5, -6, 4 },  { 6, -5, 5 } };

    for (const auto& k : cases)
    {
        engine().transpose = k.before;
        EXPECT_TRUE (c.invoke (transposeUp));
        EXPECT_EQ (engine().transpose.get(), k.up) << k.before;
        // Set again, because the step up has already changed it.
        engine().transpose = k.before;
        EXPECT_TRUE (c.invoke (transposeDown));
        EXPECT_EQ (engine().transpose.get(), k.down) << k.before;
    }

    engine().transpose = 4;
    EXPECT_TRUE (c.invoke (transposeReset));
    EXPECT_EQ (engine().transpose.get(), 0);
}

TEST_F (PlaybackCommands, TempoStepsAreClampedAndStartFromTheSongAtZero)
{
    auto c = commands();
    struct Case
    {
        double before;
        int command;
        double after;
    };
    // 298 + 5 would be 303 and stops at 300; 7 - 5 would be 2 and stops at 5. A tempo of 0 means
    // that none is set, so the step starts from the song's 120 and gives 125 or 119. Fractions are
    // kept: 97.5 becomes 98.5.
    const Case cases[] = { { 298.0, increaseTempo5Bpm, 300.0 },
                           { 7.0, decreaseTempo5Bpm, 5.0 },
                           { 97.5, increaseTempo1Bpm, 98.5 },
                           { 0.0, increaseTempo5Bpm, 125.0 },
                           { 0.0, decreaseTempo1Bpm, 119.0 } };

    // The two rows starting from 0 are worked out from this value, so a changed test song is
    // reported here first.
    ASSERT_DOUBLE_EQ (c.file().analysis.tempo.get().getBpm(), 120.0);

    for (const auto& k : cases)
    {
        engine().tempo = velmora::Lirado::Model::Tempo (k.before);
        EXPECT_TRUE (c.invoke (k.command));
        EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), k.after) << k.before << " " << k.command;
    }

    // Without an analysed tempo a step from 0 changes nothing.
    c.file().analysis.tempo = velmora::Lirado::Model::Tempo (0.0);
    // With both tempos at 0 there is nothing to start from. The command still counts as handled,
    // but the tempo must stay 0 and not be pushed up to the lower limit of 5.
    engine().tempo = velmora::Lirado::Model::Tempo (0.0);
    EXPECT_TRUE (c.invoke (increaseTempo5Bpm));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 0.0);
}

TEST_F (PlaybackCommands, SpeedTicksFollowTheRoundedTempo)
{
    auto c = commands();
    const int speeds[] = { setQuarterSpeed, setHalfSpeed, setThreeQuarterSpeed, setOriginalSpeed };
    // Collects every speed that is ticked, so the comparisons below also fail when two of them are
    // ticked together.
    const auto ticked = [&]
    {
        juce::Array<int> result;
        for (int id : speeds)
            if (c.isTicked (id))
                result.add (id);
        return result;
    };

    // An odd tempo makes half speed a fraction: 121 / 2 = 60.5. The tempo keeps the fraction, and
    // the tick has to appear all the same because rounded values are compared.
    c.file().analysis.tempo = velmora::Lirado::Model::Tempo (121.0);
    EXPECT_TRUE (c.press ('2'));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 60.5);
    EXPECT_EQ (ticked(), juce::Array<int> ({ setHalfSpeed }));
    EXPECT_TRUE (c.invoke (increaseTempo1Bpm));
    EXPECT_TRUE (ticked().isEmpty()) << "61.5 rounds to 62";

    c.file().analysis.tempo = velmora::Lirado::Model::Tempo (100.0);
    EXPECT_TRUE (c.press ('1'));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 25.0);
    EXPECT_EQ (ticked(), juce::Array<int> ({ setQuarterSpeed }));
    EXPECT_TRUE (c.press ('4'));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 100.0);
    EXPECT_EQ (ticked(), juce::Array<int> ({ setOriginalSpeed }));

    // A quarter of 16 is 4, below the lowest tempo, so the speed commands are limited to 5 as
    // well.
    c.file().analysis.tempo = velmora::Lirado::Model::Tempo (16.0);
    EXPECT_TRUE (c.invoke (setQuarterSpeed));
    EXPECT_DOUBLE_EQ (engine().tempo.get().getBpm(), 5.0);
}

TEST_F (PlaybackCommands, PlayAlternateIsOffInCorrectionMode)
{
    auto c = commands();
    EXPECT_TRUE (c.isActive (playAlternate));
    // Set directly in the model: activity is worked out from the edit state, and ordinary playback
    // has to remain available in this mode.
    c.file().editState.isInCorrectionMode = true;
    EXPECT_FALSE (c.isActive (playAlternate));
    EXPECT_TRUE (c.isActive (playPause));
}

TEST_F (PlaybackCommandsWithoutSong, PlayPauseOnTheLibraryFollowsTheItemsLocations)
{
    auto c = commands();
    auto& view = app->getModel().getFile().viewState;
    EXPECT_FALSE (c.isActive (playPause));

    view.mainWindowContent = Content::libraryView;
    velmora::Lirado::LibraryItem item { "0123456789abcdef0123456789abcdef" };
    view.setSelectedLibraryItem (item);
    // A selected item is not enough; there must also be somewhere to load the sound from.
    EXPECT_FALSE (c.isActive (playPause)) << "an item without a location";

    item.originalURLs.add ("file:///tmp/song.wav");
    // The item is handed over again, now with a location, and the command becomes active.
    // Alternate playback stays off, as it needs a song that is ready.
    view.setSelectedLibraryItem (item);
    EXPECT_TRUE (c.isActive (playPause));
    EXPECT_FALSE (c.isActive (playAlternate));

    // The item is still selected, but the selection counts only while the library is showing. On
    // the main view the missing song decides.
    view.mainWindowContent = Content::mainView;
    EXPECT_FALSE (c.isActive (playPause));

    // These commands change the settings of mixer and playback, which exist without a song.
    for (int id : { toggleLiveInputEnablement, toggleChordsEnablement, increaseTempo1Bpm, transposeUp })
        EXPECT_TRUE (c.isActive (id)) << id;

    auto& mixer = app->getModel().getMixer();
    const auto before = mixer.chordEnable.get();
    EXPECT_TRUE (c.invoke (toggleChordsEnablement));
    EXPECT_NE (mixer.chordEnable.get(), before);
    // The tick is compared with the model's value and not with a fixed one, so the test holds
    // whatever the switch was at the start.
    EXPECT_EQ (c.isTicked (toggleChordsEnablement), mixer.chordEnable.get());
}

//==============================================================================
TEST_F (NavigationCommands, SwitchLoopViewContentMapping)
{
    auto c = commands();
    struct Case
    {
        LoopView before, after;
    };
    // The command is not a plain toggle of two values: with nothing shown it starts with the
    // waveform.
    const Case cases[] = { { LoopView::pianoRoll, LoopView::waveform },
                           { LoopView::waveform, LoopView::pianoRoll },
                           { LoopView::none, LoopView::waveform } };

    for (const auto& k : cases)
    {
        viewState().loopViewContent = k.before;
        EXPECT_TRUE (c.invoke (switchLoopViewContent));
        EXPECT_EQ (viewState().loopViewContent.get(), k.after);
    }
}

TEST_F (NavigationCommands, EditSidebarShowsTheSidebarFirst)
{
    auto c = commands();
    ASSERT_FALSE (viewState().isProjectSidebarShowing.get());

    // One press has to set both flags, because the edit page cannot be seen while the sidebar is
    // closed.
    EXPECT_TRUE (c.press ('e', juce::ModifierKeys::altModifier));
    EXPECT_TRUE (viewState().isProjectSidebarShowing.get());
    EXPECT_TRUE (viewState().isProjectSidebarEditPageShowing.get());

    // The second press leaves the edit page but keeps the sidebar open.
    EXPECT_TRUE (c.invoke (toggleProjectEditSidebar));
    EXPECT_TRUE (viewState().isProjectSidebarShowing.get());
    EXPECT_FALSE (viewState().isProjectSidebarEditPageShowing.get());

    // A closed sidebar opens on the edit page also when that page was the one shown last.
    viewState().isProjectSidebarShowing = false;
    // Simply inverting this flag would open the sidebar on its other page. A closed sidebar must
    // therefore set the flag to true and not toggle it.
    viewState().isProjectSidebarEditPageShowing = true;
    EXPECT_TRUE (c.invoke (toggleProjectEditSidebar));
    EXPECT_TRUE (viewState().isProjectSidebarShowing.get());
    EXPECT_TRUE (viewState().isProjectSidebarEditPageShowing.get());
}

TEST_F (NavigationCommands, ApplyStepSizeActiveAboveATenthOfASecond)
{
    auto c = commands();
    using RT = juce::RelativeTime;
    viewState().zoomStepSize = ViewState::ZoomStepSize::bar;
    // The test song has 2 s bars; the bar at 8 s is 8 .. 10 s.
    viewState().zoomBounds = juce::Range<RT> (RT (8.0), RT (10.0));
    // The loop is already exactly one bar long, so there is nothing to apply. At 10.1 s the end is
    // 0.1 s off, which still counts as fitting; at 10.11 s it is 0.11 s off and the command
    // becomes active.
    EXPECT_FALSE (c.isActive (applyStepSizeToLoopLength));
    viewState().zoomBounds = juce::Range<RT> (RT (8.0), RT (10.1));
    EXPECT_FALSE (c.isActive (applyStepSizeToLoopLength)) << "0.1 s is still close enough";
    viewState().zoomBounds = juce::Range<RT> (RT (8.0), RT (10.11));
    EXPECT_TRUE (c.isActive (applyStepSizeToLoopLength));

    // Applies the bar to the loop of 8 to 10.11 s: the start stays and the end moves back to 10 s.
    EXPECT_TRUE (c.press ('#'));
    EXPECT_NEAR (viewState().zoomBounds.get().getEnd().inSeconds(), 10.0, 1e-6);
}

TEST_F (NavigationCommands, StepSizeStopsAtItsBounds)
{
    auto c = commands();
    // Kept to show that a step beyond either end of the sizes leaves the loop alone.
    const auto loop = viewState().zoomBounds.get();

    // The largest step size. A press beyond it is still handled, so the key is used up, but
    // neither the size nor the loop may change.
    viewState().zoomStepSize = ViewState::ZoomStepSize::part;
    EXPECT_TRUE (c.press (juce::KeyPress::upKey, shift));
    EXPECT_EQ (viewState().zoomStepSize.get(), ViewState::ZoomStepSize::part);
    EXPECT_TRUE (c.press (juce::KeyPress::upKey));
    EXPECT_EQ (viewState().zoomBounds.get(), loop) << "nothing is fitted at the bound";

    // The smallest step size, checked in the same way in the other direction.
    viewState().zoomStepSize = ViewState::ZoomStepSize::beat;
    EXPECT_TRUE (c.press (juce::KeyPress::downKey, shift));
    EXPECT_EQ (viewState().zoomStepSize.get(), ViewState::ZoomStepSize::beat);
    EXPECT_TRUE (c.press (juce::KeyPress::downKey));
    EXPECT_EQ (viewState().zoomBounds.get(), loop);

    // Between the ends the size moves by one: from bar up to four bars and back. 'w' and 's' do
    // the same as the up and down keys.
    viewState().zoomStepSize = ViewState::ZoomStepSize::bar;
    EXPECT_TRUE (c.press ('w', shift));
    EXPECT_EQ (viewState().zoomStepSize.get(), ViewState::ZoomStepSize::fourBar);
    EXPECT_TRUE (c.press ('s', shift));
    EXPECT_EQ (viewState().zoomStepSize.get(), ViewState::ZoomStepSize::bar);
}

TEST_F (NavigationCommands, ScrollingIsThrottledByAMonotonicClock)
{
    auto c = commands();
    juce::int64 now = 1000;
    // Replaces the clock with a variable, so the test moves time by changing a number and does not
    // depend on how fast the machine is.
    c.mainView().setClock ([&now] { return now; });
    viewState().zoomStepSize = ViewState::ZoomStepSize::bar;
    const auto start = [&] { return viewState().zoomBounds.get().getStart().inSeconds(); };
    const auto first = start();

    EXPECT_TRUE (c.press (juce::KeyPress::rightKey));
    // The step size is a bar, 2 s in the test song, so each scroll that gets through moves the
    // start by 2 s.
    EXPECT_NEAR (start(), first + 2.0, 1e-6);
    now += 30;
    EXPECT_TRUE (c.press (juce::KeyPress::rightKey));
    EXPECT_NEAR (start(), first + 2.0, 1e-6) << "30 ms later: dropped";
    // Now 1051, which is 51 ms after the step at 1000 but 21 ms after the dropped press at 1030.
    // The step goes through, so a dropped press must not restart the interval; otherwise a held
    // key could stop scrolling altogether.
    now += 21;
    EXPECT_TRUE (c.press ('d'));
    EXPECT_NEAR (start(), first + 4.0, 1e-6) << "51 ms after the last step";

    now += 20;
    EXPECT_TRUE (c.press (juce::KeyPress::leftKey));
    EXPECT_NEAR (start(), first + 4.0, 1e-6) << "left and right share the interval";

    // The time since the last step becomes negative. Taken simply as less than the interval, it
    // would block scrolling until the clock had caught up again.
    now -= 100000;
    EXPECT_TRUE (c.press ('a'));
    EXPECT_NEAR (start(), first + 2.0, 1e-6) << "a clock set back still scrolls";
}

TEST_F (NavigationCommands, OpenDialogPatternsFolderAndCancel)
{
    auto c = commands();
    juce::String seenPatterns;
    juce::File seenFolder;
    const auto folder = root.getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());

    // Stands in for the dialog: it notes what it was asked for and returns nothing, which is how a
    // cancelled dialog answers.
    c.mainView().setOpenFileChooser ([&] (const juce::String&, const juce::File& start, const juce::String& patterns) -> std::optional<juce::File>
                                     {
                                         seenPatterns = patterns;
                                         seenFolder = start;
                                         return std::nullopt;
                                     });

    auto& settings = app->getModel().getSettings();
    settings.lastOpenDirectory = folder;
    EXPECT_TRUE (c.press ('o', ctrl));
    EXPECT_TRUE (seenPatterns.startsWith ("*.Lirado;"));
    EXPECT_TRUE (seenPatterns.contains ("*.wav"));
    EXPECT_EQ (seenFolder, folder);
    EXPECT_EQ (settings.lastOpenDirectory.get(), folder) << "Cancel changes nothing";

    // This folder is never created. A remembered folder that no longer exists must not be passed
    // on, so the dialog opens in the home folder.
    settings.lastOpenDirectory = root.getChildFile ("gone");
    EXPECT_TRUE (c.invoke (openFileFromDisk));
    EXPECT_EQ (seenFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (NavigationCommands, CtrlDTogglesTheLoopsBookmark)
{
    auto c = commands();
    // The starting state is read and not assumed, so the test holds whether or not the loop has a
    // bookmark; two presses have to lead back to it.
    const auto before = c.isTicked (toggleBookmark);

    EXPECT_TRUE (c.press ('d', ctrl));
    EXPECT_NE (c.isTicked (toggleBookmark), before);
    EXPECT_TRUE (c.press ('d', ctrl));
    EXPECT_EQ (c.isTicked (toggleBookmark), before);
}

TEST_F (NavigationCommandsWithoutSong, ActivityWithoutASong)
{
    auto c = commands();

    // Commands for windows, menus and step size do not depend on a song. Two of the exports are
    // active as well, while others in the list below are not, so the exports do not share one
    // rule.
    for (int id : { toggleShowHidePluginWindow, toggleMainMenu, toggleFullscreen, increaseZoomStepSize, exportSongChordsToMidi,
                    exportLoopLeadSheet })
        EXPECT_TRUE (c.isActive (id)) << id;

    for (int id : { switchLoopViewContent, toggleProjectSidebar, toggleProjectEditSidebar, toggleBookmark, reduceLoopLengthLeft,
                    reduceLoopLengthRight, expandLoopLengthLeft, expandLoopLengthRight, scrollLeft, scrollRight, exportProject,
                    exportSongNotesToMidi })
        EXPECT_FALSE (c.isActive (id)) << id;
}

TEST_F (NavigationCommands, AllTableCommandsAreRegistered)
{
    int count = 0;

    // Registration is checked for the rows of all features, the count for those of the main view
    // alone. A command added to or removed from that feature needs the number below changed with
    // it.
    for (const auto& row : getCommandTable())
    {
        if (row.feature == CommandFeature::mainView)
            ++count;

        EXPECT_NE (app->getCommandManager().getCommandForID (row.commandId), nullptr) << row.commandId;
    }

    EXPECT_EQ (count, 47);
}

//==============================================================================
TEST_F (ViewFeatures, PreferencesAndMainViewScreenshots)
{
    auto c = commands();
    // A fixed size and position make the pictures comparable from run to run.
    app->getMainWindow().setBounds (0, 0, 1200, 800);
    app->getMainWindow().toFront (false);
    pumpMessagesFor (50);

    EXPECT_TRUE (c.press (',', ctrl));
    // Gives the new content time to be laid out and painted before the snapshot is taken.
    pumpMessagesFor (100);
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "ViewFeatures-Preferences.png").existsAsFile());

    EXPECT_TRUE (c.press ('t', ctrl));
    pumpMessagesFor (100);
    EXPECT_EQ (shownContent(), &c.mainView().getContent());
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "ViewFeatures-MainView.png").existsAsFile());
}
} // namespace lirado::test
