#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::Lirado::Model
{
/** Where the song heard is at a given moment, from the audio clock: what draws the play position at
    every displayed frame reads this instead of the position copied into the engine state now and then.
    The playback engine implements it. */
class PlayClock
{
public:
    virtual ~PlayClock() = default;

    /** The song time leaving the audio device at `millisecondCounter` (the clock of
        juce::Time::getMillisecondCounterHiRes); empty when nothing plays or nothing is known yet.
        [message thread; no allocation] */
    virtual std::optional<juce::RelativeTime> getAudiblePositionAt (double millisecondCounter) const = 0;
};
} // namespace velmora::Lirado::Model
