#pragma once

#include "engine/FaderProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/FocusProcessor.h"

#include <functional>

namespace velmora::Lirado
{
class NormalizationSpectrum;

namespace Model
{
    class Model;
}

/** The model values that playback parameters are computed from, read by the caller with overrides
    honoured. Plain value. */
struct PlaybackSettings
{
    // Mixer.
    double balance = 0.5;
    double fileGain = 1.0, liveInputGain = 1.0, metronomeGain = 1.0, synthGain = 1.0, chordGain = 1.0;
    bool fileEnable = true, liveInputEnable = true, pluginEnable = true, synthEnable = true, chordEnable = true;

    // Tempo: the song's (analysis) and the chosen one (engine state), in beats per minute.
    double songBpm = 0.0;
    double chosenBpm = 0.0;

    // Pitch: the engine state's transposition and octave switch, the settings' and the song's tuning.
    int transpose = 0;
    bool octaveUp = false;
    double userTuningHz = 440.0;
    double songTuningHz = 440.0;

    // Focus and what its level and range depend on.
    bool focusEnabled = false;
    bool focusInverted = false;
    double focusLowHz = 0.0, focusHighHz = 0.0;
    double azimuthLeft = -1.0, azimuthRight = 1.0;
    double sampleRate = 0.0;
    /** The analysis' normalisation spectrum; null when there is none. */
    const NormalizationSpectrum* spectrum = nullptr;
};

/** Where mapped values go. Null pointers and empty functions are skipped, so a caller hands in only
    the nodes it has. */
struct PlaybackTargets
{
    FaderProcessor* fileFader = nullptr;
    FaderProcessor* noteFader = nullptr;
    FaderProcessor* metronomeFader = nullptr;
    /** Carries the chord sequence and the chord preview. */
    FaderProcessor* chordGroupFader = nullptr;
    FaderProcessor* liveInputFader = nullptr;
    FilePlayerProcessor* filePlayer = nullptr;
    FocusProcessor* focus = nullptr;
    /** Unmutes (true) or mutes the chord sequence, not the chord preview. */
    std::function<void (bool)> setChordsEnabled;
    /** Takes the focus node out of bypass (true) or bypasses it. */
    std::function<void (bool)> setFocusEnabled;
    std::function<void (bool)> setLiveInputPluginBypassed;
};

/** Turns the model's musical and mixing settings into processor parameter values. Each apply
    function assigns through the typed parameters, which notify only on a changed value.
    [message thread] */
namespace PlaybackMapping
{
    /** (1 − balance) × 2 limited to 0 … 1: the factor of metronome, notes, chords and live input. */
    double getInstrumentFactor (double balance) noexcept;

    /** balance × 2 limited to 0 … 1: the factor of the song. */
    double getSongFactor (double balance) noexcept;

    /** The song's level: song factor × file gain × the focus range's normalisation factor when the
        focus is on (1 without a spectrum). */
    double getFileGain (const PlaybackSettings& settings) noexcept;

    /** song bpm / chosen bpm when both are above 0, else 1. */
    double getStretchFactor (double songBpm, double chosenBpm) noexcept;

    /** 2 ^ ((semitones + tuning offset) / 12), the offset moving the song's tuning to the user's
        reference; no offset unless both tunings are above 0 Hz. */
    float getPitchFactor (int transpose, bool octaveUp, double userTuningHz, double songTuningHz) noexcept;

    /** A frequency band as given, not reordered. */
    struct FrequencyBand
    {
        double low = 0.0;
        double high = 0.0;
    };

    /** The focus band; an empty band (low equals high) selects 0 Hz up to half the sample rate
        (0 when the rate is not above 0). */
    FrequencyBand getFocusFrequencyRange (double lowHz, double highHz, double sampleRate) noexcept;

    /** Instrument gains, then the file level. */
    void applyLevels (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyFileLevel (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyMutes (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyStretchFactor (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyPitchFactor (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyFocusState (const PlaybackSettings& settings, const PlaybackTargets& targets);
    void applyFocusRanges (const PlaybackSettings& settings, const PlaybackTargets& targets);

    /** The current values of `model` (overrides honoured). The spectrum points into the model's
        analysis and lives as long as it. */
    PlaybackSettings readSettings (Model::Model& model);

    /** Everything, as when a song is opened. */
    void applyAll (const PlaybackSettings& settings, const PlaybackTargets& targets);
} // namespace PlaybackMapping
} // namespace velmora::Lirado
