/*
 * Wraps the two optional functions so that note editing also runs with neither connected: calling
 * an empty std::function would throw, so each is tested first.
 */
#include "NoteEditCalls.h"

namespace velmora::Lirado::Features::PianoRoll
{
void NoteEditCalls::callPlayNote (int channel, int noteNumber, int durationMs) const
{
    if (playNote)
        playNote (channel, noteNumber, durationMs);
    else
        juce::Logger::writeToLog ("Piano roll: no synthesiser connected; note " + juce::String (noteNumber) + " is not sounded");
}

void NoteEditCalls::callBeginUndoTransaction() const
{
    if (beginUndoTransaction)
        beginUndoTransaction();
}
} // namespace velmora::Lirado::Features::PianoRoll
