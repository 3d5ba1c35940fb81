/*
 * Holds two kinds of playback state side by side: settings bound to a tree node, which go through
 * the undo manager, and live values kept in plain members and atomics. Both report through
 * callListeners: the live setters call it themselves, while changed settings arrive by way of
 * listenTo and modelPropertyChanged. Writers belong on the message thread, since the listener list
 * has no lock; other threads may read the atomics. A load replaces just the settings, whereas
 * reset also stops the live playback.
 */
#include "model/EngineState.h"

#include "model/ListenerCalls.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
EngineState::EngineState (juce::ValueTree engineStateNode, juce::UndoManager* undo)
    : ModelObject (std::move (engineStateNode), undo),
      focus (getTree().getOrCreateChildWithName (StateIDs::FOCUS, nullptr), undo),
      startPosition (getTree(), StateIDs::startPosition, undo, juce::RelativeTime()),
      isLooping (getTree(), StateIDs::isLooping, undo, true, true),
      loopBounds (getTree(), StateIDs::loopBounds, undo, juce::Range<juce::RelativeTime>()),
      pauseAfterLoop (getTree(), StateIDs::pauseAfterLoop, undo, juce::RelativeTime()),
      isMetronomeEnabled (getTree(), StateIDs::isMetronomeEnabled, undo, false),
      metronomeResolution (getTree(), StateIDs::metronomeResolution, undo, Grid::Point::Type::eighth, true),
      numPrerollBars (getTree(), StateIDs::numPrerollBars, undo, 0),
      repeatPreroll (getTree(), StateIDs::repeatPreroll, undo, false),
      tempo (getTree(), StateIDs::tempo, undo, Tempo()),
      transpose (getTree(), StateIDs::transpose, undo, 0),
      octaveUp (getTree(), StateIDs::octaveUp, undo, false),
      pluginState (getTree(), StateIDs::pluginState, undo, velmora::Optional<PluginState>())
{
    // The focus is missing here because it has a listener of its own; a property left out of this
    // list would change without engineStatePropertyChanged being called.
    listenTo (startPosition, isLooping, loopBounds, pauseAfterLoop, isMetronomeEnabled, metronomeResolution,
              numPrerollBars, repeatPreroll, tempo, transpose, octaveUp, pluginState);
}

EngineState::~EngineState() = default;

template <typename Call>
void EngineState::callListeners (Call&& call)
{
    velmora::callListenersLastFirst (listeners, std::forward<Call> (call));
}

void EngineState::setPlaying (bool shouldBePlaying)
{
    // exchange stores the new value and hands back the old one in one step, so isPlaying already
    // gives the new state when the listeners run.
    if (playing.exchange (shouldBePlaying) != shouldBePlaying)
        callListeners ([shouldBePlaying] (Listener& l) { l.playbackStateChanged (shouldBePlaying); });
}

void EngineState::setPlayPosition (const juce::RelativeTime& position)
{
    // The listeners get this call's number, even if one of them sets another position while the
    // round is still going on.
    const auto seconds = position.inSeconds();
    const auto previous = playPosition.exchange (seconds);

    // Written this way so that a NaN on either side counts as a change.
    if (! (previous == seconds))
        callListeners ([seconds] (Listener& l) { l.playPositionChanged (juce::RelativeTime (seconds)); });
}

juce::RelativeTime EngineState::getPlayPositionAt (double millisecondCounter) const
{
    if (playClock != nullptr && isPlaying())
        if (const auto heard = playClock->getAudiblePositionAt (millisecondCounter))
            return *heard;

    return getPlayPosition();
}

void EngineState::setScrubbing (bool shouldBeScrubbing)
{
    if (scrubbing.exchange (shouldBeScrubbing) != shouldBeScrubbing)
        callListeners ([shouldBeScrubbing] (Listener& l) { l.scrubbingChanged (shouldBeScrubbing); });
}

void EngineState::setAuditionedNoteNumber (int noteNumber)
{
    if (auditionedNoteNumber.exchange (noteNumber) != noteNumber)
        callListeners ([noteNumber] (Listener& l) { l.auditionedNoteChanged (noteNumber); });
}

void EngineState::setEngineData (const EngineData& data)
{
    engineData = data;
    // The listeners get a reference to the member, whose content the next report overwrites; one
    // that needs the notes for longer must copy them.
    callListeners ([this] (Listener& l) { l.engineDataChanged (engineData); });
}

velmora::MusicTheory::FrequencyRatio EngineState::getPitchShiftRatio() const
{
    // A transposition of -2 with the octave switch on gives 10 semitones, so a ratio of about
    // 1.78.
    const auto semitones = transpose.get() + (octaveUp.get() ? 12 : 0);
    return velmora::MusicTheory::FrequencyRatio::fromSemitones (semitones);
}

void EngineState::reset()
{
    // The live values are cleared first, so that listeners of the focus and property resets
    // below already see a stopped engine.
    if (playing.exchange (false))
        callListeners ([] (Listener& l) { l.playbackStateChanged (false); });

    // A NaN position compares unequal to 0, so it is reported as a change too.
    if (! (playPosition.exchange (0.0) == 0.0))
        callListeners ([] (Listener& l) { l.playPositionChanged (juce::RelativeTime()); });

    if (scrubbing.exchange (false))
        callListeners ([] (Listener& l) { l.scrubbingChanged (false); });

    if (auditionedNoteNumber.exchange (0) != 0)
        callListeners ([] (Listener& l) { l.auditionedNoteChanged (0); });

    focus.reset();

    startPosition.resetToDefault();
    isLooping.resetToDefault();
    loopBounds.resetToDefault();
    pauseAfterLoop.resetToDefault();
    isMetronomeEnabled.resetToDefault();
    metronomeResolution.resetToDefault();
    numPrerollBars.resetToDefault();
    repeatPreroll.resetToDefault();
    tempo.resetToDefault();
    transpose.resetToDefault();
    octaveUp.resetToDefault();
    pluginState.resetToDefault();
}

void EngineState::copyFrom (const juce::ValueTree& storedEngineState)
{
    // copyPropertiesFrom takes no children along, so the focus needs a call of its own; its live
    // node stays in place.
    focus.copyFrom (storedEngineState.getChildWithName (StateIDs::FOCUS));
    getTree().copyPropertiesFrom (storedEngineState, getUndoManager());
}

void EngineState::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void EngineState::removeListener (Listener* listener)
{
    // The array holds bare pointers, so a listener has to be removed before it is destroyed.
    listeners.removeFirstMatchingValue (listener);
}

void EngineState::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    callListeners ([&property] (Listener& l) { l.engineStatePropertyChanged (property); });
}
} // namespace velmora::Lirado::Model
