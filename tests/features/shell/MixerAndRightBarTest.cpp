/*
 * Drives the mixer menu and the right bar inside a real window and checks them against the model
 * in both directions: a control writes its property, and a property change or an undo shows up in
 * the control. The menu is opened through a view-state flag, so tests that need it call openSong
 * first and then openMixer. Clicks made with triggerClick arrive as messages, so the tests pump
 * the message loop until the expected state appears or a time limit passes, and the expectation
 * after the wait reports a failure. Commands are only recorded by the fixture, which lets the
 * button tests compare ids without running real actions.
 */
#include "ShellTestSupport.h"

#include "controllers/ViewStateController.h"

#include <algorithm>

using namespace shell_test;
using velmora::Lirado::Features::MainView::Fader;
using ZoomStepSize = velmora::Lirado::Model::ViewState::ZoomStepSize;
using LoopViewContent = velmora::Lirado::Model::ViewState::LoopViewContent;

namespace
{
using MixerAndRightBar = ShellFixture;

// Opens the menu by setting the model flag, then reads the overlay from the toggle button's menu
// token. No messages are pumped in between, so this relies on the menu opening during the
// assignment itself. The result is null if there is no overlay or it is not a MixerMenu, which is
// why callers assert on it before use.
MixerMenu* openMixer (ShellFixture& fixture)
{
    fixture.file().viewState.isMixerMenuShowing = true;
    return dynamic_cast<MixerMenu*> (fixture.rightBar().getMixerToggleButton().getMenuToken().getOverlay());
}

TEST_F (MixerAndRightBar, SettingTheFlagElsewhereOpensTheMenuAtTheBarsTopRight)
{
    openSong();
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    const auto barOnScreen = rightBar().getScreenBounds();
    // The menu is 330 x 204 and shares the bar's top right corner, so it reaches left over the
    // main view: with the bar's right edge at 1600 it would start at x = 1270.
    EXPECT_EQ (menu->getScreenBounds(), juce::Rectangle<int> (barOnScreen.getRight() - 330, barOnScreen.getY(), 330, 204));
    // One token means that the opening went through keepOverlay exactly once.
    EXPECT_EQ (kept.size(), 1u);

    // The close button hides it and resets the flag.
    menu->closeButton.triggerClick();
    // triggerClick only posts the click, so the flag cannot change before messages are pumped. The
    // 2000 ms are an upper limit, not a fixed delay.
    lirado::test::pumpMessagesUntil ([this] { return ! file().viewState.isMixerMenuShowing.get(); }, 2000);
    EXPECT_FALSE (file().viewState.isMixerMenuShowing.get());
    // The overlay may go later than the flag, hence a second wait. The menu pointer is not used
    // from here on, as its overlay is gone.
    lirado::test::pumpMessagesUntil ([this] { return rightBar().getMixerToggleButton().getMenuToken().getOverlay() == nullptr; }, 2000);
    EXPECT_EQ (rightBar().getMixerToggleButton().getMenuToken().getOverlay(), nullptr);

    // The mixer button sets the flag, which opens the menu again.
    rightBar().getMixerToggleButton().triggerClick();
    lirado::test::pumpMessagesUntil ([this] { return file().viewState.isMixerMenuShowing.get(); }, 2000);
    ASSERT_NE (rightBar().getMixerToggleButton().getMenuToken().getOverlay(), nullptr);

    // Hiding the overlay any other way (the main window's hiding of all overlays) resets the flag too.
    kept.back().hide (false, true);
    // The newest token belongs to the menu that was just reopened. No pumping happens after hide,
    // so the flag has to be reset within that call.
    EXPECT_FALSE (file().viewState.isMixerMenuShowing.get());
}

TEST_F (MixerAndRightBar, EscapeClosesTheMenu)
{
    openSong();
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    auto* container = menu->getParentComponent();
    ASSERT_NE (container, nullptr);
    // The key goes to the menu's parent, which is what handles Escape here. Calling keyPressed
    // directly makes the test independent of keyboard focus.
    container->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    lirado::test::pumpMessagesUntil ([this] { return ! file().viewState.isMixerMenuShowing.get(); }, 2000);
    EXPECT_FALSE (file().viewState.isMixerMenuShowing.get());
}

TEST_F (MixerAndRightBar, EveryToggleEditsItsPropertyWithUndoAndFollowsUndo)
{
    openSong();
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    auto& mixer = context.model.getMixer();
    // Writing this field notifies nobody, so the button has to be refreshed by hand. While it is
    // disabled, a triggered click would be ignored and the FX row below would time out.
    engine.pluginLoaded = true;
    menu->updateFxButton();

    // Each row pairs a button with the property it edits. The metronome switch lives in the engine
    // state, the others in the mixer. Each pass undoes its own click, so live input is on again
    // after its row and later rows start from unchanged values.
    const std::pair<juce::Button*, velmora::ModelProperty<bool>*> toggles[] = {
        { &menu->songButton, &mixer.fileEnable },     { &menu->fxButton, &mixer.pluginEnable },
        { &menu->inputButton, &mixer.liveInputEnable }, { &menu->notesButton, &mixer.synthEnable },
        { &menu->chordsButton, &mixer.chordEnable },  { &menu->clickButton, &file().engineState.isMetronomeEnabled },
    };

    EXPECT_FALSE (menu->chordsButton.getToggleState()); // chords start off
    EXPECT_FALSE (mixer.chordEnable.get());

    for (const auto& [button, property] : toggles)
    {
        const bool before = property->get();
        EXPECT_EQ (button->getToggleState(), before) << button->getName();
        // A fresh transaction limits the undo below to this one click.
        context.undoManager.beginNewTransaction();
        button->triggerClick();
        // The property is copied into the capture under a new name because structured bindings
        // cannot be captured directly before C++20.
        lirado::test::pumpMessagesUntil ([&, p = property] { return p->get() != before; }, 2000);
        EXPECT_EQ (property->get(), ! before) << button->getName();

        // The button is read straight after the undo, so it must follow the property without
        // another click or a wait.
        EXPECT_TRUE (context.undoManager.undo());
        EXPECT_EQ (property->get(), before) << button->getName();
        EXPECT_EQ (button->getToggleState(), before) << button->getName();
    }
}

TEST_F (MixerAndRightBar, EveryFaderEditsItsPropertyWithUndoAndReturnsToItsDefault)
{
    openSong();
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    auto& mixer = context.model.getMixer();

    using Gain = velmora::Lirado::Model::Mixer::GainProperty;
    // The gains return to 1.0 and the balance to its middle, 0.5. The last two rows edit the same
    // balance property, once from the menu and once from the bar.
    const std::tuple<Fader*, Gain*, double> faders[] = {
        { &menu->songFader, &mixer.fileGain, 1.0 },      { &menu->inputFader, &mixer.liveInputGain, 1.0 },
        { &menu->notesFader, &mixer.synthGain, 1.0 },    { &menu->chordsFader, &mixer.chordGain, 1.0 },
        { &menu->clickFader, &mixer.metronomeGain, 1.0 }, { &menu->balanceFader, &mixer.balance, 0.5 },
        { &rightBar().getBalanceFader(), &mixer.balance, 0.5 },
    };

    for (const auto& [fader, property, defaultValue] : faders)
    {
        EXPECT_TRUE (fader->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (fader->getDoubleClickReturnValue(), defaultValue);

        const double before = property->get();
        context.undoManager.beginNewTransaction();
        // The synchronous notification runs the fader's listeners before setValue returns, so the
        // property can be read on the next line.
        fader->setValue (0.25, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (property->get(), 0.25);

        EXPECT_TRUE (context.undoManager.undo());
        EXPECT_DOUBLE_EQ (property->get(), before);
        EXPECT_DOUBLE_EQ (fader->getValue(), before);

        // This change comes from the model side and passes null instead of an undo manager. It
        // also stays in place: the second balance row therefore starts with a value of 0.1, and
        // its undo returns there.
        property->set (0.1, nullptr);
        EXPECT_DOUBLE_EQ (fader->getValue(), 0.1);
    }

    // Both balance faders follow each other through the model.
    rightBar().getBalanceFader().setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (menu->balanceFader.getValue(), 0.7);
}

TEST_F (MixerAndRightBar, AnAltClickPutsAFaderBackToItsDefault)
{
    openSong();
    auto& fader = rightBar().getBalanceFader();
    // Starts away from the default, so that a reset to 0.5 is a visible change.
    context.model.getMixer().balance = 0.9;
    lirado::test::pumpMessagesFor (10); // the slider hears of model changes asynchronously
    ASSERT_DOUBLE_EQ (fader.getValue(), 0.9);

    const auto at = fader.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys altDown (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // A hand-made press at the fader's centre: one click, not dragged, with the same position for
    // the press and the pointer. It goes straight to the handler, so the real mouse plays no part.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), at, altDown, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &fader, &fader,
                                  juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    fader.mouseDown (press);
    EXPECT_DOUBLE_EQ (context.model.getMixer().balance.get(), 0.5);

    // A double click does the same.
    context.model.getMixer().balance = 0.2;
    lirado::test::pumpMessagesFor (10);
    // Only the double-click handler is called, without a mouseDown before it, so the reset cannot
    // come from the Alt click path even though the copied event still carries the Alt modifier.
    fader.mouseDoubleClick (press.withNewPosition (at));
    EXPECT_DOUBLE_EQ (context.model.getMixer().balance.get(), 0.5);
}

TEST_F (MixerAndRightBar, FxIsEnabledOnlyWithLiveInputAndALoadedPlugin)
{
    openSong();
    auto& mixer = context.model.getMixer();
    // Set before the menu opens, so the button's first state already reflects the missing plug-in.
    engine.pluginLoaded = false;
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (mixer.liveInputEnable.get());
    EXPECT_FALSE (menu->fxButton.isEnabled());

    // Loading a plug-in changes the engine state's plug-in state.
    engine.pluginLoaded = true;
    velmora::Lirado::Model::PluginState state;
    // The engine flag has to be set before this assignment: the model change is what makes the
    // menu update the button, and the flag alone would go unnoticed.
    file().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (state);
    EXPECT_TRUE (menu->fxButton.isEnabled());

    mixer.liveInputEnable = false;
    EXPECT_FALSE (menu->fxButton.isEnabled());
    mixer.liveInputEnable = true;
    EXPECT_TRUE (menu->fxButton.isEnabled());

    engine.pluginLoaded = false;
    // Going back to an empty optional is again a change, so the button is updated once more, this
    // time with the engine reporting no plug-in.
    file().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState>();
    EXPECT_FALSE (menu->fxButton.isEnabled());
}

TEST_F (MixerAndRightBar, TheNoteEditButtonShowsOnlyWithThePianoRollAndEditsTheMode)
{
    openSong();
    auto& edit = rightBar().getEditButton();
    // The piano roll stands between two views without the button, so the loop sees it both appear
    // and disappear.
    const std::pair<LoopViewContent, bool> cases[] = { { LoopViewContent::waveform, false }, { LoopViewContent::pianoRoll, true }, { LoopViewContent::none, false } };

    for (const auto& [view, visible] : cases)
    {
        file().viewState.loopViewContent = view;
        EXPECT_EQ (edit.isVisible(), visible);
    }

    context.undoManager.beginNewTransaction();
    // The last case left the button hidden. A triggered click needs an enabled button, not a
    // visible one, so it still works.
    edit.triggerClick();
    lirado::test::pumpMessagesUntil ([this] { return file().editState.isInNoteEditMode.get(); }, 2000);
    EXPECT_TRUE (file().editState.isInNoteEditMode.get());
    EXPECT_TRUE (context.undoManager.undo());
    EXPECT_FALSE (edit.getToggleState());
}

TEST_F (MixerAndRightBar, TheApplyButtonNamesTheStepSizeAndTheDialFollowsIt)
{
    auto& apply = rightBar().getApplyStepSizeButton();
    auto& dial = rightBar().getStepSizeSpinner();
    // The first four rows follow the dial's order as far as the end of the test checks it: index 1
    // is fourBar and index 3 is beat.
    const std::pair<ZoomStepSize, juce::String> cases[] = { { ZoomStepSize::part, juce::translate ("labelSection") },
                                                            { ZoomStepSize::fourBar, juce::translate ("label4Bars") },
                                                            { ZoomStepSize::bar, juce::translate ("labelBar") },
                                                            { ZoomStepSize::beat, juce::translate ("labelBeat") },
                                                            { ZoomStepSize::none, "" } };

    // Before any change the button already names the step size it was built with (not its own name).
    const auto initial = std::find_if (std::begin (cases), std::end (cases),
                                       [this] (const auto& entry) { return entry.first == file().viewState.zoomStepSize.get(); });
    // Guards the dereference below, in case the starting step size has no row in the table.
    ASSERT_NE (initial, std::end (cases));
    EXPECT_EQ (apply.getButtonText(), initial->second);

    openSong();

    for (const auto& [size, text] : cases)
    {
        // Needed for none, which has no item on the dial: the selection must stay where it was.
        // Since none follows beat in the table, the dial is expected to remain on beat while the
        // button text becomes empty.
        const auto before = dial.getSelectedIndex();
        file().viewState.zoomStepSize = size;
        EXPECT_EQ (apply.getButtonText(), text);
        // For the other sizes the item's id equals the enum's integer value.
        EXPECT_EQ (dial.getSelectedItem().id, size == ZoomStepSize::none ? dial.getItem (before).id : (int) size);
    }

    // Turning the dial writes the step size.
    dial.setSelectedIndex (1);
    EXPECT_EQ (file().viewState.zoomStepSize.get(), ZoomStepSize::fourBar);
    // The detour over index 1 matters: the loop left the dial on beat, so selecting index 3 at
    // once would not have moved it.
    dial.setSelectedIndex (3);
    EXPECT_EQ (file().viewState.zoomStepSize.get(), ZoomStepSize::beat);
}

TEST_F (MixerAndRightBar, HoveringTheApplyButtonShowsTheZoomBoundsPreview)
{
    openSong();
    auto& apply = rightBar().getApplyStepSizeButton();
    auto& preview = file().viewState.isZoomBoundsPreviewShowing;
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &apply, &apply,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    apply.mouseEnter (event);
    EXPECT_TRUE (preview.get());

    apply.mouseExit (event);
    EXPECT_TRUE (preview.get()); // the controller's timer ends it
    // The preview outlives the exit by a delay, so the test waits for it to end, for at most 3
    // seconds.
    lirado::test::pumpMessagesUntil ([&] { return ! preview.get(); }, 3000);
    EXPECT_FALSE (preview.get());
}

TEST_F (MixerAndRightBar, TheBarsButtonsInvokeTheirCommands)
{
    openSong();
    const std::pair<juce::Button*, int> cases[] = {
        { &rightBar().getWaveButton(), showWaveformInLoopView },
        { &rightBar().getPianoButton(), showPianoRollInLoopView },
        { &rightBar().getPluginWindowButton(), toggleShowHidePluginWindow },
        { &rightBar().getApplyStepSizeButton(), applyStepSizeToLoopLength },
    };

    for (const auto& [button, id] : cases)
    {
        // Emptied for each button, so that the comparison below sees only this click. It then
        // fails for a wrong command, an extra one or a repeated one.
        context.performed.clear();
        button->triggerClick();
        lirado::test::pumpMessagesUntil ([&, id = id] { return performed (id); }, 2000);
        // The braces make a list with the single element id, not a vector of that length.
        EXPECT_EQ (context.performed, std::vector<int> { id }) << button->getName();
    }
}

TEST_F (MixerAndRightBar, Screenshot)
{
    openSong();
    engine.pluginLoaded = true;
    auto* menu = openMixer (*this);
    ASSERT_NE (menu, nullptr);
    menu->updateFxButton();
    // Gives pending asynchronous updates time to run before the picture is taken. The test checks
    // only that the image file exists, not how it looks.
    lirado::test::pumpMessagesFor (50);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (content, "main-view-mixer.png").existsAsFile());
}
} // namespace
