/*
 * Puts a check for an unset function in front of the chord lane's calls to its owner, because
 * invoking an empty std::function throws std::bad_function_call. A query falls back to a neutral
 * answer. A command does nothing except log its name and any arguments, apart from the start of an
 * undo transaction, which is skipped silently.
 */
#include "features/chordlane/ChordLaneActions.h"

#include "model/ChordText.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
void logUnconnected (const juce::String& call)
{
    juce::Logger::writeToLog ("Chord lane: " + call + " is not connected");
}
} // namespace

bool ChordLaneActions::callIsEditing() const
{
    return isEditing != nullptr && isEditing();
}

Model::Chord* ChordLaneActions::callGetEditedModelChord() const
{
    // Null has two causes here, an unset query or no model chord being edited, and the caller
    // cannot tell them apart.
    return getEditedModelChord != nullptr ? getEditedModelChord() : nullptr;
}

void ChordLaneActions::callEditChord (Model::Chord& chord) const
{
    if (editChord != nullptr)
        editChord (chord);
    else
        logUnconnected ("editChord (" + juce::String (chord.timestamp.get().inSeconds()) + " s)");
}

void ChordLaneActions::callStopEditing() const
{
    if (stopEditing != nullptr)
        stopEditing();
    else
        logUnconnected ("stopEditing");
}

void ChordLaneActions::callCreateChord (const MusicTheory::Chord& proposal, juce::RelativeTime time) const
{
    if (createChord != nullptr)
        createChord (proposal, time);
    else
        logUnconnected ("createChord (" + getChordText (proposal, fullChordText) + ", " + juce::String (time.inSeconds()) + " s)");
}

void ChordLaneActions::callSetPosition (juce::RelativeTime time) const
{
    if (setPosition != nullptr)
        setPosition (time);
    else
        logUnconnected ("setPosition (" + juce::String (time.inSeconds()) + " s)");
}

void ChordLaneActions::callBeginUndoTransaction() const
{
    // Not logged when unset, because the caller's write to the model still goes ahead.
    if (beginUndoTransaction != nullptr)
        beginUndoTransaction();
}

void ChordLaneActions::callSetTemporaryLoop (juce::Range<juce::RelativeTime> range) const
{
    // Unset, a range from 1.5 s to 3.5 s logs "Chord lane: setTemporaryLoop (1.5 .. 3.5 s) is not
    // connected".
    if (setTemporaryLoop != nullptr)
        setTemporaryLoop (range);
    else
        logUnconnected ("setTemporaryLoop (" + juce::String (range.getStart().inSeconds()) + " .. "
                        + juce::String (range.getEnd().inSeconds()) + " s)");
}
} // namespace velmora::Lirado::Features::MainView
