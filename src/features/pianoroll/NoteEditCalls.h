#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Features::PianoRoll
{
/** What note editing in the piano roll asks of the controllers: sounding a note on the synthesiser
    and opening a new undo step before a gesture writes the model. Whoever owns the piano roll fills
    in the functions. An empty `playNote` writes one line to the log and sounds nothing; an empty
    `beginUndoTransaction` does nothing, so the write joins the undo step in progress.
    [message thread] */
struct NoteEditCalls
{
    /** Sounds MIDI note `noteNumber` on MIDI channel `channel` (1 .. 16) at full velocity for
        `durationMs` milliseconds. */
    std::function<void (int channel, int noteNumber, int durationMs)> playNote;

    /** Starts a new undo step; the gesture's writes that follow form that step. */
    std::function<void()> beginUndoTransaction;

    /** playNote, or a log line when unset. */
    void callPlayNote (int channel, int noteNumber, int durationMs) const;

    /** beginUndoTransaction, or nothing when unset. */
    void callBeginUndoTransaction() const;
};
} // namespace velmora::Lirado::Features::PianoRoll
