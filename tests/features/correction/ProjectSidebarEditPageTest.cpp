/*
 * Tests the sidebar page that edits key, time signature, downbeat and tempo grid, together with
 * the overlay and message box it opens. The page writes key steps straight to the model, while
 * signature, downbeat and reset requests go to the recording controller, so the tests look in
 * different places for them. Labels and the toggle follow the model asynchronously and have to be
 * waited for; the overlay follows the mode at once. Two kinds of click are used: trigger posts a
 * click to a button directly, and click sends mouse events that the overlay can intercept.
 */
#include "CorrectionTestSupport.h"

#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/UpDownEditor.h"
#include "kit/TooltipIdAndMode.h"
#include "overlays/MessageOverlay.h"

namespace
{
using namespace correction_test;
using velmora::Lirado::MessageOverlay;
using Page = MV::ProjectSidebarEditPage;

/** The page in the sidebar column of the test window (320 x 800 at x 1600), in place of the
    fixture's own mode button. */
struct EditPage : WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The page brings its own toggle and covers the column where this button lies.
        context.mainWindow.removeChildComponent (&modeButton);
        makePage();
    }

    void TearDown() override
    {
        // Boxes hang in the main window and not in the page, so one left open by a test would
        // outlive the page.
        for (auto* box : messageBoxes())
            box->hide (false);
        // Destroyed here and not with the fixture, so that the page closes while the window still
        // exists.
        page = nullptr;
        WindowFixture::TearDown();
    }

    void makePage()
    {
        // On assignment the new page is built before the old one is destroyed. A test that
        // replaces the page must reset the pointer first if the old page's closing matters.
        page = std::make_unique<Page> (context, editing, shell);
        page->setBounds (1600, 0, 320, 800);
        context.mainWindow.addAndMakeVisible (*page);
    }

    // Searches afresh at every call; pointers from an earlier search are stale once their box has
    // gone.
    std::vector<MessageOverlay*> messageBoxes() { return findMessageOverlays (context.mainWindow); }

    /** Clicks `button` the way the framework does for a click and waits until the click is delivered. */
    void trigger (juce::Button& button)
    {
        bool clicked = false;
        struct Listener : juce::Button::Listener
        {
            explicit Listener (bool& flag) : clicked (flag) {}
            void buttonClicked (juce::Button*) override { clicked = true; }
            bool& clicked;
        } listener (clicked);
        // A message box's button goes with its box, which the answer may hide while the loop runs.
        juce::Component::SafePointer<juce::Button> stillThere (&button);
        button.addListener (&listener);
        // This posts the click and returns, hence the message loop below. It also bypasses hit
        // testing, so it reaches a button even under the overlay.
        button.triggerClick();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&clicked] { return clicked; }, boundMs));
        // The listener is a local object, so a button that lives on must not keep a pointer to it.
        if (stillThere != nullptr)
            stillThere->removeListener (&listener);
    }

    /** Waits until `label` shows `text` (its text follows the model asynchronously); returns what it shows. */
    std::string waitForText (juce::Label& label, const juce::String& text)
    {
        // A timeout is not reported here: the caller gets the text actually shown, and its
        // comparison fails with that text in the message.
        lirado::test::pumpMessagesUntil ([&] { return label.getText() == text; }, boundMs);
        return label.getText().toStdString();
    }

    // Reads the model, which a key click changes directly, so no wait for a label is needed.
    MT::Key key() { return file().analysis.key.get(); }
    bool correctionOverlayShown() { return page->getCorrectionOverlay().isShown(); }

    std::unique_ptr<Page> page;
};

