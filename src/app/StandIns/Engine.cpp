#include "app/StandIns/Engine.h"

#include "app/StandIns/StandInLog.h"

namespace velmora::Lirado
{
void Engine::initialise (Application&)
{
}

void Engine::setPosition (juce::RelativeTime position)
{
    StandIns::log ("Engine::setPosition " + juce::String (position.inSeconds()));
}

void Engine::setNoteSequence (const juce::MidiMessageSequence& sequence)
{
    StandIns::log ("Engine::setNoteSequence " + juce::String (sequence.getNumEvents()));
}

void Engine::setChordSequence (const juce::MidiMessageSequence& sequence)
{
    StandIns::log ("Engine::setChordSequence " + juce::String (sequence.getNumEvents()));
}

void Engine::updateMetronomeClicks()
{
    StandIns::log ("Engine::updateMetronomeClicks");
}

void Engine::setMetronomeClicksForRange (juce::Range<juce::RelativeTime> range, MusicTheory::TimeSignature)
{
    StandIns::log ("Engine::setMetronomeClicksForRange " + juce::String (range.getStart().inSeconds()) + " "
                   + juce::String (range.getEnd().inSeconds()));
}
} // namespace velmora::Lirado
