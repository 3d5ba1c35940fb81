#pragma once

#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/TimestampedModelObject.h"

#include "musictheory/Pitch.h"

namespace velmora::Lirado::Model
{
/** One note drawn in the piano roll, on a "NOTE" node: its start (the "timestamp" of the base),
    pitch, length and whether it is muted (kept but not played). [message thread only] */
class Note : public velmora::TimestampedModelObject
{
public:
    /** Wraps a "NOTE" node; only a missing "timestamp" is written (0 s, outside the undo history). */
    Note (juce::ValueTree node, juce::UndoManager* undoManager);

    ~Note() override;

    /** The pitch. Default (none, octave 0), not written while unset. */
    velmora::ModelProperty<MusicTheory::Pitch> pitch;

    /** Duration of the note. Default 0 s, not written while unset. */
    velmora::ModelProperty<juce::RelativeTime> length;

    /** A muted note stays in the list but is not played. Default false, not written while unset. */
    velmora::ModelProperty<bool> isMuted;
};
} // namespace velmora::Lirado::Model
