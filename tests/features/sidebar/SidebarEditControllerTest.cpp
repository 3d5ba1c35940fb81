// The key and time edit page over the application's real edit controller: every edit the page sends
// reaches the controller, runs on the pool (with re-analysis entries of the test's own) and comes back
// into the model, which the page shows.
#include "../correction/CorrectionTestSupport.h"
#include "SidebarTestSupport.h"

#include "controllers/EditController.h"
#include "controllers/EngineStateController.h"
#include "features/mainview/EditControllerKeyAndTimeEditing.h"
#include "features/mainview/Fader.h"
#include "features/mainview/MixerMenu.h"
#include "features/mainview/ProjectSidebar.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/ProjectSidebarPage.h"
#include "features/mainview/SectionsList.h"
#include "features/mainview/UpDownEditor.h"
#include "model/MusicTheoryStoredForms.h"
#include "musictheory/Transposition.h"
#include "overlays/MessageOverlay.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>

namespace
{
namespace Lirado = velmora::Lirado;
namespace MV = velmora::Lirado::Features::MainView;
namespace MT = velmora::MusicTheory;
using Lirado::EditController;
using Result = Lirado::BeatsSectionsAndChordsProcessor::Result;
using RT = juce::RelativeTime;

const juce::Identifier firstDownbeat { "firstDownbeat" };

/** Re-analysis entries that give a grid of beats every 0.5 s over the 60 s song, indexed in bars from a
    first downbeat the node keeps, and note each call. [pool thread] */
struct GridEntries
{
    std::mutex lock;
    std::vector<std::string> calls;

    void note (const std::string& call)
    {
        const std::lock_guard<std::mutex> held (lock);
        calls.push_back (call);
    }

    std::vector<std::string> getCalls()
    {
        const std::lock_guard<std::mutex> held (lock);
        return calls;
    }

    static void fillGrid (const juce::ValueTree& node, Result& result, int barLength)
    {
        const auto downbeat = (int) node.getProperty (firstDownbeat, 0);

        for (int i = 0; i < 120; ++i)
            result.beats[RT (i * 0.5)] = ((i - downbeat) % barLength + barLength) % barLength;

        result.sections[RT (0.0)] = { 0, "Intro" };
    }

    EditController::Entries make()
    {
        EditController::Entries entries;
        entries.changeTimeSignature = [this] (juce::ValueTree node, Result& result)
        {
            note ("changeTimeSignature " + std::to_string (result.beatsPerBar));
            result.tempo = Lirado::Model::Tempo (120.0);
            fillGrid (node, result, result.beatsPerBar);
        };
        entries.shiftDownbeat = [this] (juce::ValueTree node, int shift, const MT::TimeSignature& signature, Result& result)
        {
            note ("shiftDownbeat " + std::to_string (shift));
            node.setProperty (firstDownbeat, (int) node.getProperty (firstDownbeat, 0) + shift, nullptr);
            result.beatsPerBar = MT::getNumEighthNotesInBar (signature);
            fillGrid (node, result, result.beatsPerBar);
        };
        entries.correctBeatDetection = [this] (juce::ValueTree node, RT position, Lirado::Model::Tempo tempo, const MT::TimeSignature&,
                                               Result& result)
        {
            std::ostringstream text;
            text << "correctBeatDetection " << position.inSeconds() << " " << tempo.getBpm();
            note (text.str());
            result.tempo = tempo;
            fillGrid (node, result, 8);
        };
        entries.resetBeatDetection = [this] (juce::ValueTree node, Result& result)
        {
            note ("resetBeatDetection");
            node.setProperty (firstDownbeat, 0, nullptr);
            result.tempo = Lirado::Model::Tempo (120.0);
            result.beatsPerBar = 8;
            fillGrid (node, result, 8);
            result.chords.insert_or_assign (RT (0.0), MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
        };
        entries.recalculateChords = [this] (juce::ValueTree, MT::Key, Result& result)
        {
            note ("recalculateChords");
            result.chords.insert_or_assign (RT (0.0), MT::Chord (MT::PitchClass::C, MT::ChordType::major));
        };
        return entries;
    }
};

/** The edit page in the sidebar column of the correction test window, calling the real edit
    controller (over the test song, with D minor as the analysed key) through the sidebar's
    adapter. */
struct EditPageWithEditController : correction_test::WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure())
            return;