TEST_F (EditPage, TimeSignatureStepsStayWithinTwoToSixteenBeatsOfQuartersOrEighths)
{
    const MT::TimeSignature fourEight { 4, MT::NoteValue::eighth };
    struct Case
    {
        MT::TimeSignature signature;
        bool numerator, up;
        const char* call;
    };
    // The first four cases sit at a limit: the step is refused, yet the unchanged signature is
    // still sent. The last four move the numerator by one or switch between quarters and eighths.
    const Case cases[] = {
        { { 16, MT::NoteValue::quarter }, true, true, "changeTimeSignature 16/4" }, // the same: nothing changes
        { { 2, MT::NoteValue::quarter }, true, false, "changeTimeSignature 2/4" },
        { fourEight, false, true, "changeTimeSignature 4/8" },
        { MT::TimeSignature::fourFour, false, false, "changeTimeSignature 4/4" },
        { { 7, MT::NoteValue::eighth }, true, true, "changeTimeSignature 8/8" },
        { { 7, MT::NoteValue::eighth }, true, false, "changeTimeSignature 6/8" },
        { MT::TimeSignature::fourFour, false, true, "changeTimeSignature 4/8" },
        { fourEight, false, false, "changeTimeSignature 4/4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        file().analysis.timeSignature = c.signature;
        auto& editor = c.numerator ? page->getNumeratorEditor() : page->getDenominatorEditor();
        editing.calls.clear();
        trigger (c.up ? editor.upButton : editor.downButton);
        // Comparing the whole list shows that one click makes exactly one call.
        EXPECT_EQ (editing.calls, (std::vector<std::string> { c.call }));
        // The recorder does not apply the change, so a different signature here could come from
        // the page alone.
        EXPECT_EQ (file().analysis.timeSignature.get(), c.signature) << "the page leaves the signature to the controller";
    }
}

TEST_F (EditPage, TheKeyEditorStepsBySemitonesKeepingTheKeyType)
{
    struct Case
    {
        MT::Key start;
        bool up;
    };
    // One case goes up in major and the other down in minor, which covers both directions and both
    // key types.
    for (const auto& c : { Case { { MT::PitchClass::C, MT::KeyType::major }, true },
                           Case { { MT::PitchClass::A, MT::KeyType::minor }, false } })
    {
        SCOPED_TRACE (c.start.getTonic().getName() + " " + c.start.getType().getName());
        file().analysis.key = c.start;
        auto& button = c.up ? page->getKeyEditor().upButton : page->getKeyEditor().downButton;

        for (int step = 1; step <= 12; ++step)
        {
            const auto before = key().getTonic().getChromaIndex();
            trigger (button);
            // Going down adds 11 instead of subtracting 1, which keeps the remainder positive:
            // from index 0 it gives 11, not -1.
            EXPECT_EQ (key().getTonic().getChromaIndex(), (before + (c.up ? 1 : 11)) % 12) << "step " << step;
            EXPECT_EQ (key().getType(), c.start.getType()) << "step " << step;
        }

        EXPECT_EQ (key(), c.start) << "twelve semitones come back to the same key";
    }
}

TEST_F (EditPage, NoKeyStaysUnchangedAndShowsNothing)
{
    const MT::Key none { MT::PitchClass::none, MT::KeyType::major };
    file().analysis.key = none;

    // With no tonic there is nothing to step from, and a click must not invent a key.
    for (auto* button : { &page->getKeyEditor().upButton, &page->getKeyEditor().downButton, &page->getScaleEditor().upButton })
    {
        trigger (*button);
        EXPECT_EQ (key(), none);
    }

    EXPECT_EQ (waitForText (page->getKeyEditor().label, ""), "");
    EXPECT_EQ (waitForText (page->getScaleEditor().label, ""), "");
}

TEST_F (EditPage, TheScaleEditorTogglesMajorAndMinorWithEitherButton)
{
    file().analysis.key = MT::Key (MT::PitchClass::E, MT::KeyType::major);

    trigger (page->getScaleEditor().upButton);
    EXPECT_EQ (key(), MT::Key (MT::PitchClass::E, MT::KeyType::minor));
    EXPECT_EQ (waitForText (page->getScaleEditor().label, "MIN"), "MIN");

    trigger (page->getScaleEditor().upButton);
    EXPECT_EQ (key(), MT::Key (MT::PitchClass::E, MT::KeyType::major));

    // The key is major again at this point, so the down button has to give the same minor and
    // major as the up button did.
    trigger (page->getScaleEditor().downButton);
    EXPECT_EQ (key(), MT::Key (MT::PitchClass::E, MT::KeyType::minor));
    trigger (page->getScaleEditor().downButton);
    EXPECT_EQ (key(), MT::Key (MT::PitchClass::E, MT::KeyType::major));
    EXPECT_EQ (waitForText (page->getScaleEditor().label, "MAJ"), "MAJ");
}

TEST_F (EditPage, TheEditorsShowTheModelAndFollowItsChanges)
{
    // The test song starts in C major and 4/4; waiting is needed even for these first texts.
    EXPECT_EQ (waitForText (page->getKeyEditor().label, "C"), "C");
    EXPECT_EQ (waitForText (page->getScaleEditor().label, "MAJ"), "MAJ");
    EXPECT_EQ (waitForText (page->getNumeratorEditor().label, "4"), "4");
    EXPECT_EQ (waitForText (page->getDenominatorEditor().label, "4"), "4");

    // Changed in the model and not by a button, to show that the labels listen to the model
    // itself.
    file().analysis.key = MT::Key (MT::PitchClass::FSharp, MT::KeyType::minor);
    file().analysis.timeSignature = MT::TimeSignature (6, MT::NoteValue::eighth);
    EXPECT_EQ (waitForText (page->getKeyEditor().label, "F#"), "F#");
    EXPECT_EQ (waitForText (page->getScaleEditor().label, "MIN"), "MIN");
    EXPECT_EQ (waitForText (page->getNumeratorEditor().label, "6"), "6");
    EXPECT_EQ (waitForText (page->getDenominatorEditor().label, "8"), "8");

    // Undoing a key step shows the key before it.
    file().analysis.key = MT::Key (MT::PitchClass::G, MT::KeyType::major);
    // Undo takes back a whole transaction, so the click gets its own and the key G set just before
    // stays.
    context.undoManager.beginNewTransaction();
    trigger (page->getKeyEditor().upButton);
    // One semitone above G is spelled as a flat, Ab and not G#.
    EXPECT_EQ (waitForText (page->getKeyEditor().label, "Ab"), "Ab");
    context.undoManager.undo();
    EXPECT_EQ (waitForText (page->getKeyEditor().label, "G"), "G");
}

TEST_F (EditPage, TheDownbeatButtonsShiftByOneBeat)
{
    trigger (page->getShiftDownbeatLeftButton());
    trigger (page->getShiftDownbeatRightButton());
    // Left is -1 and right is 1, recorded in the order of the clicks.
    EXPECT_EQ (editing.calls, (std::vector<std::string> { "shiftDownbeat -1", "shiftDownbeat 1" }));
}

TEST_F (EditPage, ResetAsksFirstAndResetsOnlyOnOk)
{
    trigger (page->getResetButton());
    auto boxes = messageBoxes();
    // The box is there as soon as the click has been delivered. The assertion guards the access to
    // the first element below.
    ASSERT_EQ (boxes.size(), 1u);
    // This reference points into the box, so it is used before an answer makes the box go away.
    const auto& options = boxes[0]->getOptions();
    EXPECT_EQ (options.kind, MessageOverlay::warningKind);
    EXPECT_EQ (options.title, "Reset Key & Time");
    EXPECT_EQ (options.buttons, MessageOverlay::cancelButton | MessageOverlay::okButton);
    EXPECT_EQ (options.message,
               "This will reset all your changes to the song key, the beat grid, the chords and the time signature.");

    trigger (*boxes[0]->getButton (MessageOverlay::cancelButton));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return messageBoxes().empty(); }, boundMs)) << "the box hides itself";
    // Checked after the box has gone, when the answer has been dealt with.
    EXPECT_TRUE (editing.calls.empty());

    trigger (page->getResetButton());
    // The first box has gone, so the new one must be looked up again.
    boxes = messageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    trigger (*boxes[0]->getButton (MessageOverlay::okButton));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return messageBoxes().empty(); }, boundMs));
    EXPECT_EQ (editing.calls, (std::vector<std::string> { "resetKeyAndTime" }));
}

