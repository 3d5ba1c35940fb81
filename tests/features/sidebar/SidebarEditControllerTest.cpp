// The key and time edit page over the application's real edit controller: every edit the page sends
// reaches the controller, runs on the pool (with re-analysis entries of the test's own) and comes back
// into the model, which the page shows.
#include "../correction/CorrectionTestSupport.h"
#include "SidebarTestSupport.h"

#include "controllers/EditController.h"
#include "controllers/EngineStateController.h"
#include "features/mainview/EditControllerKeyAndTimeEditing.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/UpDownEditor.h"
#include "model/MusicTheoryStoredForms.h"
#include "overlays/MessageOverlay.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"

#include <gtest/gtest.h>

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
} // namespace
