/*
 * Binds the mixer's values to one tree node and passes their changes on. The constructor binds the
 * properties and then listens to them; each change arrives in modelPropertyChanged, which hands it
 * to the registered listeners.
 */
#include "model/Mixer.h"

#include "model/ListenerCalls.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
Mixer::Mixer (juce::ValueTree mixerNode, juce::UndoManager* undo)
    : ModelObject (std::move (mixerNode), undo),
      fileGain (getTree(), StateIDs::fileGain, undo, 1.0, true),
      fileEnable (getTree(), StateIDs::fileEnable, undo, true, true),
      liveInputGain (getTree(), StateIDs::liveInputGain, undo, 1.0, true),
      liveInputEnable (getTree(), StateIDs::liveInputEnable, undo, true, true),
      pluginEnable (getTree(), StateIDs::pluginEnable, undo, true, true),
      metronomeGain (getTree(), StateIDs::metronomeGain, undo, 1.0, true),
      synthGain (getTree(), StateIDs::synthGain, undo, 1.0, true),
      synthEnable (getTree(), StateIDs::synthEnable, undo, true, true),
      chordGain (getTree(), StateIDs::chordGain, undo, 1.0, true),
      chordEnable (getTree(), StateIDs::chordEnable, undo, false, true),
      balance (getTree(), StateIDs::balance, undo, 0.5, true)
{
    // A property left out of this call would still be stored, but its changes would not reach the
    // mixer listeners.
    listenTo (fileGain, fileEnable, liveInputGain, liveInputEnable, pluginEnable, metronomeGain,
              synthGain, synthEnable, chordGain, chordEnable, balance);
}

Mixer::~Mixer() = default;

void Mixer::addListener (Listener* listener)
{
    // Null must stay out because the forwarding dereferences each entry; without duplicates, one
    // removal is enough to unregister.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Mixer::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Mixer::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    // With A, B and C registered in that order, C is called first; if it removes B, A is next.
    velmora::callListenersLastFirst (listeners, [&property] (Listener& listener) { listener.mixerPropertyChanged (property); });
}
} // namespace velmora::Lirado::Model