        context.mainWindow.removeChildComponent (&modeButton);

        auto results = file().analysis.getIntermediateResultsTree();
        juce::ValueTree stored (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
        stored.setProperty (firstDownbeat, 0, nullptr);
        results.appendChild (stored, nullptr);
        juce::ValueTree keyState ("QuiralProcessor");
        keyState.setProperty ("initialKey", velmora::StoredForm<MT::Key>::toVar (MT::Key (MT::PitchClass::D, MT::KeyType::minor)),
                              nullptr);
        results.appendChild (keyState, nullptr);

        host.createControllers();
        host.controllers.add (new Lirado::EngineStateController (host));
        controller = new EditController (host, entries.make());
        host.controllers.add (controller);
        context.undoManager.clearUndoHistory();

        page = std::make_unique<MV::ProjectSidebarEditPage> (host, realEditing, shell);
        page->setBounds (1600, 0, 320, 800);
        context.mainWindow.addAndMakeVisible (*page);
        lirado::test::pumpMessagesFor (10);
    }

    void TearDown() override
    {
        page = nullptr;
        host.pool.removeAllJobs (true, 20000);
        lirado::test::pumpMessagesFor (10);
        host.controllers.clear();
        WindowFixture::TearDown();
    }

    /** Clicks `button` as the framework does and waits until the controller has nothing left to do. */
    bool clickAndSettle (juce::Button& button)
    {
        button.triggerClick();
        lirado::test::pumpMessagesFor (5);
        return settle();
    }

    bool settle()
    {
        return lirado::test::pumpMessagesUntil ([this] { return ! controller->isBusy(); }, 20000);
    }

    /** The index in its bar of the beat at 0 s. */
    int firstBeatIndex()
    {
        auto* beat = file().analysis.beats[0];
        return beat != nullptr ? beat->indexInRelationToDownbeat.get() : -1;
    }

    /** Waits until `label` shows `text`; returns what it shows. */
    std::string waitForText (juce::Label& label, const juce::String& text)
    {
        lirado::test::pumpMessagesUntil ([&] { return label.getText() == text; }, correction_test::boundMs);
        return label.getText().toStdString();
    }

    sidebar_test::SidebarHost host { context };
    MV::EditControllerKeyAndTimeEditing realEditing { host };
    GridEntries entries;
    EditController* controller = nullptr;
    std::unique_ptr<MV::ProjectSidebarEditPage> page;
};

TEST_F (EditPageWithEditController, TheDownbeatButtonsShiftTheGridThroughTheController)
{
    ASSERT_EQ (firstBeatIndex(), 0);

    ASSERT_TRUE (clickAndSettle (page->getShiftDownbeatRightButton()));
    EXPECT_EQ (entries.getCalls(), (std::vector<std::string> { "shiftDownbeat 1" }));
    EXPECT_EQ (firstBeatIndex(), 7) << "the bar now starts one eighth later";

    ASSERT_TRUE (clickAndSettle (page->getShiftDownbeatLeftButton()));
    EXPECT_EQ (entries.getCalls().back(), "shiftDownbeat -1");
    EXPECT_EQ (firstBeatIndex(), 0);

    // Each shift is one undo step of the controller's.
    ASSERT_TRUE (context.undoManager.undo());
    EXPECT_EQ (firstBeatIndex(), 7);
}

