/*
 * Drives the note edit toolbar with mouse clicks sent through the piano roll's content and
 * compares three things: the values in the edit state, the toggle states on screen and the number
 * of undo steps. A click writes the model, and the buttons pick the new state up from there
 * through posted messages. That is why `settle` has to run after each change of model or keys
 * before `shown` is read; `click` does this itself. Undo takes the same way back, from the model
 * to the buttons.
 */
#include "PianoRollNotesTestSupport.h"

namespace
{
using namespace pianoroll_notes_test;
using Toolbar = PianoRoll::EditToolbar;
using Resolution = Model::Grid::Resolution;
using TupletMode = Model::Grid::TupletMode;

struct EditToolbar : NotesFixture
{
    Toolbar& toolbar() { return content.getEditToolbar(); }
    Model::EditState& editState() { return file().editState; }

    /** Clicks `button` with the mouse, then lets the buttons catch up with the model. */
    void click (juce::Button& button)
    {
        // The events go to the content and not to the button itself, so the button's centre is
        // converted to the content's coordinates.
        const auto centre = content.getLocalPoint (&button, button.getLocalBounds().getCentre());
        // The pointer arrives, presses and lets go at one spot; only the middle event carries the
        // left button.
        sendInContent (centre, {}, 1000);
        sendInContent (centre, juce::ModifierKeys::leftButtonModifier, 10);
        sendInContent (centre, {}, 20);
        settle();
    }

    // A function of its own because ASSERT needs one that returns void. A failure leaves only this
    // function, and the calling test runs on with the failure recorded.
    static void settle() { ASSERT_TRUE (gesture_test::deliverPostedMessages()); }

    // The states come in the order of the buttons: snap, 1/32, 1/16, 1/8, 1/4, 1/2, triplets. The
    // expected lists below are read in that order.
    std::vector<bool> shown()
    {
        std::vector<bool> states;
        for (int i = 0; i < Toolbar::numToggleButtons; ++i)
            states.push_back (toolbar().getToggleButton (i).getToggleState());
        return states;
    }
};

TEST_F (EditToolbar, ShowsItsButtonsInARowWithTheirTexts)
{
    settle();
    EXPECT_TRUE (toolbar().isShowing());
    const char* labels[] = { "Snap", "1/32", "1/16", "1/8", "1/4", "1/2", "Triplets" };
    int previousRight = 0;
    for (int i = 0; i < Toolbar::numToggleButtons; ++i)
    {
        auto& button = toolbar().getToggleButton (i);
        EXPECT_EQ (button.getButtonText(), labels[i]);
        EXPECT_EQ (button.getWidth(), 64);
        EXPECT_EQ (button.getHeight(), 28);
        // (68 - 28) / 2 = 20.
        EXPECT_EQ (button.getY(), 20) << "centred across the 68 px bar";
        EXPECT_GT (button.getX(), previousRight);
        previousRight = button.getRight();
    }
    EXPECT_EQ (toolbar().getToggleButton (Toolbar::grid16Button).getX() - toolbar().getToggleButton (Toolbar::grid32Button).getRight(), 20);
    EXPECT_EQ (toolbar().getCloseButton().getName(), "Close");
    // After the loop `previousRight` is the right edge of the triplets button, so the close button
    // must come after the whole row.
    EXPECT_GT (toolbar().getCloseButton().getX(), previousRight);
    EXPECT_EQ (velmora::getTooltipId (toolbar()), "tooltipPianoRollEditToolbar");
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, false, true, false, false, false })) << "snapping on, eighths, straight";
}

TEST_F (EditToolbar, AResolutionButtonWritesItsResolutionAndTheOthersShowOff)
{
    settle();
    // Written straight to the model, to see the buttons follow a change that no click made. The
    // history is then cleared so that the click below counts as the first step.
    editState().noteGridResolution = Resolution::sixteenth;
    context.undoManager.clearUndoHistory();
    settle();
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, true, false, false, false, false }));

    click (toolbar().getToggleButton (Toolbar::grid8Button));
    EXPECT_EQ (editState().noteGridResolution.get(), Resolution::eighth);
    // Pins the number behind the enumerator as well, so reordering the enumeration makes this
    // fail.
    EXPECT_EQ (static_cast<int> (editState().noteGridResolution.get()), 5);
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, false, true, false, false, false }));
    EXPECT_EQ (undoSteps(), 1);

    // Clicking the pressed one writes nothing and it stays on.
    click (toolbar().getToggleButton (Toolbar::grid8Button));
    EXPECT_EQ (editState().noteGridResolution.get(), Resolution::eighth);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, false, true, false, false, false }));

    struct Case
    {
        int button;
        Resolution resolution;
    };
    for (const auto& c : { Case { Toolbar::grid32Button, Resolution::thirtysecond }, Case { Toolbar::grid4Button, Resolution::quarter },
                           Case { Toolbar::grid2Button, Resolution::half } })
    {
        click (toolbar().getToggleButton (c.button));
        EXPECT_EQ (editState().noteGridResolution.get(), c.resolution);
        // Walks the five resolution buttons, which needs their indices to be consecutive, and
        // expects just the clicked one to be on.
        for (int i = Toolbar::grid32Button; i <= Toolbar::grid2Button; ++i)
            EXPECT_EQ (toolbar().getToggleButton (i).getToggleState(), i == c.button) << i;
    }
}

