/*
 * Turns changes of the zoom bounds, the looping switch and the chord switches into matching loop
 * bounds and start position, and carries out play and stop. Property changes arrive in
 * modelPropertyChanged, which sends the new start through setStartPosition, where it may be
 * snapped and the play position moved. A stop is handled in two parts: the listener callback ends
 * scrubbing at once, and a posted call then decides where the play position rests.
 * alternatePlayActive and loopingBeforeAlternatePlay carry an alternate start from togglePlayback
 * to that posted call.
 */
#include "controllers/EngineStateController.h"

#include "controllers/ControllerEngine.h"
#include "controllers/EngineStatePeers.h"
#include "model/UndoRecording.h"

namespace velmora::Lirado
{
namespace
{
using TimeRange = juce::Range<juce::RelativeTime>;

// A selection from 2 s to 2 s counts as empty, just like a missing one.
bool isNonEmpty (const velmora::Optional<TimeRange>& selection)
{
    return selection.hasValue() && selection.getValue().getStart() != selection.getValue().getEnd();
}
} // namespace

EngineStateController::EngineStateController (ControllerHost& host)
    : ControllerBase (host)
{
    auto& file = model.getFile();
    // Agrees with the model until togglePlayback stores a new value at a start.
    loopingBeforeAlternatePlay = file.engineState.isLooping.get();

    listenTo (file.viewState.zoomBounds);
    listenTo (file.engineState.isLooping);
    listenTo (file.viewState.areChordsVisible);
    listenTo (model.getMixer().chordEnable);

    // Registers this object itself, so the destructor has to take both registrations back; it does
    // so in reverse order.
    file.engineState.addListener (this);
    file.addListener (this);
}

EngineStateController::~EngineStateController()
{
    model.getFile().removeListener (this);
    model.getFile().engineState.removeListener (this);
}

juce::RelativeTime EngineStateController::snapToBeat (juce::RelativeTime time) const
{
    const auto& grid = model.getFile().grids.getGrid (Model::Grid::Resolution::eighth, Model::Grid::TupletMode::straight, 0, 1);
    const auto nearest = grid.getNearestPoint (time);

    // A nearest point that carries no beat leaves the time as it was given.
    if (auto* beat = nearest.beat.get())
        return beat->timestamp.get();

    return time;
}

void EngineStateController::setStartPosition (juce::RelativeTime time, bool snap)
{
    auto& engineState = model.getFile().engineState;

    // Zero is exempt so that the song's very start stays reachable: with the nearest beat at 0.4
    // s, it would otherwise become 0.4 s.
    if (snap && time != juce::RelativeTime())
        time = snapToBeat (time);

    // Compared after snapping and before the write. With the start at 2.0 s, a request for 2.1 s
    // that snaps back to 2.0 s is no change and does not restart running playback.
    const bool changed = time != engineState.startPosition.get();
    engineState.startPosition = time;

    if (! engineState.isLooping.get())
        return;

    if (engineState.isPlaying())
    {
        if (changed && model.getSettings().restartPlaybackOnLoopStartChange.get())
        {
            // Posted: the engine moves once the change that caused this has been told to everyone.
            // A controller that is gone by then (shutdown) moves nothing.
            juce::MessageManager::callAsync ([self = juce::WeakReference<EngineStateController> (this), time]
                                             {
                                                 if (auto* controller = self.get())
                                                     controller->app.getControllerEngine().setPosition (time);
                                             });
        }

        return;
    }

    engineState.setPlayPosition (time);
}

void EngineStateController::setPlayRange (juce::Range<juce::RelativeTime> range, bool snapStart)
{
    // The range is stored as given and only the start position snaps: 1.1 s to 3.0 s stays the
    // range while the start may become 1.0 s.
    model.getFile().engineState.loopBounds = range;
    setStartPosition (range.getStart(), snapStart);
}

void EngineStateController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();
    auto& viewState = file.viewState;
    auto& engineState = file.engineState;
    auto& mixer = model.getMixer();

