#pragma once

#include "model/Beat.h"
#include "model/TimestampedModelObjectList.h"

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

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