TEST_F (EditPageWithEditController, TheTimeSignatureEditorRebarsTheSongAndShowsTheResult)
{
    auto& numerator = page->getNumeratorEditor();
    ASSERT_EQ (waitForText (numerator.label, "4"), "4");

    ASSERT_TRUE (clickAndSettle (numerator.upButton));
    EXPECT_EQ (entries.getCalls(), (std::vector<std::string> { "changeTimeSignature 10" }));
    EXPECT_EQ (file().analysis.timeSignature.get(), MT::TimeSignature (5, MT::NoteValue::quarter));
    EXPECT_EQ (waitForText (numerator.label, "5"), "5");
    EXPECT_EQ (waitForText (page->getDenominatorEditor().label, "4"), "4");
    EXPECT_EQ (file().analysis.beats[2]->indexInRelationToDownbeat.get(), 2);
    EXPECT_EQ (file().analysis.beats[10]->indexInRelationToDownbeat.get(), 0) << "ten eighths to the bar";
}

TEST_F (EditPageWithEditController, TheBeatGridOverlaySelectsAndCorrectsThroughTheController)
{
    auto& mode = file().editState.isInCorrectionMode;
    click (page->getEditBeatGridButton());
    ASSERT_TRUE (mode.get());
    ASSERT_TRUE (page->getCorrectionOverlay().isShown());

    // A bar drawn from 9 s to 11 s is the selection, played as the loop with its own metronome bar.
    drawBar (page->getCorrectionOverlay().getLayer(), 100, 300);
    const auto selection = file().viewState.selectedLoopBounds.get();
    ASSERT_TRUE (selection.hasValue());
    EXPECT_DOUBLE_EQ (selection->getStart().inSeconds(), 9.0);
    EXPECT_DOUBLE_EQ (selection->getEnd().inSeconds(), 11.0);

    // Accepting sends the bar to the re-analysis: four beats in 2 s are 120 bpm.
    click (page->getCorrectionOverlay().getAcceptButton());
    EXPECT_FALSE (mode.get());
    ASSERT_TRUE (settle());
    EXPECT_EQ (entries.getCalls(), (std::vector<std::string> { "correctBeatDetection 9 120" }));
    EXPECT_DOUBLE_EQ (file().analysis.tempo.get().getBpm(), 120.0);
}

TEST_F (EditPageWithEditController, ResetBringsBackTheAnalysedKeyAndGrid)
{
    // A new key recognises the chords again first.
    file().analysis.key = MT::Key (MT::PitchClass::A, MT::KeyType::major);
    file().analysis.timeSignature = MT::TimeSignature (3, MT::NoteValue::quarter);
    ASSERT_TRUE (settle());
    ASSERT_EQ (waitForText (page->getKeyEditor().label, "A"), "A");
    entries.calls.clear();

    page->getResetButton().triggerClick();
    std::vector<Lirado::MessageOverlay*> boxes;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! (boxes = correction_test::findMessageOverlays (context.mainWindow)).empty(); },
                                                  correction_test::boundMs));
    ASSERT_TRUE (clickAndSettle (*boxes.front()->getButton (Lirado::MessageOverlay::okButton)));

    // The analysed key comes back at once (and recognises the chords again); the grid run follows and wins.
    ASSERT_FALSE (entries.getCalls().empty());
    EXPECT_EQ (entries.getCalls().back(), "resetBeatDetection");
    EXPECT_EQ (file().analysis.chords[0]->chord.get(), MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
    EXPECT_EQ (file().analysis.key.get(), MT::Key (MT::PitchClass::D, MT::KeyType::minor));
    EXPECT_EQ (file().analysis.timeSignature.get(), MT::TimeSignature (4, MT::NoteValue::quarter));
    EXPECT_EQ (waitForText (page->getKeyEditor().label, "D"), "D");
    EXPECT_EQ (waitForText (page->getScaleEditor().label, "MIN"), "MIN");
    EXPECT_EQ (waitForText (page->getNumeratorEditor().label, "4"), "4");
}

