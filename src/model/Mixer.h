#pragma once

#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/ReadClampedModelProperty.h"

namespace velmora::Lirado::Model
{
/** Levels and on/off switches of the sources the playback engine mixes: the song, the live input
    and its plug-in, the metronome, the notes and chord synthesisers, and the balance between the
    song and the rest. Not part of a song: its "MIXER" node is a child of the model's root and is
    kept in the settings file, so the values last from song to song.

    Every property is written into the node when missing (at construction outside the undo
    history). Gains and balance are linear factors kept within 0 to 1 on writing and on reading (a
    value that is not finite reads as the default). [message thread only] */
class Mixer : public velmora::ModelObject,
              public velmora::ModelPropertyListener
{
public:
    /** A linear factor from 0 to 1. */
    using GainProperty = velmora::ReadClampedModelProperty<double, 0, 1>;

    /** Told about every change of a mixer property. */
    class Listener
    {
    public:
        /** `property` (one of the eleven mixer properties) changed. [message thread] */
        virtual void mixerPropertyChanged (velmora::ModelPropertySpec& property) = 0;

    protected:
        ~Listener() = default;
    };

    /** Binds the eleven properties to `mixerNode`, writing each missing one with its default
        (outside the undo history), then listens to them. [message thread; allocates] */
    Mixer (juce::ValueTree mixerNode, juce::UndoManager* undoManager);

    ~Mixer() override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** Level of the song. Default 1. */
    GainProperty fileGain;

    /** Song audible. Default true. */
    velmora::ModelProperty<bool> fileEnable;

    /** Level of the live input. Default 1. */
    GainProperty liveInputGain;

    /** Live input audible. Default true. */
    velmora::ModelProperty<bool> liveInputEnable;

    /** The live-input plug-in is used. Default true. */
    velmora::ModelProperty<bool> pluginEnable;

    /** Level of the metronome (whether it sounds at all is the engine state's switch). Default 1. */
    GainProperty metronomeGain;

    /** Level of the notes synthesiser. Default 1. */
    GainProperty synthGain;

    /** Notes synthesiser audible. Default true. */
    velmora::ModelProperty<bool> synthEnable;

    /** Level of the chord synthesiser. Default 1. */
    GainProperty chordGain;

    /** Chord synthesiser audible. Default false: the one switch that starts off. */
    velmora::ModelProperty<bool> chordEnable;

    /** Balance between the song (towards 1) and the other sources (towards 0); 0.5 leaves every
        source at its own gain. Default 0.5. */
    GainProperty balance;

    /** Forwards a property change to the mixer listeners, the last registered first. */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
