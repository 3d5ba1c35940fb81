#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** The room that a disk lacked for some work that checks the free space before it writes. */
struct RoomShortage
{
    /** The folder at which the disk's volume is mounted. */
    juce::File volume;
    /** The free bytes the work needs there. */
    juce::int64 bytesNeeded = 0;
    /** The free bytes the volume had. */
    juce::int64 bytesFree = 0;
};

/** The folder at which the volume holding `folder` is mounted: the farthest ancestor on the same device
    as `folder`, or as its nearest existing ancestor while `folder` does not exist. [any thread; reads
    the file system] */
juce::File findMountPoint (const juce::File& folder);

/** Tells the user that the disk is too full for the work, in two lines: the disk, by the folder it is
    mounted at, then `needsKey`'s text (whose placeholder takes the megabytes needed, rounded up so that
    freeing the difference is enough) followed by the megabytes free (rounded down). [any thread] */
juce::String describeRoomShortage (const RoomShortage& shortage, const char* needsKey);
} // namespace velmora::Lirado
