#pragma once

#include "controllers/ControllerBase.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
/** Keeps what the playback engine reads consistent with what the user sees and does: the play range
    (the engine state's `loopBounds`) follows the loop (the view state's `zoomBounds`), the selection
    (`selectedLoopBounds`) and the looping switch; the start position snaps to beats; play and stop,
    with the alternate start that plays once with looping inverted; the chord lane's visibility and
    chord playback switch together. [message thread] */
class EngineStateController : public ControllerBase,
                              private velmora::ModelPropertyListener,
                              private Model::EngineState::Listener,
                              private Model::File::Listener
{
public:
    /** Subscribes to the loop, the looping switch, the chord lane's visibility and chord playback, and
        joins the engine state's and the file's listeners. */
    explicit EngineStateController (ControllerHost& host);
    ~EngineStateController() override;

    /** The play/stop command (`alternate` false) and the alternate play command (true). While a chord
        is being edited it only toggles the chord editor's pre-listen switch; in the song library it
        only starts or stops playback. Otherwise it stops running playback, or starts it, in the
        alternate mode with looping inverted until playback stops. Starting begins an undo step. */
    void togglePlayback (bool alternate);

    /** Makes `range` the play range and its start the start position (snapped to the nearest beat
        when `snapStart` is set). Joins the caller's undo step. */
    void setPlayRange (juce::Range<juce::RelativeTime> range, bool snapStart);

    /** Sets the start position, snapped to the nearest beat of the eighth-note grid when `snap` is set
        and `time` is not 0. While looping, a stopped playback moves there, and running playback
        restarts there when the start changed and the settings ask for it. Joins the caller's undo
        step. */
    void setStartPosition (juce::RelativeTime time, bool snap);

    /** True while the current playback was started in the alternate mode. */
    bool isAlternatePlayActive() const noexcept { return alternatePlayActive; }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void playbackStateChanged (bool isPlaying) override;
    void fileOpened() override;

    /** Runs from the message queue after playback stopped. */
    void handlePlaybackStopped();

    /** `time` moved to the beat nearest to it when that grid point is a beat. */
    juce::RelativeTime snapToBeat (juce::RelativeTime time) const;

    bool alternatePlayActive = false;
    bool loopingBeforeAlternatePlay = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EngineStateController)
};
} // namespace velmora::Lirado
