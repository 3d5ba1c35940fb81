#pragma once

#include "model/ModelProperty.h"
#include "model/TimestampedModelObject.h"

namespace velmora::Lirado::Model
{
/** One section of the song (verse, chorus, ...), on a "PART" node: its start (the "timestamp" of
    the base), the index of its kind, its displayed label and whether the user changed it.
    [message thread only] */
class Section : public velmora::TimestampedModelObject
{
public:
    /** Wraps a "PART" node; only a missing "timestamp" is written (0 s, outside the undo history). */
    Section (juce::ValueTree node, juce::UndoManager* undoManager);

    ~Section() override;

    /** A new "PART" node without parent holding `time`, `partIndex` and `label` exactly as a
        Section built on an empty node and then given those values stores them (same properties,
        order and stored forms), made without any object: for lists that swap sections in at once.
        [any thread; allocates] */
    static juce::ValueTree createNode (juce::RelativeTime time, int partIndex, const juce::String& label);

    /** The section's kind: sections the analysis found alike share the index. Default 0, not
        written while unset. */
    velmora::ModelProperty<int> partIndex;

    /** The displayed name. Default empty, not written while unset. */
    velmora::ModelProperty<juce::String> label;

    /** True once the user changed this section in the section editor. Default false, not written
        while unset. */
    velmora::ModelProperty<bool> wasModified;
};
} // namespace velmora::Lirado::Model