TEST_F (EditPage, AnAnswerAfterThePageHasGoneChangesNothing)
{
    trigger (page->getResetButton());
    auto boxes = messageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    // The box is already open and stays, since it belongs to the main window; its answer now
    // arrives with no page behind it.
    page = nullptr;
    trigger (*boxes[0]->getButton (MessageOverlay::okButton));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return messageBoxes().empty(); }, boundMs));
    // Looks for reset calls alone, so anything the closing page may have sent does not count.
    EXPECT_TRUE (editing.callsStartingWith ("reset").empty());
}

TEST_F (EditPage, TheTempoShowsAsAWholeNumberAndBpmOnOneBaseline)
{
    struct Case
    {
        double bpm;
        const char* number;
    };
    // Halves go to the even neighbour: 120.5 shows 120 while 121.5 shows 122.
    const Case cases[] = { { 119.6, "120" }, { 120.5, "120" }, { 121.5, "122" }, { 98.2, "98" }, { 0.0, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        file().analysis.tempo = velmora::Lirado::Model::Tempo (c.bpm);
        auto glyphs = page->getTempoDisplay().getGlyphs();

        juce::String text;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        if (juce::String (c.number).isEmpty())
        {
            EXPECT_EQ (text, "") << "no tempo: an empty display, never 0 BPM";
            // An empty display has no glyphs, and the checks below index the first one and the
            // last digit.
            continue;
        }

        // The run " BPM" keeps its blank as a gap, not as a glyph.
        EXPECT_EQ (text, juce::String (c.number) + "BPM");
        // Also the index of the first glyph of BPM, since the digits come first: 3 for 120 and 2
        // for 98.
        const auto digits = static_cast<int> (std::strlen (c.number));
        // The gap between the last digit and the B is half the width of a blank in the 14 px font.
        EXPECT_NEAR (glyphs.getGlyph (digits).getLeft() - glyphs.getGlyph (digits - 1).getRight(),
                     0.5f * juce::Font (14.0f).getStringWidthFloat (" "), 0.05f);
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            auto& glyph = glyphs.getGlyph (i);
            // Digits are 20 px high and the unit 14 px; the next check puts both on the baseline
            // of the first glyph.
            EXPECT_FLOAT_EQ (glyph.getBounds().getHeight(), i < digits ? 20.0f : 14.0f) << i;
            EXPECT_FLOAT_EQ (glyph.getBaselineY(), glyphs.getGlyph (0).getBaselineY()) << i;
        }
    }

    // A tempo that is not a number or is negative gives an empty text, just as zero does.
    EXPECT_EQ (Page::formatTempo (std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ (Page::formatTempo (-120.0), "");
    EXPECT_EQ (Page::formatTempo (0.4), "") << "rounds to no tempo";
}

TEST_F (EditPage, EditBeatGridAndTheOverlayFollowEachOther)
{
    auto& mode = file().editState.isInCorrectionMode;
    auto& button = page->getEditBeatGridButton();
    EXPECT_FALSE (correctionOverlayShown());

    trigger (button);
    EXPECT_TRUE (mode.get());
    EXPECT_TRUE (correctionOverlayShown());
    // The overlay lies in front of the page as well, although the page created it.
    EXPECT_EQ (context.mainWindow.getChildren().getLast(), &page->getCorrectionOverlay());

    // Setting the mode in the model hides the overlay within the assignment, while the toggle
    // needs the message loop.
    mode = false;
    EXPECT_FALSE (correctionOverlayShown());
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! button.getToggleState(); }, boundMs));

    mode = true;
    EXPECT_TRUE (correctionOverlayShown());
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return button.getToggleState(); }, boundMs));

    // Accept ends the mode: the button goes off and the overlay away.
    drawBar (page->getCorrectionOverlay().getLayer(), 100, 300);
    click (page->getCorrectionOverlay().getAcceptButton());
    // Filtered by prefix because drawing and accepting also record loop requests.
    EXPECT_EQ (editing.callsStartingWith ("correctBeats"), (std::vector<std::string> { "correctBeats 9 120" }));
    EXPECT_FALSE (mode.get());
    EXPECT_FALSE (correctionOverlayShown());
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! button.getToggleState(); }, boundMs));

    // While the overlay is shown, its own toggle still takes clicks and turns the mode off.
    trigger (button);
    ASSERT_TRUE (correctionOverlayShown());
    // A mouse click on purpose: it has to get past the overlay's hit testing, which trigger would
    // skip.
    click (button);
    EXPECT_FALSE (mode.get());
    EXPECT_FALSE (correctionOverlayShown());
}

