#pragma once

#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/TimestampedModelObject.h"

#include "musictheory/Chord.h"

namespace velmora::Lirado::Model
{
/** One chord change of the chord track, on a "CHORD" node: its start (the "timestamp" of the base)
    and the chord that starts there. A chord whose root is PitchClass::none is the no-chord state.
    [message thread only] */
class Chord : public velmora::TimestampedModelObject
{
public:
    /** Wraps a "CHORD" node; only a missing "timestamp" is written (0 s, outside the undo history). */
    Chord (juce::ValueTree node, juce::UndoManager* undoManager);

    ~Chord() override;

    /** A new "CHORD" node without parent holding `time` and `chord` exactly as a Chord built on an
        empty node and then given those values stores them (same properties, order and stored
        forms), made without any object: for lists that swap chords in at once.
        [any thread; allocates] */
    static juce::ValueTree createNode (juce::RelativeTime time, const MusicTheory::Chord& chord);

    /** The chord from the timestamp on. Default C major, not written into the node while unset. */
    velmora::ModelProperty<MusicTheory::Chord> chord;
};
} // namespace velmora::Lirado::Model