/** The chords of the song as "seconds:chord" items, to compare whole lists. */
std::string describeChords (Lirado::Model::File& file)
{
    std::ostringstream text;
    for (auto* chord : file.analysis.chords)
        text << chord->timestamp.get().inSeconds() << ":" << chord->chord.get().getRoot().getName() << chord->chord.get().getType().getName() << " ";
    return text.str();
}

/** "Eb major", for readable failures. */
std::string describeKey (const MT::Key& key)
{
    return key.getTonic().getName() + " " + key.getType().getName();
}

TEST_F (EditPageWithEditController, KeyChangeIsOneUndoStepWithItsChordsAndLeavesTheCorrectionBeforeIt)
{
    auto& analysis = file().analysis;
    const auto originalKey = analysis.key.get();
    const auto originalChords = describeChords (file());

    // A chord corrected by the user, as the chord editor's change does it: one step.
    host.beginUndoTransaction ("Change chord");
    controller->changeChord (*analysis.chords[1], MT::Chord (MT::PitchClass::E, MT::ChordType::minor), 0, &context.undoManager);
    const auto correctedChords = describeChords (file());
    ASSERT_NE (correctedChords, originalChords);

    // One click on the key's arrow: the key moves up a semitone and the chords are those of the new key.
    ASSERT_TRUE (clickAndSettle (page->getKeyEditor().upButton));
    const auto newKey = analysis.key.get();
    ASSERT_EQ (newKey, MT::transposeKey (originalKey, 1));
    const auto newKeysChords = describeChords (file());
    ASSERT_EQ (entries.getCalls(), std::vector<std::string> { "recalculateChords" });
    ASSERT_NE (newKeysChords, correctedChords);

    // One undo takes back the key and its chords together; the correction stays.
    controller->undo();
    EXPECT_EQ (describeKey (analysis.key.get()), describeKey (originalKey));
    EXPECT_EQ (describeChords (file()), correctedChords);

    // The next takes back the correction.
    controller->undo();
    EXPECT_EQ (describeKey (analysis.key.get()), describeKey (originalKey));
    EXPECT_EQ (describeChords (file()), originalChords);

    // Two redos bring both back, and nothing is computed again.
    ASSERT_TRUE (context.undoManager.redo());
    EXPECT_EQ (describeKey (analysis.key.get()), describeKey (originalKey));
    EXPECT_EQ (describeChords (file()), correctedChords);
    ASSERT_TRUE (context.undoManager.redo());
    EXPECT_EQ (describeKey (analysis.key.get()), describeKey (newKey));
    EXPECT_EQ (describeChords (file()), newKeysChords);
    ASSERT_TRUE (settle());
    EXPECT_EQ (entries.getCalls().size(), 1u);
    EXPECT_FALSE (context.undoManager.canRedo());
}

/** The whole sidebar (info page with its sections list, edit page with the beat-grid overlay) in the
    sidebar column of the correction window, and the mixer menu below the loop view, over the real
    edit, engine-state, view-state, section and bookmark controllers. */
struct GesturesAfterACorrection : EditPageWithEditController
{
    void SetUp() override
    {
        EditPageWithEditController::SetUp();
        if (HasFatalFailure())
            return;

        page = nullptr;
        sidebar = std::make_unique<MV::ProjectSidebar> (host, shell, &realEditing);
        sidebar->setBounds (1600, 0, MV::ProjectSidebar::width, 800);
        context.mainWindow.addAndMakeVisible (*sidebar);

        mixer = std::make_unique<MV::MixerMenu> (host, MV::MainViewConnections {});
        mixer->setBounds (1000, 560, 330, 204);
        context.mainWindow.addAndMakeVisible (*mixer);
    }

    void TearDown() override
    {
        mixer = nullptr;
        sidebar = nullptr;
        EditPageWithEditController::TearDown();
    }

