#pragma once

#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"

namespace velmora::Lirado::Model
{
/** The focus settings of the open song, on the "FOCUS" child of the engine state: which band of
    frequencies and which span of stereo positions the playback engine brings to the front (or,
    inverted, pushes back). Saved with the project. None of the properties is written into the node
    until it is changed, so a new song's "FOCUS" node stays empty.

    The relation between the two frequency ranges (the played band is the untransposed band times
    the pitch-shift ratio) is kept by the focus controller, not here. [message thread only] */
class Focus : public velmora::ModelObject,
              public velmora::ModelPropertyListener
{
public:
    /** Whether the focus is applied, and inverted or not. Stored as "enabled" and
        "enabledInverted"; `disabled` as an empty value; any other text reads as `disabled`. */
    enum class State
    {
        disabled = 0,
        enabled = 1,
        enabledInverted = 2
    };

    /** Told about every change of a focus property (also by undo, redo, reset and loading). */
    class Listener
    {
    public:
        /** `property` (one of the four focus properties) changed. [message thread] */
        virtual void focusPropertyChanged (velmora::ModelPropertySpec& property) { juce::ignoreUnused (property); }

    protected:
        ~Listener() = default;
    };

    /** Binds the four properties to `focusNode` (writes nothing) and listens to them.
        [message thread; allocates] */
    Focus (juce::ValueTree focusNode, juce::UndoManager* undoManager);

    ~Focus() override;

    /** True unless `state` (its get, so an override counts) is `disabled`. [message thread] */
    bool isEnabled() const;

    /** True when `state` is `enabledInverted`. [message thread] */
    bool isInverted() const;

    /** Removes the four properties from the node through the undo history, in member order; each
        change that actually happens reaches the listeners once. [message thread] */
    void reset();

    /** Takes over the properties of a stored "FOCUS" node (an invalid node removes them all)
        through the undo history. [message thread; allocates] */
    void copyFrom (const juce::ValueTree& storedFocus);

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** The band [50 Hz, 8000 Hz] that a new song's untransposed focus covers. */
    static juce::Range<velmora::MusicTheory::Frequency> getDefaultUntransposedFrequencyRange();

    /** Whether the focus is applied, and inverted or not. Default `disabled`. */
    velmora::ModelProperty<State> state;

    /** The focused band in the played (transposed) audio. Default [0 Hz, 0 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> frequencyRange;

    /** The same band in the untransposed song. Default [50 Hz, 8000 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> untransposedFrequencyRange;

    /** The focused span of stereo positions, -1 fully left to 1 fully right. Default [-1, 1]. */
    velmora::ModelProperty<juce::Range<double>> azimuthRange;

    /** Forwards a property change to the focus listeners, the last registered first. */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** Focus::State as "enabled" / "enabledInverted"; `disabled` as an empty value. */
template <>
struct StoredForm<Lirado::Model::Focus::State>
{
    static juce::var toVar (Lirado::Model::Focus::State value);
    static Lirado::Model::Focus::State fromVar (const juce::var& stored);
};
} // namespace velmora