TEST_F (EditPage, ClosingThePageInCorrectionModeEndsIt)
{
    context.undoManager.beginNewTransaction();
    trigger (page->getEditBeatGridButton());
    drawBar (page->getCorrectionOverlay().getLayer(), 100, 300);
    file().engineState.setPlaying (true);
    // Drops the request made by drawing the bar, so the list below holds what closing the page
    // sends.
    editing.calls.clear();

    // Destroying the page has to do all the cleaning up checked below: mode, playback, loop and
    // overlay.
    page = nullptr;

    EXPECT_FALSE (file().editState.isInCorrectionMode.get());
    EXPECT_FALSE (file().engineState.isPlaying());
    EXPECT_EQ (editing.calls, (std::vector<std::string> { "setSelectedRange 0..0" }));
    // The overlay is a child of the main window, so it could be left behind there when the page
    // goes.
    for (auto* child : context.mainWindow.getChildren())
        EXPECT_EQ (dynamic_cast<MV::CorrectionOverlay*> (child), nullptr);

    // No undo step brings the mode back without a page to show the overlay.
    while (context.undoManager.canUndo())
        context.undoManager.undo();
    EXPECT_FALSE (file().editState.isInCorrectionMode.get());
}

TEST_F (EditPage, APageBuiltInCorrectionModeShowsTheOverlay)
{
    // Must come before the mode is set: a closing page ends correction mode and would switch it
    // off again.
    page = nullptr;
    file().editState.isInCorrectionMode = true;
    makePage();
    EXPECT_TRUE (correctionOverlayShown());
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return page->getEditBeatGridButton().getToggleState(); }, boundMs));
    // The overlay starts at the main window's origin. The button's centre is shifted by the page's
    // x; its y needs no shift because the page is at y 0.
    EXPECT_TRUE (page->getCorrectionOverlay().hitTest (page->getX() + page->getEditBeatGridButton().getBounds().getCentreX(),
                                                       page->getEditBeatGridButton().getBounds().getCentreY())
                 == false)
        << "the page's own toggle stays clickable";
}