    /** Shows the sidebar on the edit page (or the info page with its sections tab), with the loop at
        16 .. 24 s, and then makes the correction: 4/4 becomes 3/4 through the edit controller. The
        history then holds the correction alone. */
    void prepare (bool editPage)
    {
        auto& view = file().viewState;
        view.isProjectSidebarShowing = true;
        view.isProjectSidebarEditPageShowing = editPage;
        view.zoomBounds = sidebar_test::seconds (16.0, 24.0);
        sidebar->getInfoPage().getSectionsTab().triggerClick();
        lirado::test::pumpMessagesFor (20);
        context.undoManager.clearUndoHistory();

        controller->changeTimeSignature (MT::TimeSignature (3, MT::NoteValue::quarter));
        ASSERT_TRUE (settle());
        ASSERT_EQ (file().analysis.timeSignature.get(), MT::TimeSignature (3, MT::NoteValue::quarter));
        ASSERT_EQ (context.undoManager.getUndoDescriptions().size(), 1);
    }

    /** Presses the fader at its middle and drags it 40 px to the left. */
    void dragFader (MV::Fader& fader)
    {
        const auto middle = fader.getLocalBounds().getCentre();
        press (fader, middle);
        dragTo (fader, middle - juce::Point<int> (20, 0));
        dragTo (fader, middle - juce::Point<int> (40, 0));
        release (fader, middle - juce::Point<int> (40, 0));
    }

    MV::ProjectSidebarEditPage& editPage() { return sidebar->getEditPage(); }

    std::unique_ptr<MV::ProjectSidebar> sidebar;
    std::unique_ptr<MV::MixerMenu> mixer;
};

