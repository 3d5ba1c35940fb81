/*
 * Keeps one shared list of the undo managers that are not recording, which the scopes edit and the
 * two queries consult. A manager missing from the list records, so none has to be registered.
 */
#include "model/UndoRecording.h"

#include <algorithm>
#include <vector>

namespace velmora
{
namespace
{
/** The undo managers whose recording a scope stopped; few at a time. */
std::vector<const juce::UndoManager*>& notRecording()
{
    static std::vector<const juce::UndoManager*> managers;
    return managers;
}
} // namespace

// The earlier state is taken before the list changes. Stopping a manager already stopped adds
// nothing, so it has at most one entry.
ScopedUndoRecording::ScopedUndoRecording (juce::UndoManager& undo, bool record)
    : undoManager (undo),
      wasRecording (isRecording (&undo))
{
    auto& managers = notRecording();

    if (record)
        managers.erase (std::remove (managers.begin(), managers.end(), &undo), managers.end());
    else if (wasRecording)
        managers.push_back (&undo);
}

ScopedUndoRecording::~ScopedUndoRecording()
{
    auto& managers = notRecording();
    // Removing first and adding back only if needed restores the earlier state whichever way this
    // scope switched it.
    managers.erase (std::remove (managers.begin(), managers.end(), &undoManager), managers.end());

    if (! wasRecording)
        managers.push_back (&undoManager);
}

bool ScopedUndoRecording::isRecording (const juce::UndoManager* undo) noexcept
{
    if (undo == nullptr)
        return false;

    const auto& managers = notRecording();
    return std::find (managers.begin(), managers.end(), undo) == managers.end();
}

juce::UndoManager* ScopedUndoRecording::forWrite (juce::UndoManager* undo) noexcept
{
    if (undo == nullptr || undo->isPerformingUndoRedo() || ! isRecording (undo))
        return nullptr;

    return undo;
}
} // namespace velmora
