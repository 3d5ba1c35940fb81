/*
 * Turns a snapshot of the model into processor parameters in two stages. readSettings copies the
 * model's values into a PlaybackSettings, and the apply functions compute gains, ratios and ranges
 * from it and write them to the targets. The functions share no state, so results depend on the
 * settings passed in alone, and a target that is missing is skipped. The song's level also depends
 * on the focus, so a change of focus state or range needs applyFileLevel besides the focus
 * functions.
 */
#include "engine/PlaybackMapping.h"

#include "model/Model.h"
#include "model/NormalizationSpectrum.h"

#include <cmath>

namespace velmora::Lirado::PlaybackMapping
{
namespace
{
    // NaN comes out as 1: it fails the first comparison, and std::min then keeps its first
    // argument.
    double limitToUnit (double value) noexcept
    {
        return value < 0.0 ? 0.0 : std::min (1.0, value);
    }

    void setGain (FaderProcessor* fader, double gain)
    {
        if (fader != nullptr)
            fader->getGainParameter() = static_cast<float> (gain);
    }

    void setMute (FaderProcessor* fader, bool muted)
    {
        if (fader != nullptr)
            fader->getMuteParameter() = muted;
    }
} // namespace

double getInstrumentFactor (double balance) noexcept
{
    return limitToUnit ((1.0 - balance) * 2.0);
}

double getSongFactor (double balance) noexcept
{
    return limitToUnit (balance * 2.0);
}

double getFileGain (const PlaybackSettings& settings) noexcept
{
    double focusFactor = 1.0;

    // The range is passed on as set, without the widening of an empty band that
    // getFocusFrequencyRange does.
    if (settings.focusEnabled && settings.spectrum != nullptr)
        focusFactor = settings.spectrum->getNormalizationFactor (MusicTheory::Frequency (settings.focusLowHz),
                                                                 MusicTheory::Frequency (settings.focusHighHz));

    // Balance 0.25, file gain 0.8 and a focus factor of 1.5 give 0.5 x 0.8 x 1.5 = 0.6. The
    // product itself is not limited to 1.
    return getSongFactor (settings.balance) * settings.fileGain * focusFactor;
}

double getStretchFactor (double songBpm, double chosenBpm) noexcept
{
    // A song of 120 bpm played at 60 gives 2, twice the duration. The test also keeps an unset
    // tempo of 0 from causing a division by zero.
    if (songBpm > 0.0 && chosenBpm > 0.0)
        return songBpm / chosenBpm;

    return 1.0;
}

float getPitchFactor (int transpose, bool octaveUp, double userTuningHz, double songTuningHz) noexcept
{
    float tuningOffset = 0.0f;

    // Tuning difference in fractional semitones: a user tuning of 440 Hz against a song at 432 Hz
    // gives about 0.318, which alone makes a pitch factor of 440 / 432, about 1.0185.
    if (userTuningHz > 0.0 && songTuningHz > 0.0)
        tuningOffset = static_cast<float> (12.0 * std::log2 (userTuningHz / songTuningHz));

    // The octave adds to the transposition: -5 with octaveUp is +7 semitones, a factor of about
    // 1.498.
    const auto semitones = static_cast<float> (transpose + (octaveUp ? 12 : 0));
    return std::pow (2.0f, (semitones + tuningOffset) / 12.0f);
}

FrequencyBand getFocusFrequencyRange (double lowHz, double highHz, double sampleRate) noexcept
{
    // The comparison is exact, so a band that is merely very narrow is kept. At 44100 Hz an empty
    // band becomes 0 to 22050 Hz.
    if (lowHz == highHz)
        return { 0.0, sampleRate > 0.0 ? sampleRate / 2.0 : 0.0 };

    return { lowHz, highHz };
}

void applyLevels (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    // One factor scales all four instrument levels, so balance shifts them together and keeps
    // their proportions.
    const auto factor = getInstrumentFactor (settings.balance);
    setGain (targets.metronomeFader, factor * settings.metronomeGain);
    setGain (targets.noteFader, factor * settings.synthGain);
    setGain (targets.chordGroupFader, factor * settings.chordGain);
    setGain (targets.liveInputFader, factor * settings.liveInputGain);
    applyFileLevel (settings, targets);
}

void applyFileLevel (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    setGain (targets.fileFader, getFileGain (settings));
}

void applyMutes (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    // The settings say enabled while the faders say muted, hence the negations.
    setMute (targets.fileFader, ! settings.fileEnable);
    setMute (targets.noteFader, ! settings.synthEnable);
    setMute (targets.liveInputFader, ! settings.liveInputEnable);

    // Chords are switched through the function because a mute on chordGroupFader would silence the
    // chord preview too.
    if (targets.setChordsEnabled)
        targets.setChordsEnabled (settings.chordEnable);

    if (targets.setLiveInputPluginBypassed)
        targets.setLiveInputPluginBypassed (! settings.pluginEnable);
}

void applyStretchFactor (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    if (targets.filePlayer != nullptr)
        targets.filePlayer->getStretchFactorParameter() = static_cast<float> (getStretchFactor (settings.songBpm, settings.chosenBpm));
}

void applyPitchFactor (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    if (targets.filePlayer != nullptr)
        targets.filePlayer->getPitchFactorParameter() = getPitchFactor (settings.transpose, settings.octaveUp,
                                                                        settings.userTuningHz, settings.songTuningHz);
}

void applyFocusState (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    if (targets.setFocusEnabled)
        targets.setFocusEnabled (settings.focusEnabled);

    // Both flags are needed: settings with focusInverted set but the focus off still write false,
    // so no inversion is left over from an earlier state.
    if (targets.focus != nullptr)
        targets.focus->getFifthSeparationParameter() = settings.focusEnabled && settings.focusInverted;
}

void applyFocusRanges (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    if (targets.focus == nullptr)
        return;

    const auto band = getFocusFrequencyRange (settings.focusLowHz, settings.focusHighHz, settings.sampleRate);
    // The parameter numbers do not follow the order of the values: low goes to the fourth, high to
    // the third, and the azimuth limits to the first and second. The ranges are written even while
    // the focus is off.
    targets.focus->getFourthSeparationParameter() = static_cast<float> (band.low);
    targets.focus->getThirdSeparationParameter() = static_cast<float> (band.high);
    targets.focus->getFirstSeparationParameter() = static_cast<float> (settings.azimuthLeft);
    targets.focus->getSecondSeparationParameter() = static_cast<float> (settings.azimuthRight);
}

PlaybackSettings readSettings (Model::Model& model)
{
    PlaybackSettings settings;
    auto& mixer = model.getMixer();
    auto& file = model.getFile();
    auto& engineState = file.engineState;
    auto& focus = engineState.focus;

    settings.balance = mixer.balance.get();
    settings.fileGain = mixer.fileGain.get();
    settings.liveInputGain = mixer.liveInputGain.get();
    settings.metronomeGain = mixer.metronomeGain.get();
    settings.synthGain = mixer.synthGain.get();
    settings.chordGain = mixer.chordGain.get();
    settings.fileEnable = mixer.fileEnable.get();
    settings.liveInputEnable = mixer.liveInputEnable.get();
    settings.pluginEnable = mixer.pluginEnable.get();
    settings.synthEnable = mixer.synthEnable.get();
    settings.chordEnable = mixer.chordEnable.get();

    settings.songBpm = file.analysis.tempo.get().getBpm();
    settings.chosenBpm = engineState.tempo.get().getBpm();
    settings.transpose = engineState.transpose.get();
    settings.octaveUp = engineState.octaveUp.get();
    settings.userTuningHz = model.getSettings().tuningFrequency.get().getHz();
    settings.songTuningHz = file.analysis.tuningFrequency.get().getHz();

    // Read once, so that both flags come from the same state. Every state other than disabled
    // counts as enabled.
    const auto state = focus.state.get();
    settings.focusEnabled = state != Model::Focus::State::disabled;
    settings.focusInverted = state == Model::Focus::State::enabledInverted;
    const auto band = focus.frequencyRange.get();
    settings.focusLowHz = band.getStart().getHz();
    settings.focusHighHz = band.getEnd().getHz();
    const auto azimuth = focus.azimuthRange.get();
    settings.azimuthLeft = azimuth.getStart();
    settings.azimuthRight = azimuth.getEnd();
    settings.sampleRate = file.sampleRate.get().getHz();
    // The one member that is not a copy: a later getFileGain call sees the spectrum as it is then,
    // not as it was at this snapshot.
    settings.spectrum = &file.analysis.normalizationSpectrum;
    return settings;
}

void applyAll (const PlaybackSettings& settings, const PlaybackTargets& targets)
{
    // No step reads back what another wrote, and each sets parameters of its own. Mutes come
    // before levels, so a disabled source is muted before its gain changes.
    applyMutes (settings, targets);
    applyStretchFactor (settings, targets);
    applyPitchFactor (settings, targets);
    applyFocusState (settings, targets);
    applyFocusRanges (settings, targets);
    applyLevels (settings, targets);
}
} // namespace velmora::Lirado::PlaybackMapping