TEST_F (GesturesAfterACorrection, EachGestureIsItsOwnUndoStep)
{
    using Fixture = GesturesAfterACorrection;
    auto& view = file().viewState;
    auto& mixerModel = context.model.getMixer();
    const auto describeRange = [] (juce::Range<juce::RelativeTime> range)
    { return std::to_string (range.getStart().inSeconds()) + ".." + std::to_string (range.getEnd().inSeconds()); };

    const struct
    {
        const char* gesture;
        bool onEditPage;
        /** What happens before the gesture, itself a step of its own (or nothing). */
        std::function<void (Fixture&)> before;
        std::function<void (Fixture&)> gesture_;
        /** The state that the gesture changes and its undo brings back. */
        std::function<std::string (Fixture&)> state;
    } cases[] = {
        { "a key change with the edit page just opened", false,
          [] (Fixture& f)
          {
              // As the edit-sidebar command does it (Alt+E): a step of its own.
              f.host.beginUndoTransaction ("Edit sidebar");
              f.file().viewState.isProjectSidebarEditPageShowing = true;
              lirado::test::pumpMessagesFor (20);
          },
          [] (Fixture& f) { ASSERT_TRUE (f.clickAndSettle (f.editPage().getKeyEditor().upButton)); },
          [] (Fixture& f)
          {
              return f.file().analysis.key.get().getTonic().getName() + " chords " + describeChords (f.file()) + " edit page "
                     + std::to_string (f.file().viewState.isProjectSidebarEditPageShowing.get());
          } },
        { "Edit Beat Grid", true, {},
          [] (Fixture& f) { f.click (f.editPage().getEditBeatGridButton()); },
          [] (Fixture& f)
          {
              return "mode " + std::to_string (f.file().editState.isInCorrectionMode.get()) + " overlay "
                     + std::to_string (f.editPage().getCorrectionOverlay().isShown());
          } },
        { "a bar drawn in correction mode", true, [] (Fixture& f) { f.click (f.editPage().getEditBeatGridButton()); },
          [] (Fixture& f) { f.drawBar (f.editPage().getCorrectionOverlay().getLayer(), 100, 300); },
          [describeRange] (Fixture& f)
          {
              const auto selection = f.file().viewState.selectedLoopBounds.get();
              return "mode " + std::to_string (f.file().editState.isInCorrectionMode.get()) + " selection "
                     + (selection.hasValue() ? describeRange (*selection) : std::string ("none")) + " play range "
                     + describeRange (f.file().engineState.loopBounds.get());
          } },
        { "SHOW CHORDS", false, {},
          [] (Fixture& f) { f.click (f.sidebar->getInfoPage().getShowChordsToggle()); },
          [] (Fixture& f) { return "chords shown " + std::to_string (f.file().viewState.areChordsVisible.get()); } },
        { "Edit Key & Time", false, {},
          [] (Fixture& f) { f.click (f.sidebar->getEditKeyAndTimeButton()); },
          [] (Fixture& f) { return "edit page " + std::to_string (f.file().viewState.isProjectSidebarEditPageShowing.get()); } },
        { "a fader of the mixer", false, {},
          [] (Fixture& f) { f.dragFader (f.mixer->songFader); },
          [&mixerModel] (Fixture&) { return "song level " + std::to_string (mixerModel.fileGain.get()); } },
        { "a switch of the mixer", false, {},
          [] (Fixture& f) { f.click (f.mixer->songButton); },
          [&mixerModel] (Fixture&) { return "song on " + std::to_string (mixerModel.fileEnable.get()); } },
        { "a click on a section row", false, {},
          [] (Fixture& f)
          {
              auto& list = f.sidebar->getInfoPage().getSectionsList().getList();
              auto* row = list.getList().getRow (0);
              ASSERT_NE (row, nullptr);
              f.click (*row);
          },
          [describeRange, &view] (Fixture&) { return "loop " + describeRange (view.zoomBounds.get()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        prepare (c.onEditPage);
        if (HasFatalFailure())
            return;

        if (c.before)
            c.before (*this);

        const auto before = c.state (*this);
        c.gesture_ (*this);
        lirado::test::pumpMessagesFor (10);
        ASSERT_TRUE (settle());
        ASSERT_NE (c.state (*this), before) << "the gesture changed nothing";

        // One undo takes back the gesture and nothing else: the correction stays.
        controller->undo();
        ASSERT_TRUE (settle());
        EXPECT_EQ (c.state (*this), before);
        EXPECT_EQ (file().analysis.timeSignature.get(), MT::TimeSignature (3, MT::NoteValue::quarter)) << "the correction was undone too";

        // Back to the song before the correction, in correction mode or not, for the next case.
        while (context.undoManager.canUndo())
            controller->undo();
        ASSERT_TRUE (settle());
        view.isProjectSidebarEditPageShowing = false;
        file().editState.isInCorrectionMode = false;
        lirado::test::pumpMessagesFor (10);
    }
}
TEST_F (GesturesAfterACorrection, AnUndoneBarLeavesTheBeatGridOverlay)
{
    prepare (true);
    if (HasFatalFailure())
        return;

    entries.calls.clear();
    auto& overlay = editPage().getCorrectionOverlay();
    click (editPage().getEditBeatGridButton());
    ASSERT_TRUE (overlay.isShown());

    // The bar is drawn over the loop view once it shows the whole loop: 300 px are 1.5 s there, a
    // bar of 3/4 at 120 bpm.
    auto& view = file().viewState;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&view] { return view.zoomBoundsPreview.get() == view.zoomBounds.get(); },
                                                  correction_test::boundMs));
    drawBar (overlay.getLayer(), 100, 400);
    ASSERT_TRUE (file().viewState.selectedLoopBounds.get().hasValue());
    ASSERT_TRUE (overlay.getLayer().hasSelection());
    ASSERT_TRUE (overlay.isParentOf (&overlay.getAcceptButton()));

    // The undo takes the bar's selection back, and the overlay's bar and its answers with it: the
    // overlay asks for a bar again, in correction mode, and Accept can no longer correct with it.
    controller->undo();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (file().editState.isInCorrectionMode.get());
    EXPECT_TRUE (overlay.isShown());
    EXPECT_FALSE (overlay.getLayer().hasSelection());
    EXPECT_FALSE (overlay.isParentOf (&overlay.getAcceptButton()));
    EXPECT_FALSE (overlay.isParentOf (&overlay.getCancelButton()));
    EXPECT_EQ (overlay.getLabel().getText(), juce::translate ("labelDrawABar"));
    EXPECT_FALSE (overlay.getPulse().isTimerRunning());

    overlay.accept();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (entries.getCalls().empty()) << "a correction was made with the undone bar";
    EXPECT_EQ (file().analysis.timeSignature.get(), MT::TimeSignature (3, MT::NoteValue::quarter));

    // A bar drawn again is answered as before.
    drawBar (overlay.getLayer(), 100, 400);
    EXPECT_TRUE (overlay.isParentOf (&overlay.getAcceptButton()));
}

