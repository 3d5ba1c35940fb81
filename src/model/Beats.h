#pragma once

#include "model/Beat.h"
#include "model/TimestampedModelObjectList.h"

#include <map>

namespace velmora::Lirado::Model
{
/** The beat grid of the song: the "BEAT" children of the "BEATS" node, kept in time order, and the
    number displayed for the first bar. The beats form a pulse of eighth notes.

    The list's own addBeat and remove tell nobody: callers replace or edit beats, recompute the
    grids and then call notifyBeatsChanged. Changes the list did not make itself (undo, redo,
    loading) are announced through Listener::beatListChanged. [message thread only] */
class Beats final : public velmora::TimestampedModelObjectList<Beat>
{
public:
    /** Told about changes of the beat grid. */
    class Listener
    {
    public:
        /** The beat grid was replaced or edited and the grids were recomputed (notifyBeatsChanged). */
        virtual void beatsChanged() = 0;

        /** Beats were added, removed, reordered or changed by undo, redo or loading; the grids have
            not been recomputed for them yet. Called once per change. */
        virtual void beatListChanged() {}
        /** The whole beat grid was swapped in one go (replaceBeats, its undo or redo); every beat
            object is new and the grids have not been recomputed for it yet. Called once per swap.
            By default the same as beatListChanged. */
        virtual void beatListReplaced() { beatListChanged(); }

    protected:
        ~Listener() = default;
    };

    /** Wraps the "BEATS" node and every "BEAT" child in it. Writes nothing but missing defaults of
        the beats, outside the undo history. */
    Beats (juce::ValueTree beatsNode, juce::UndoManager* undoManager);

    /** Deletes every beat object, last first. */
    ~Beats() override;

    /** Inserts a beat at `time` with `indexInBar` eighth notes after its bar's downbeat, after every
        beat at an earlier or equal time, as one undo step. Tells no listener. [message thread] */
    void addBeat (juce::RelativeTime time, int indexInBar);

    /** Swaps every beat for one beat per entry of `beats` (time -> eighth notes after the bar's
        downbeat), in time order, as one undo step; the listeners learn of it once, through
        beatListReplaced. Linear in the number of beats. [message thread; allocates] */
    void replaceBeats (const std::map<juce::RelativeTime, int>& beats);
    /** Calls beatsChanged on every listener, the last registered first. [message thread] */
    void notifyBeatsChanged();

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** The number shown for the first bar: bar n (from 0) shows as n + firstBarNumber. Default 1,
        not written into the node while unchanged. */
    velmora::ModelProperty<int> firstBarNumber;

protected:
    Beat* createObject (const juce::ValueTree& child) override;
    void deleteObject (Beat* beat) override;
    void childPropertyChanged (Beat* beat, const juce::Identifier& property) override;
    void objectListChanged() override;
    void objectListReplaced() override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
