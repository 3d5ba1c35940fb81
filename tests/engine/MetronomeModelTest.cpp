/*
 * Checks that click lists, count-in and playback settings read from a whole model match values
 * worked out by hand. The fixture fills one file with length, tempo and beats and builds its
 * grids; the tests then set engine, view and mixer state on it. For clicks and count-in the
 * expected value comes from the overload that takes grids and numbers directly, so those tests
 * cover the lookup in the model, not the click arithmetic.
 */
#include "engine/MetronomeClicks.h"
#include "engine/PlaybackMapping.h"

#include "model/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::Lirado
{
namespace
{
using Model::Grid;

// A model of its own: a 120 bpm 4/4 song of 20 s with beats every half second.
class MetronomeModelTest : public ::testing::Test
{
protected:
    MetronomeModelTest()
    {
        auto& file = model.getFile();
        file.length = juce::RelativeTime (20.0);
        file.analysis.tempo = Model::Tempo (120.0);

        // Beats run from 0.5 s to 18.0 s and the second argument cycles 0 to 7, so it is 0 at 0.5,
        // 4.5 and 8.5 s.
        for (int i = 0; i < 36; ++i)
            file.analysis.beats.addBeat (juce::RelativeTime (0.5 + 0.5 * i), i % 8);

        // Comes last, once length, tempo and beats are all in place.
        file.updateGrids();
    }

    const Grid& grid (Grid::Resolution resolution)
    {
        return model.getFile().grids.getGrid (resolution, Grid::TupletMode::straight, 0, 1);
    }

    // Declared before the model, which takes its address: members are built in this order and
    // destroyed in reverse.
    juce::UndoManager undo;
    Model::Model model { &undo };
};

TEST_F (MetronomeModelTest, ClicksComeFromTheDocumentsGridsTempoAndTimeSignature)
{
    ASSERT_FALSE (grid (Grid::Resolution::eighth).getPoints().empty());

    const auto fromModel = Metronome::createClicks (model.getFile());
    const auto expected = Metronome::createClicks (grid (Grid::Resolution::eighth), grid (Grid::Resolution::thirtysecond),
                                                   MusicTheory::TimeSignature::fourFour, 120.0);
    EXPECT_EQ (fromModel.clicks, expected.clicks);
    EXPECT_EQ (fromModel.beatLevel, 2);
    EXPECT_EQ (fromModel.clicks.size(), 64u + grid (Grid::Resolution::thirtysecond).getPoints().size());
}

TEST_F (MetronomeModelTest, CountInFollowsTheEngineAndViewState)
{
    auto& file = model.getFile();
    const juce::Range<juce::RelativeTime> loop { juce::RelativeTime (4.5), juce::RelativeTime (8.5) };
    file.engineState.isMetronomeEnabled = true;
    file.engineState.numPrerollBars = 1;
    file.engineState.repeatPreroll = true;
    file.engineState.loopBounds = loop;
    file.viewState.zoomBounds = loop;

    const auto expected = Metronome::computePrerollLength (grid (Grid::Resolution::eighth), grid (Grid::Resolution::bar), MusicTheory::TimeSignature::fourFour,
                                                           loop.getStart(), 1, 120.0);
    // A zero here would let the equality below pass with no count-in at all, and would make the
    // later check for zero meaningless.
    ASSERT_GT (expected.inSeconds(), 0.0);

    const auto info = Metronome::computePreroll (file);
    EXPECT_EQ (info.length, expected);
    EXPECT_TRUE (info.repeat);

    // The engine state is unchanged; only the view no longer matches the loop, and that alone
    // drops the count-in.
    file.viewState.zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (0.0), juce::RelativeTime (20.0));
    EXPECT_EQ (Metronome::computePreroll (file).length.inSeconds(), 0.0);
}

TEST_F (MetronomeModelTest, SettingsAreReadFromMixerStateSettingsAndAnalysis)
{
    auto& file = model.getFile();
    model.getMixer().balance = 0.25;
    model.getMixer().synthGain = 0.5;
    model.getMixer().chordEnable = true;
    file.engineState.tempo = Model::Tempo (60.0);
    file.engineState.transpose = 2;
    file.engineState.octaveUp = true;
    file.analysis.tuningFrequency = MusicTheory::Frequency (446.0);
    model.getSettings().tuningFrequency = MusicTheory::Frequency (440.0);
    file.engineState.focus.state = Model::Focus::State::enabledInverted;

    const auto settings = PlaybackMapping::readSettings (model);
    EXPECT_DOUBLE_EQ (settings.balance, 0.25);
    EXPECT_DOUBLE_EQ (settings.synthGain, 0.5);
    EXPECT_TRUE (settings.chordEnable);
    EXPECT_DOUBLE_EQ (PlaybackMapping::getStretchFactor (settings.songBpm, settings.chosenBpm), 2.0);
    // Two semitones plus an octave make 14, a factor of about 2.245; the tuning ratio 440 / 446
    // lowers it to about 2.215.
    EXPECT_NEAR (PlaybackMapping::getPitchFactor (settings.transpose, settings.octaveUp, settings.userTuningHz, settings.songTuningHz),
                 std::pow (2.0, 14.0 / 12.0) * 440.0 / 446.0, 1.0e-5);
    EXPECT_TRUE (settings.focusEnabled);
    EXPECT_TRUE (settings.focusInverted);
    // Compares addresses: the settings point at the file's own spectrum, not at a copy.
    EXPECT_EQ (settings.spectrum, &file.analysis.normalizationSpectrum);
}
} // namespace
} // namespace velmora::Lirado
