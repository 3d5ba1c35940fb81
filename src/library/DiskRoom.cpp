/*
 * Finds a folder's volume by comparing device numbers up its chain of parents, and words the
 * message for a volume short of room.
 */
#include "library/DiskRoom.h"

#include "kit/EnglishTranslations.h"

#include <sys/stat.h>

namespace velmora::Lirado
{
juce::File findMountPoint (const juce::File& folder)
{
    // A work folder not made yet (or not makeable, on a full disk) lies on its nearest existing ancestor's volume.
    auto existing = folder;
    struct stat own {};

    // The call that succeeds leaves in `own` the device number that the second loop compares
    // against.
    while (::stat (existing.getFullPathName().toRawUTF8(), &own) != 0)
    {
        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            return folder;

        existing = parent;
    }

    for (auto mountPoint = existing;;)
    {
        const auto parent = mountPoint.getParentDirectory();
        struct stat above {};

        // Stops at the root, which is its own parent, or below a parent that cannot be read or
        // lies on another device.
        if (parent == mountPoint || ::stat (parent.getFullPathName().toRawUTF8(), &above) != 0 || above.st_dev != own.st_dev)
            return mountPoint;

        mountPoint = parent;
    }
}

juce::String describeRoomShortage (const RoomShortage& shortage, const char* needsKey)
{
    constexpr juce::int64 megabyte = 1024 * 1024;
    // Adding `megabyte - 1` rounds up: 1048577 bytes needed show as 2, the same number free as 1.
    return replacePlaceholder (juce::translate ("errorDiskTooFullAt"), shortage.volume.getFullPathName()) + "\n"
           + replacePlaceholder (juce::translate (needsKey), juce::String ((shortage.bytesNeeded + megabyte - 1) / megabyte)) + " "
           + replacePlaceholder (juce::translate ("errorDiskHasFreeSpace"), juce::String (std::max<juce::int64> (0, shortage.bytesFree) / megabyte));
}
} // namespace velmora::Lirado
