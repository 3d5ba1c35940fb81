#pragma once

#include "model/Chord.h"
#include "musictheory/Chord.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Features::MainView
{
/** What the chord-lane views ask of the chord-edit controller and the audio engine, as plain calls
    that the owner of the views connects. Each member may be left empty: an empty action writes one
    line to the log and does nothing, an empty query answers "nothing is being edited".
    [message thread] */
struct ChordLaneActions
{
    /** True while the chord editor is open. */
    std::function<bool()> isEditing;
    /** The model chord that the editor shows, or null. */
    std::function<Model::Chord*()> getEditedModelChord;
    /** Opens the editor for `chord` (or switches it to that chord). */
    std::function<void (Model::Chord& chord)> editChord;
    /** Closes the editor. */
    std::function<void()> stopEditing;
    /** Opens the editor for a new chord `proposal` at `time`. */
    std::function<void (const MusicTheory::Chord& proposal, juce::RelativeTime time)> createChord;
    /** Moves the play position to `time`. */
    std::function<void (juce::RelativeTime time)> setPosition;
    /** Starts a new undo transaction before a gesture writes the model (moving or deleting a
        chord). Unset, the write joins the transaction in progress. */
    std::function<void()> beginUndoTransaction;
    /** Makes `range` the temporary loop (a drag across the scrolling chords' bar numbers). */
    std::function<void (juce::Range<juce::RelativeTime> range)> setTemporaryLoop;

    /** isEditing, or false when unset. */
    bool callIsEditing() const;
    /** getEditedModelChord, or null when unset. */
    Model::Chord* callGetEditedModelChord() const;
    /** editChord, or a log line when unset. */
    void callEditChord (Model::Chord& chord) const;
    /** stopEditing, or a log line when unset. */
    void callStopEditing() const;
    /** createChord, or a log line when unset. */
    void callCreateChord (const MusicTheory::Chord& proposal, juce::RelativeTime time) const;
    /** setPosition, or a log line when unset. */
    void callSetPosition (juce::RelativeTime time) const;
    /** beginUndoTransaction, or nothing when unset. */
    void callBeginUndoTransaction() const;
    /** setTemporaryLoop, or a log line when unset. */
    void callSetTemporaryLoop (juce::Range<juce::RelativeTime> range) const;
};
} // namespace velmora::Lirado::Features::MainView
