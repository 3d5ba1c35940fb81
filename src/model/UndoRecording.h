#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
/** While it lives, writes of the model that would go through `undo` go straight into the document
    instead (`record` false), or through `undo` again (`record` true, for a real edit made inside a
    scope that is not one). Scopes nest; each brings back what was in force before it. For changes
    that are no edit of the user's: transport and view changes, the application of an analysis.
    [message thread] */
class ScopedUndoRecording
{
public:
    ScopedUndoRecording (juce::UndoManager& undo, bool record);
    ~ScopedUndoRecording();

    ScopedUndoRecording (const ScopedUndoRecording&) = delete;
    ScopedUndoRecording& operator= (const ScopedUndoRecording&) = delete;

    /** True unless a scope stopped recording into `undo` (null: false). [message thread] */
    static bool isRecording (const juce::UndoManager* undo) noexcept;

    /** `undo` when a write may go through it now: not null, not undoing or redoing (the history would
        drop a write made then) and recording; else null. [message thread] */
    static juce::UndoManager* forWrite (juce::UndoManager* undo) noexcept;

private:
    juce::UndoManager& undoManager;
    bool wasRecording;
};
} // namespace velmora