TEST_F (EditPage, LaysOutFourRowsTwoButtonsAndTheirHelpRegions)
{
    struct Region
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const auto width = page->getWidth();
    const auto editButton = page->getEditBeatGridButton().getBounds();
    const auto resetButton = page->getResetButton().getBounds();

    // Setting y to 0 compares x, width and height exactly and leaves the fractional y to the
    // tolerance below.
    EXPECT_EQ (editButton.withY (0), juce::Rectangle<int> (20, 0, width - 40, 44));
    // The four rows of 47 px end at 188, and (89.3 - 44) / 2 is 22.65, so the button starts near
    // 210.65.
    EXPECT_NEAR (editButton.getY(), 188 + 22.65, 1.0) << "44 high, centred in 89.3";
    EXPECT_EQ (resetButton.getX(), 20);
    EXPECT_EQ (resetButton.getHeight(), 44);
    // One section of 89.3 px further down, near 299.95.
    EXPECT_NEAR (resetButton.getY(), 188 + 89.3 + 22.65, 1.0);

    const auto& keyEditor = page->getKeyEditor();
    const auto& scaleEditor = page->getScaleEditor();
    EXPECT_EQ (keyEditor.getY(), 4);
    // Each row keeps 4 px free above and below its editor, leaving 39 of the 47 px.
    EXPECT_EQ (keyEditor.getHeight(), 47 - 8);
    EXPECT_EQ (scaleEditor.getX() - keyEditor.getRight(), 3);
    EXPECT_EQ (page->getShiftDownbeatLeftButton().getWidth(), 40);
    EXPECT_EQ (page->getShiftDownbeatRightButton().getWidth(), 40);
    // The first editor of each further row starts 4 px into it, at 51, 98 and 145.
    EXPECT_EQ (page->getNumeratorEditor().getY(), 47 + 4);
    EXPECT_EQ (page->getShiftDownbeatLeftButton().getY(), 2 * 47 + 4);
    EXPECT_EQ (page->getTempoDisplay().getY(), 3 * 47 + 4);

    std::vector<std::string> ids;
    for (auto* child : page->getChildren())
    {
        const auto id = velmora::getTooltipId (*child);
        // Buttons are skipped even if they carry an id, which leaves the plain components that
        // mark a help region.
        if (id.isEmpty() || dynamic_cast<juce::Button*> (child) != nullptr)
            continue;
        ids.push_back (id.toStdString());
        EXPECT_EQ (velmora::getTooltipMode (*child), std::optional<int> (2));
        // Both start as true, so the checks below hold only if the call really reports false.
        bool self = true, children = true;
        child->getInterceptsMouseClicks (self, children);
        // A region shares its area with the controls it explains, so it must let clicks pass to
        // them and to their children.
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);

        if (id == "tooltipEditBeatGridButton")
        {
            EXPECT_EQ (child->getBounds(), editButton);
        }
        else if (id == "tooltipResetKeyAndTimeButton")
        {
            EXPECT_EQ (child->getBounds(), resetButton);
        }
        else if (id == "tooltipKeyAndTimeEditor")
        {
            // One region covers the first two rows, from the key editor to the right end of the
            // scale editor and down past the numerator editor.
            EXPECT_EQ (child->getBounds(), juce::Rectangle<int>::leftTopRightBottom (4, 4, scaleEditor.getRight(),
                                                                                    page->getNumeratorEditor().getBottom() + 4));
        }
    }
    // The loop checks just the regions it meets; this list is what fails when one is absent,
    // doubled or out of child order.
    EXPECT_EQ (ids, (std::vector<std::string> { "tooltipKeyAndTimeEditor", "tooltipDownbeatEditor", "tooltipEditBeatGridButton",
                                                "tooltipResetKeyAndTimeButton" }));
}
} // namespace
