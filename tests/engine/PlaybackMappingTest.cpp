/*
 * Checks how playback settings are turned into gains, factors and frequency ranges, and how these
 * reach the audio processors. Most tests fill a PlaybackSettings, point a PlaybackTargets at local
 * processors or callbacks, call a PlaybackMapping function and read the parameters back; the pure
 * calculations are called directly with tables of numbers. Targets are often filled only in part,
 * so the mapping has to cope with absent ones, and settings that a test leaves alone count with
 * their defaults.
 */
#include "engine/PlaybackMapping.h"

#include "model/NormalizationSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::Lirado
{
namespace
{
// The expected gains follow min(1, 2 * balance) for the song and min(1, 2 * (1 - balance)) for the
// instruments: at 0.25 the song gets 0.5 while the instruments stay at 1, so at most one side is
// lowered.
struct BalanceCase
{
    double balance;
    double fileGain;
    double instrumentGain;
};

TEST (PlaybackMappingTest, BalanceSplitsSongAndInstrumentLevels)
{
    const BalanceCase cases[] = {
        { 0.5, 1.0, 1.0 },
        { 0.0, 0.0, 1.0 },
        { 1.0, 1.0, 0.0 },
        { 0.25, 0.5, 1.0 },
        { 0.75, 1.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        FaderProcessor file, note, metronome, chords, liveInput;
        PlaybackTargets targets;
        targets.fileFader = &file;
        targets.noteFader = &note;
        targets.metronomeFader = &metronome;
        targets.chordGroupFader = &chords;
        targets.liveInputFader = &liveInput;

        PlaybackSettings settings;
        settings.balance = c.balance;
        PlaybackMapping::applyLevels (settings, targets);

        EXPECT_FLOAT_EQ (file.getGainParameter().get(), static_cast<float> (c.fileGain));
        for (auto* fader : { &note, &metronome, &chords, &liveInput })
            EXPECT_FLOAT_EQ (fader->getGainParameter().get(), static_cast<float> (c.instrumentGain));
    }
}

TEST (PlaybackMappingTest, EachInstrumentGainScalesItsOwnFader)
{
    FaderProcessor note, metronome, chords, liveInput;
    PlaybackTargets targets;
    targets.noteFader = &note;
    targets.metronomeFader = &metronome;
    targets.chordGroupFader = &chords;
    targets.liveInputFader = &liveInput;

    PlaybackSettings settings;
    // At 0.75 the instrument side is 2 * (1 - 0.75) = 0.5, which halves the gains below. The four
    // gains differ, so that a value sent to the wrong fader shows up.
    settings.balance = 0.75;
    settings.synthGain = 0.8;
    settings.metronomeGain = 0.6;
    settings.chordGain = 0.4;
    settings.liveInputGain = 0.2;
    PlaybackMapping::applyLevels (settings, targets);

    EXPECT_FLOAT_EQ (note.getGainParameter().get(), 0.4f);
    EXPECT_FLOAT_EQ (metronome.getGainParameter().get(), 0.3f);
    EXPECT_FLOAT_EQ (chords.getGainParameter().get(), 0.2f);
    EXPECT_FLOAT_EQ (liveInput.getGainParameter().get(), 0.1f);
}

// A spectrum whose energy lies only in its lowest bins: a band high above them holds none, so its
// normalisation factor is the largest one.
NormalizationSpectrum makeLowSpectrum()
{
    // A transform of 1024 samples has 1024 / 2 + 1 = 513 bins, about 43 Hz apart at 44100 Hz, so
    // the two filled bins lie near 43 and 86 Hz.
    std::vector<float> magnitudes (513, 0.0f);
    magnitudes[1] = 1.0f;
    magnitudes[2] = 1.0f;
    return NormalizationSpectrum (MusicTheory::Frequency (44100.0), 1024, magnitudes);
}

TEST (PlaybackMappingTest, FileLevelHasTheNormalisationFactorOnlyWithTheFocusOn)
{
    const auto spectrum = makeLowSpectrum();
    PlaybackSettings settings;
    settings.balance = 0.25;
    settings.fileGain = 0.8;
    settings.spectrum = &spectrum;
    settings.focusLowHz = 5000.0;
    settings.focusHighHz = 10000.0;

    const auto factor = spectrum.getNormalizationFactor (MusicTheory::Frequency (5000.0), MusicTheory::Frequency (10000.0));
    // Without a factor clearly above 1, the checks below could not tell a level with the factor
    // from one without it.
    ASSERT_GT (factor, 1.5f);

    // Balance 0.25 gives the song 0.5, and times fileGain 0.8 that makes 0.4. The focus still has
    // its default here, which has to be off.
    EXPECT_DOUBLE_EQ (PlaybackMapping::getFileGain (settings), 0.4);

    settings.focusEnabled = true;
    EXPECT_NEAR (PlaybackMapping::getFileGain (settings), 0.4 * factor, 1.0e-6);

    // The inversion leaves the level alone.
    settings.focusInverted = true;
    EXPECT_NEAR (PlaybackMapping::getFileGain (settings), 0.4 * factor, 1.0e-6);

    // No spectrum: factor 1.
    settings.spectrum = nullptr;
    EXPECT_DOUBLE_EQ (PlaybackMapping::getFileGain (settings), 0.4);
}

// A tempo of zero or below on either side gives the neutral factor 1, so there is no division by
// zero. Playing a 120 bpm song at 60 gives 120 / 60 = 2.
TEST (PlaybackMappingTest, StretchFactorIsSongTempoOverChosenTempo)
{
    struct Case
    {
        double songBpm, chosenBpm, expected;
    };

    const Case cases[] = {
        { 120.0, 60.0, 2.0 },
        { 120.0, 120.0, 1.0 },
        { 90.0, 120.0, 0.75 },
        { 0.0, 120.0, 1.0 },
        { 120.0, 0.0, 1.0 },
        { -10.0, 120.0, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (PlaybackMapping::getStretchFactor (c.songBpm, c.chosenBpm), c.expected) << c.songBpm << " / " << c.chosenBpm;
}

// The factor is 2^(semitones / 12) times userTuning / songTuning, where octaveUp adds 12
// semitones: transpose 2 with the octave makes 14. A tuning of zero drops the tuning ratio but not
// the transposition, as the last row shows with 2.0.
TEST (PlaybackMappingTest, PitchFactorMovesTheSongToTheUsersTuningAndTransposes)
{
    struct Case
    {
        int transpose;
        bool octaveUp;
        double userTuning, songTuning, expected;
    };

    const auto toReference = 440.0 / 446.0;
    const Case cases[] = {
        { 0, false, 440.0, 440.0, 1.0 },
        { 0, false, 440.0, 446.0, toReference },
        { 2, true, 440.0, 446.0, std::pow (2.0, 14.0 / 12.0) * toReference },
        { -6, false, 440.0, 440.0, std::pow (2.0, -0.5) },
        { 0, false, 440.0, 0.0, 1.0 },
        { 0, false, 0.0, 446.0, 1.0 },
        { 12, false, 440.0, 0.0, 2.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (PlaybackMapping::getPitchFactor (c.transpose, c.octaveUp, c.userTuning, c.songTuning), c.expected, 1.0e-5)
            << c.transpose << (c.octaveUp ? " octave " : " ") << c.userTuning << " / " << c.songTuning;

    EXPECT_NEAR (PlaybackMapping::getPitchFactor (0, false, 440.0, 446.0), 0.9865, 1.0e-4);
}

// Equal limits count as no selection and widen to 0 up to half the sample rate, 44100 / 2 = 22050.
// With a sample rate of 0 the upper limit is 0 as well. The limits 200 and 800 pass through
// unchanged.
TEST (PlaybackMappingTest, EmptyFocusBandSelectsEverythingUpToHalfTheSampleRate)
{
    const auto empty = PlaybackMapping::getFocusFrequencyRange (300.0, 300.0, 44100.0);
    EXPECT_DOUBLE_EQ (empty.low, 0.0);
    EXPECT_DOUBLE_EQ (empty.high, 22050.0);

    const auto noRate = PlaybackMapping::getFocusFrequencyRange (300.0, 300.0, 0.0);
    EXPECT_DOUBLE_EQ (noRate.low, 0.0);
    EXPECT_DOUBLE_EQ (noRate.high, 0.0);

    const auto band = PlaybackMapping::getFocusFrequencyRange (200.0, 800.0, 44100.0);
    EXPECT_DOUBLE_EQ (band.low, 200.0);
    EXPECT_DOUBLE_EQ (band.high, 800.0);

    FocusProcessor focus;
    PlaybackTargets targets;
    targets.focus = &focus;
    PlaybackSettings settings;
    settings.focusLowHz = settings.focusHighHz = 1000.0;
    settings.sampleRate = 16000.0; // half of it lies inside the parameter's range
    settings.azimuthLeft = -0.5;
    settings.azimuthRight = 0.25;
    PlaybackMapping::applyFocusRanges (settings, targets);
    // The values tell the numbered parameters apart: the fourth takes the low limit, the third the
    // high limit 16000 / 2, the first the left azimuth and the second the right.
    EXPECT_FLOAT_EQ (focus.getFourthSeparationParameter().get(), 0.0f);
    EXPECT_FLOAT_EQ (focus.getThirdSeparationParameter().get(), 8000.0f);
    EXPECT_FLOAT_EQ (focus.getFirstSeparationParameter().get(), -0.5f);
    EXPECT_FLOAT_EQ (focus.getSecondSeparationParameter().get(), 0.25f);
}

TEST (PlaybackMappingTest, FocusStateBypassesTheNodeAndSetsTheInversion)
{
    struct Case
    {
        bool enabled, inverted;
    };

    for (const auto c : { Case { false, false }, Case { true, false }, Case { true, true } })
    {
        FocusProcessor focus;
        // Starts as the opposite of the expected state, so the test fails if the callback is not
        // called.
        bool nodeEnabled = ! c.enabled;
        PlaybackTargets targets;
        targets.focus = &focus;
        targets.setFocusEnabled = [&] (bool on) { nodeEnabled = on; };

        PlaybackSettings settings;
        settings.focusEnabled = c.enabled;
        settings.focusInverted = c.inverted;
        PlaybackMapping::applyFocusState (settings, targets);

        EXPECT_EQ (nodeEnabled, c.enabled);
        EXPECT_EQ (focus.getFifthSeparationParameter().get(), c.inverted);
    }
}

TEST (PlaybackMappingTest, EnableSwitchesMuteTheirChains)
{
    FaderProcessor file, note, liveInput;
    // Both flags start opposite to what is expected, so a missing call fails. The plug-in callback
    // takes the bypass state, so pluginEnable false has to arrive as true, just as a disabled
    // fader chain has to show mute as true.
    bool chordsEnabled = true;
    bool pluginBypassed = false;
    PlaybackTargets targets;
    targets.fileFader = &file;
    targets.noteFader = &note;
    targets.liveInputFader = &liveInput;
    targets.setChordsEnabled = [&] (bool on) { chordsEnabled = on; };
    targets.setLiveInputPluginBypassed = [&] (bool bypassed) { pluginBypassed = bypassed; };

    PlaybackSettings settings;
    settings.fileEnable = false;
    settings.synthEnable = true;
    settings.liveInputEnable = false;
    settings.chordEnable = false;
    settings.pluginEnable = false;
    PlaybackMapping::applyAll (settings, targets);

    EXPECT_TRUE (file.getMuteParameter().get());
    EXPECT_FALSE (note.getMuteParameter().get());
    EXPECT_TRUE (liveInput.getMuteParameter().get());
    EXPECT_FALSE (chordsEnabled);
    EXPECT_TRUE (pluginBypassed);
}
} // namespace
} // namespace velmora::Lirado