    if (property == viewState.zoomBounds)
    {
        const auto loop = viewState.zoomBounds.get();
        engineState.loopBounds = loop;
        setStartPosition (loop.getStart(), true);
    }
    else if (property == engineState.isLooping)
    {
        const auto selection = viewState.selectedLoopBounds.get();

        if (engineState.isLooping.get())
        {
            // A zero-length selection only marks where playback stopped: looping plays the loop
            // then, never an empty range.
            setPlayRange (isNonEmpty (selection) ? selection.getValue() : viewState.zoomBounds.get(), true);
        }
        else
        {
            // Here even a zero-length selection counts. With 4 s to 8 s selected, the range widens
            // to the whole song while the start stays at the beat nearest to 4 s.
            const auto keep = selection.hasValue() ? selection.getValue().getStart() : engineState.startPosition.get();
            engineState.loopBounds = TimeRange (juce::RelativeTime(), file.length.get());
            setStartPosition (keep, true);
        }
    }
    else if (property == viewState.areChordsVisible)
    {
        // Hiding the lane silences the chords, but showing it does not switch them on. In the
        // other branch, chord playback shows the lane but never hides it, so the two cannot keep
        // triggering each other.
        if (! viewState.areChordsVisible.get())
            mixer.chordEnable = false;
    }
    else if (property == mixer.chordEnable)
    {
        if (mixer.chordEnable.get())
            viewState.areChordsVisible = true;
    }
}

void EngineStateController::fileOpened()
{
    if (! model.getFile().viewState.areChordsVisible.get())
        model.getMixer().chordEnable = false;
}

void EngineStateController::playbackStateChanged (bool)
{
    auto& engineState = model.getFile().engineState;

    if (engineState.isPlaying())
        return;

    engineState.setScrubbing (false);

    // Posted: the stop is handled once everyone has been told about it. A controller that is gone
    // by then (deleted at shutdown, after closing the song stopped playback) does nothing.
    juce::MessageManager::callAsync ([self = juce::WeakReference<EngineStateController> (this)]
                                     {
                                         if (auto* controller = self.get())
                                             controller->handlePlaybackStopped();
                                     });
}

void EngineStateController::handlePlaybackStopped()
{
    // What a stop puts back is transport, no edit: it would otherwise join the last step.
    const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
    auto& file = model.getFile();
    auto& engineState = file.engineState;
    // A zero-length selection is the mark of an earlier stop. Counting it as a selection would
    // send the next stop back to the start position.
    const bool selectionPresent = isNonEmpty (file.viewState.selectedLoopBounds.get());

    if (! model.getSettings().continuePlaybackFromLastStopPosition.get() || selectionPresent)
    {
        engineState.setPlayPosition (engineState.startPosition.get());

        if (alternatePlayActive)
        {
            engineState.isLooping = loopingBeforeAlternatePlay;
            alternatePlayActive = false;
        }

        return;
    }

    const auto stopPosition = engineState.getPlayPosition();

    if (auto* marker = app.getController<PlaybackStopMarker>())
        marker->markStopPosition (stopPosition);

    // Unsnapped, so that playback resumes exactly where it stopped, at 12.37 s and not at a beat
    // at 12.5 s. This also sets the start when no marker controller is found.
    setStartPosition (stopPosition, false);
}

void EngineStateController::togglePlayback (bool alternate)
{
    if (auto* chordEdit = app.getController<ChordEditState>(); chordEdit != nullptr && chordEdit->isEditing())
    {
        // A copied juce::Value shares its source with the original, so assigning to this local
        // flips the editor's own switch.
        auto prelisten = chordEdit->getPrelistenValue();
        prelisten = ! static_cast<bool> (prelisten.getValue());
        return;
    }

    auto& file = model.getFile();
    auto& engineState = file.engineState;

    if (engineState.isPlaying())
    {
        engineState.setPlaying (false);
        return;
    }

    if (file.viewState.mainWindowContent.get() == Model::ViewState::MainWindowContent::libraryView)
    {
        engineState.setPlaying (true);
        return;
    }

    // Starting playback is no edit: it stays out of the undo history.
    const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
    // Remembered before the inversion below, which in turn comes before setPlaying, so that
    // playback starts with the switch already inverted.
    loopingBeforeAlternatePlay = engineState.isLooping.get();
    alternatePlayActive = alternate;

    if (alternate)
        engineState.isLooping = ! engineState.isLooping.get();

    engineState.setPlaying (true);
}
} // namespace velmora::Lirado
