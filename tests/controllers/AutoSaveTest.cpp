// The auto-save countdown on a real document: which changes start it, that it does not restart while
// running, and that the save runs once when it ends. The timer callback is called directly.
#include "controllers/AutoSaveManager.h"
#include "model/Model.h"

#include <gtest/gtest.h>

using velmora::Lirado::AutoSaveManager;
namespace Model = velmora::Lirado::Model;

namespace
{
using RT = juce::RelativeTime;

class AutoSaveTest : public ::testing::Test
{
protected:
    AutoSaveTest()
    {
        file.setLoadState (Model::File::State::opened);
    }

    juce::UndoManager undo;
    Model::Model model { &undo };
    Model::File& file = model.getFile();
    int saves = 0;
    AutoSaveManager manager { model, [this] { ++saves; } };
};

struct Change
{
    const char* name;
    std::function<void (Model::File&)> apply;
};
} // namespace

TEST_F (AutoSaveTest, LoopZoomAndSpectrogramChangesNeverSave)
{
    const Change changes[] = {
        { "start position", [] (Model::File& f) { f.engineState.startPosition = RT (12.0); } },
        { "loop", [] (Model::File& f) { f.engineState.loopBounds = juce::Range<RT> (RT (1.0), RT (5.0)); } },
        { "zoom", [] (Model::File& f) { f.viewState.zoomBounds = juce::Range<RT> (RT (2.0), RT (9.0)); } },
        { "zoom step", [] (Model::File& f) { f.viewState.zoomStepSize = Model::ViewState::ZoomStepSize::fourBar; } },
        { "selected loop", [] (Model::File& f) { f.viewState.selectedLoopBounds = velmora::Optional<juce::Range<RT>> (juce::Range<RT> (RT (1.0), RT (2.0))); } },
        { "spectrogram range", [] (Model::File& f) { f.viewState.spectrogramRange = juce::Range<velmora::MusicTheory::Frequency> (velmora::MusicTheory::Frequency (80.0), velmora::MusicTheory::Frequency (900.0)); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        change.apply (file);
        EXPECT_FALSE (manager.isCounting());
    }

    EXPECT_EQ (saves, 0);
}

TEST_F (AutoSaveTest, EditsSaveOnceWhenTheCountdownEnds)
{
    auto* section = file.analysis.sections.addSection (RT (0.0), 0, "Verse");
    ASSERT_NE (section, nullptr);
    file.setLoadState (Model::File::State::opened);
    manager.timerCallback();
    saves = 0;

    const Change changes[] = {
        { "section rename", [section] (Model::File&) { section->label = "Chorus"; } },
        { "bookmark", [] (Model::File& f) { f.bookmarks.addBookmark (RT (3.0), RT (4.0), "Solo"); } },
        { "bookmark's loop", [] (Model::File& f)
          { f.bookmarks[0]->selectedLoopBounds = velmora::Optional<juce::Range<RT>> (juce::Range<RT> (RT (3.0), RT (6.0))); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        EXPECT_FALSE (manager.isCounting());
        change.apply (file);
        EXPECT_TRUE (manager.isCounting());

        // Further edits while counting neither save nor restart the countdown.
        file.bookmarks.addBookmark (RT (20.0), RT (1.0), "more");
        EXPECT_EQ (saves, 0);

        manager.timerCallback();
        EXPECT_EQ (saves, 1);
        EXPECT_FALSE (manager.isCounting()) << "the callback stops the timer before saving";
        saves = 0;
    }
}

TEST_F (AutoSaveTest, NothingIsSavedWhileTheSongOpensOrCloses)
{
    for (auto state : { Model::File::State::opening, Model::File::State::closing, Model::File::State::closed })
    {
        file.setLoadState (state);
        file.bookmarks.addBookmark (RT (1.0), RT (2.0), "while loading");
        file.analysis.sections.addSection (RT (0.0), 1, "Intro");
        EXPECT_FALSE (manager.isCounting()) << (int) state;
    }

    // Becoming ready later does not catch up on those changes.
    file.setLoadState (Model::File::State::opened);
    EXPECT_FALSE (manager.isCounting());
    EXPECT_EQ (saves, 0);
}

TEST_F (AutoSaveTest, ClosingTheSongEndsItsCountdown)
{
    file.bookmarks.addBookmark (RT (3.0), RT (1.0), "Solo");
    ASSERT_TRUE (manager.isCounting());

    // A song closed without a save (deleted from the library while open): the next song, opened
    // with nothing unsaved, is not written by the countdown of the one before.
    file.clear();
    file.setLoadState (Model::File::State::opening);
    file.setLoadState (Model::File::State::opened);
    EXPECT_FALSE (manager.isCounting());
    EXPECT_EQ (saves, 0);
}
