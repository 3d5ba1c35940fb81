// The main view's playback commands: play and stop, the metronome, tempo steps, transposition, the
// octave shift, the four fixed speeds and the live-input and chord switches.
#include "features/mainview/FeatureImpl.h"

#include "controllers/EngineStateController.h"

#include <cfenv>
#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
using namespace CommandUtils;
using ViewState = Model::ViewState;

template <typename Property>
void toggle (Property& property)
{
    property = ! property.get();
}

/** Rounds to the nearest integer, halves to even. */
double roundHalfEven (double value)
{
    // std::nearbyint() follows the current rounding mode, so the mode is set for this call and
    // then put back for other floating-point code. 60.5 becomes 60 and 61.5 becomes 62, where
    // std::round() would give 61 and 62.
    const auto previousMode = std::fegetround();
    std::fesetround (FE_TONEAREST);
    const auto rounded = std::nearbyint (value);
    std::fesetround (previousMode);
    return rounded;
}
} // namespace

// Steps up one semitone within -6 to 5 and wraps at the top: 0 gives 19 % 12 - 6 = 1, and 5 gives
// 24 % 12 - 6 = -6. The 19 is the step of 1, the shift of 6 and a spare octave of 12, which keeps
// the left side of % from going negative for inputs down to -19.
int transposedUp (int semitones)
{
    return ((semitones + 19) % 12) - 6;
}

// The same wrap downwards, with 17 = 12 + 6 - 1: 0 gives 17 % 12 - 6 = -1, and -6 gives 11 % 12 -
// 6 = 5.
int transposedDown (int semitones)
{
    return ((semitones + 17) % 12) - 6;
}

bool isSpeedTicked (double engineTempoBpm, double analysedTempoBpm, double factor)
{
    // Written as a negation so that NaN fails as well. A tempo of 0, which plays at the song's own
    // speed, therefore ticks no speed, not even the original one.
    if (! (engineTempoBpm > 1.0))
        return false;

    // Both sides are rounded, so small fractions don't untick a speed: for 121 bpm analysed, half
    // speed is 60.5 and rounds to 60, and engine tempos of 60.5 and 60.2 both tick it.
    return roundHalfEven (engineTempoBpm) == roundHalfEven (analysedTempoBpm * factor);
}

// For example, 0 bpm with 120 analysed and a step of 5 gives 125, while 100 with a step of -5
// gives 95, whatever was analysed.
std::optional<double> steppedTempo (double engineTempoBpm, double analysedTempoBpm, double stepBpm)
{
    // 0 bpm plays at the song's own speed: a step starts from the analysed tempo, and without one
    // there is nothing to step from.
    const auto from = engineTempoBpm != 0.0 ? engineTempoBpm : analysedTempoBpm;

    if (from == 0.0)
        return std::nullopt;

    return from + stepBpm;
}

std::vector<CommandBehaviour> makePlaybackCommands (Feature::Impl& impl)
{
    auto& app = impl.application;
    const auto songReady = [&impl] { return impl.isSongReady(); };
    const auto isPlaying = [&impl] { return impl.engineState().isPlaying(); };

    const auto togglePlayback = [&app] (bool alternate)
    {
        return [&app, alternate]
        {
            if (auto* controller = app.getController<EngineStateController>())
                controller->togglePlayback (alternate);
        };
    };

    const auto stepTempo = [&impl] (double stepBpm)
    {
        return [&impl, stepBpm]
        {
            auto& engine = impl.engineState();

            // Nothing is written when there is no tempo to step from, so the engine keeps its 0.
            if (const auto tempo = steppedTempo (engine.tempo.get().getBpm(), impl.file().analysis.tempo.get().getBpm(), stepBpm))
                engine.tempo = Model::Tempo (*tempo);
        };
    };

    // The factor applies to the analysed tempo, not to the current one, so repeating the command
    // does not compound it: half speed of 120 bpm stays 60.
    const auto speed = [&impl, songReady] (int id, double factor)
    {
        return CommandBehaviour { id,
                                  [&impl, factor]
                                  {
                                      impl.engineState().tempo = Model::Tempo (impl.file().analysis.tempo.get().getBpm() * factor);
                                  },
                                  [&impl, factor]
                                  {
                                      return isSpeedTicked (impl.engineState().tempo.get().getBpm(),
                                                            impl.file().analysis.tempo.get().getBpm(), factor);
                                  },
                                  songReady };
    };

    return {
        { playPause, togglePlayback (false), isPlaying,
          [&impl]
          {
              if (impl.isSongReady())
                  return true;

              // In the library view play is also enabled without a ready song, provided the
              // selected item has at least one original URL.
              auto& view = impl.viewState();
              return view.mainWindowContent.get() == ViewState::MainWindowContent::libraryView
                     && ! view.getSelectedLibraryItem().originalURLs.isEmpty();
          } },
        { playAlternate, togglePlayback (true), isPlaying,
          [&impl] { return impl.isSongReady() && ! impl.file().editState.isInCorrectionMode.get(); } },
        { toggleMetronome, [&impl] { toggle (impl.engineState().isMetronomeEnabled); },
          [&impl] { return impl.engineState().isMetronomeEnabled.get(); }, songReady },
        { increaseTempo1Bpm, stepTempo (1.0), {}, {} },
        { increaseTempo5Bpm, stepTempo (5.0), {}, {} },
        { decreaseTempo1Bpm, stepTempo (-1.0), {}, {} },
        { decreaseTempo5Bpm, stepTempo (-5.0), {}, {} },
        { transposeUp, [&impl] { impl.engineState().transpose = transposedUp (impl.engineState().transpose.get()); }, {}, {} },
        { transposeDown, [&impl] { impl.engineState().transpose = transposedDown (impl.engineState().transpose.get()); }, {}, {} },
        { transposeReset, [&impl] { impl.engineState().transpose = 0; }, {}, {} },
        { toggleOneOctaveUp, [&impl] { toggle (impl.engineState().octaveUp); }, [&impl] { return impl.engineState().octaveUp.get(); },
          songReady },
        speed (setQuarterSpeed, 0.25),
        speed (setHalfSpeed, 0.5),
        speed (setThreeQuarterSpeed, 0.75),
        speed (setOriginalSpeed, 1.0),
        { toggleLiveInputEnablement, [&app] { toggle (app.getModel().getMixer().liveInputEnable); },
          [&app] { return app.getModel().getMixer().liveInputEnable.get(); }, {} },
        { toggleChordsEnablement, [&app] { toggle (app.getModel().getMixer().chordEnable); },
          [&app] { return app.getModel().getMixer().chordEnable.get(); }, {} },
    };
}
} // namespace velmora::Lirado::Features::MainView
