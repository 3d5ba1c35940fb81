#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora::Lirado
{
/** What the engine-state controller asks of the view-state controller, which implements it.
    [message thread] */
class PlaybackStopMarker
{
public:
    virtual ~PlaybackStopMarker() = default;

    /** Makes `position` the start position and selects the zero-length range at it, so that the
        next playback continues where the last one stopped. */
    virtual void markStopPosition (juce::RelativeTime position) = 0;
};

/** What the engine-state controller asks of the chord-edit controller, which implements it.
    [message thread] */
class ChordEditState
{
public:
    virtual ~ChordEditState() = default;

    /** True while a chord is being edited. */
    virtual bool isEditing() const = 0;

    /** The chord editor's pre-listen switch (a boolean value). */
    virtual juce::Value getPrelistenValue() = 0;
};
} // namespace velmora::Lirado