TEST_F (GesturesAfterACorrection, RedoBringsBackTheDrawnBar)
{
    prepare (true);
    if (HasFatalFailure())
        return;

    entries.calls.clear();
    auto& overlay = editPage().getCorrectionOverlay();
    auto& view = file().viewState;
    click (editPage().getEditBeatGridButton());
    ASSERT_TRUE (overlay.isShown());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&view] { return view.zoomBoundsPreview.get() == view.zoomBounds.get(); },
                                                  correction_test::boundMs));

    // A bar of 3/4 drawn over the loop view, as the user sees it: the bar, its answers, the line
    // that invites to play it and the loop it plays.
    drawBar (overlay.getLayer(), 100, 400);
    const auto drawn = overlay.getLayer().getSelection();
    const auto drawnTempo = overlay.getLayer().getTempo();
    ASSERT_TRUE (overlay.isParentOf (&overlay.getAcceptButton()));
    const auto drawnLabel = overlay.getLabel().getText();
    ASSERT_EQ (drawnLabel, juce::translate ("labelBarWasDrawn"));
    const auto drawnLoop = file().engineState.loopBounds.get();

    controller->undo();
    ASSERT_TRUE (settle());
    ASSERT_FALSE (overlay.getLayer().hasSelection());

    // The redo brings the bar back with everything it had.
    ASSERT_TRUE (context.undoManager.redo());
    ASSERT_TRUE (settle());
    EXPECT_TRUE (file().editState.isInCorrectionMode.get());
    EXPECT_TRUE (overlay.isShown());
    EXPECT_TRUE (overlay.getLayer().hasSelection());
    EXPECT_DOUBLE_EQ (overlay.getLayer().getSelection().getStart().inSeconds(), drawn.getStart().inSeconds());
    EXPECT_DOUBLE_EQ (overlay.getLayer().getSelection().getEnd().inSeconds(), drawn.getEnd().inSeconds());
    EXPECT_TRUE (overlay.isParentOf (&overlay.getAcceptButton())) << "no Accept after the redo";
    EXPECT_TRUE (overlay.isParentOf (&overlay.getCancelButton()));
    EXPECT_TRUE (overlay.getAcceptButton().isShowing());
    EXPECT_EQ (overlay.getLabel().getText(), drawnLabel);
    EXPECT_TRUE (overlay.getPulse().isTimerRunning());
    EXPECT_EQ (file().engineState.loopBounds.get(), drawnLoop);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "correction-bar-after-redo.png").existsAsFile());

    // Accept corrects the grid with that bar.
    click (overlay.getAcceptButton());
    ASSERT_TRUE (settle());
    std::ostringstream expected;
    expected << "correctBeatDetection " << drawn.getStart().inSeconds() << " " << drawnTempo.getBpm();
    EXPECT_EQ (entries.getCalls(), std::vector<std::string> { expected.str() });
    EXPECT_FALSE (file().editState.isInCorrectionMode.get());
    EXPECT_DOUBLE_EQ (file().analysis.tempo.get().getBpm(), drawnTempo.getBpm());
}
} // namespace
