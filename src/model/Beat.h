#pragma once

#include "model/ModelProperty.h"
#include "model/TimestampedModelObject.h"

namespace velmora::Lirado::Model
{
/** One beat of the beat grid, on a "BEAT" node: its time (the "timestamp" of the base) and its
    place in the bar in eighth notes. Grid points refer to beats weakly, so a point made from a beat
    that has since been deleted reads a null beat. Its properties hear the node through the Beats
    list (a song holds thousands of beats: no listener per beat), so a Beat outside that list sees
    only its own writes. [message thread only] */
class Beat : public velmora::TimestampedModelObject
{
public:
    /** Wraps a "BEAT" node; missing properties are written with their defaults outside the undo
        history. */
    Beat (juce::ValueTree node, juce::UndoManager* undoManager);

    ~Beat() override;

    /** A new "BEAT" node without parent holding `time` and `indexInBar` exactly as a Beat built on an
        empty node and then given those values stores them (same properties, order and stored
        forms), made without any object or listener: for lists that swap many beats in at once.
        [any thread; allocates] */
    static juce::ValueTree createNode (juce::RelativeTime time, int indexInBar);

    /** Eighth notes from the downbeat of the beat's bar to this beat; 0 marks a downbeat. Default
        0, always present in the node. */
    velmora::ModelProperty<int> indexInRelationToDownbeat;

    /** A weak reference to a beat (reads null once the beat is deleted). Its count is not atomic:
        beats and the grids that refer to them live on the message thread only, and a song's grids
        copy thousands of these. */
    using WeakRef = juce::WeakReference<Beat, juce::SingleThreadedReferenceCountedObject>;

private:
    struct WeakRefMaster : WeakRef::Master
    {
        ~WeakRefMaster() { clear(); }
    };

    WeakRefMaster masterReference;
    friend WeakRef;
};
} // namespace velmora::Lirado::Model