TEST_F (EditToolbar, TheSnapButtonShowsAndStoresSnappingThroughTheAltInversion)
{
    settle();
    ASSERT_TRUE (editState().isSnapToGridEnabled.get());
    // The button shows the stored value XOR the Alt inversion: stored on with Alt held gives off.
    holdKeys (juce::ModifierKeys::altModifier);
    settle();
    EXPECT_FALSE (toolbar().getToggleButton (Toolbar::snapButton).getToggleState()) << "Alt held inverts what is shown";

    // The click asks for "shown on" while Alt still inverts, so the value stored has to be off.
    click (toolbar().getToggleButton (Toolbar::snapButton));
    EXPECT_TRUE (toolbar().getToggleButton (Toolbar::snapButton).getToggleState());
    EXPECT_FALSE (editState().isSnapToGridEnabled.get()) << "shown on XOR Alt inversion";
    EXPECT_EQ (undoSteps(), 1) << "the click, not the Alt key";

    // Without Alt the stored off shows as it is, so the button goes off although nothing was
    // written.
    holdKeys (0);
    settle();
    EXPECT_FALSE (toolbar().getToggleButton (Toolbar::snapButton).getToggleState());
    click (toolbar().getToggleButton (Toolbar::snapButton));
    EXPECT_TRUE (editState().isSnapToGridEnabled.get());
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (EditToolbar, TripletsAreIndependentOfTheResolutionAndUndoRefreshesEveryButton)
{
    settle();
    click (toolbar().getToggleButton (Toolbar::tripletsButton));
    EXPECT_EQ (editState().noteGridTupletMode.get(), TupletMode::triplets);
    click (toolbar().getToggleButton (Toolbar::grid16Button));
    EXPECT_EQ (editState().noteGridTupletMode.get(), TupletMode::triplets) << "choosing a resolution keeps triplets";
    EXPECT_EQ (editState().noteGridResolution.get(), Resolution::sixteenth);
    // The third click, after triplets and 1/16, each one an undo step of its own; the undos below
    // take them back in reverse order.
    click (toolbar().getToggleButton (Toolbar::snapButton));
    EXPECT_EQ (shown(), (std::vector<bool> { false, false, true, false, false, false, true }));
    EXPECT_EQ (undoSteps(), 3);

    context.undoManager.undo();
    settle();
    // Snapping is back. The next undo returns the resolution from sixteenth to eighth, and the
    // last one turns triplets off.
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, true, false, false, false, true }));
    context.undoManager.undo();
    settle();
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, false, true, false, false, true }));
    context.undoManager.undo();
    settle();
    EXPECT_EQ (shown(), (std::vector<bool> { true, false, false, true, false, false, false }));
    // The first click turns triplets on again and the second returns to straight, so the button
    // works as a switch.
    click (toolbar().getToggleButton (Toolbar::tripletsButton));
    click (toolbar().getToggleButton (Toolbar::tripletsButton));
    EXPECT_EQ (editState().noteGridTupletMode.get(), TupletMode::straight);
}

TEST_F (EditToolbar, CloseLeavesNoteEditModeAndHidesTheToolbar)
{
    settle();
    ASSERT_TRUE (toolbar().isShowing());
    click (toolbar().getCloseButton());
    // Closing is a write to the edit state like the other buttons, and therefore costs one undo
    // step; the toolbar hides in answer to it.
    EXPECT_FALSE (editState().isInNoteEditMode.get());
    EXPECT_FALSE (toolbar().isVisible());
    EXPECT_EQ (undoSteps(), 1);
}
} // namespace
