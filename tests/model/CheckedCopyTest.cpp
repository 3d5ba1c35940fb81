// The checked copy on a disk of the test's own: a copy with room is byte for byte the source; a copy
// onto a disk that fills up fails with the system's reason and the file it was writing, and leaves no
// partial file; a stop request stops it; the room it measures is what the disk's blocks take.
#include "MountedDisk.h"
#include "UniqueTemporaryFolder.h"

#include "model/CheckedCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{
using velmora::Lirado::Model::CheckedCopy;

/** `bytes` bytes of a pattern that differs with `seed`. */
juce::MemoryBlock makeContents (size_t bytes, int seed)
{
    juce::MemoryBlock block (bytes);
    juce::Random random (seed);
    for (size_t i = 0; i < bytes; ++i)
        block[i] = (char) random.nextInt (256);
    return block;
}

class CheckedCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small disk needs root";

        disk = std::make_unique<lirado::test::MountedDisk> (root.getChildFile ("disk"), 2);
        if (! disk->mounted)
            GTEST_SKIP() << "mounting a tmpfs was refused here";

        // A source folder of three files, 1.5 MB in all, one in a subfolder.
        source = root.getChildFile ("source");
        for (const auto& [name, bytes] : { std::pair<const char*, size_t> { "a.bin", 300000 }, { "sub/b.bin", 700000 }, { "sub/c.bin", 500000 } })
        {
            const auto file = source.getChildFile (name);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            const auto contents = makeContents (bytes, (int) bytes);
            ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
        }
    }

    void TearDown() override
    {
        disk.reset();
        root.deleteRecursively();
    }

    juce::File root = lirado::test::createUniqueTemporaryFolder ("lirado-checked-copy");
    juce::File source;
    std::unique_ptr<lirado::test::MountedDisk> disk;
};

TEST_F (CheckedCopyTest, ACopyIsCompleteOrFailsWithItsCause)
{
    struct Case
    {
        const char* name;
        bool folder;            ///< the folder, else its largest file
        bool fillFirst;         ///< the disk is full before the copy
        CheckedCopy::Status status;
    };

    const Case cases[] = {
        { "a file with room", false, false, CheckedCopy::Status::copied },
        { "a folder with room", true, false, CheckedCopy::Status::copied },
        { "a file onto a full disk", false, true, CheckedCopy::Status::failed },
        { "a folder onto a full disk", true, true, CheckedCopy::Status::failed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto from = c.folder ? source : source.getChildFile ("sub/b.bin");
        const auto to = disk->folder.getChildFile ("copy");
        to.deleteRecursively();
        disk->free();

        if (c.fillFirst)
        {
            // Room for the first 64 kB block of the copy, and no more.
            disk->fill();
            juce::FileOutputStream shrink (disk->folder.getChildFile ("filler"));
            ASSERT_TRUE (shrink.setPosition (disk->folder.getChildFile ("filler").getSize() - 65536));
            ASSERT_TRUE (shrink.truncate().wasOk());
        }

        const auto outcome = c.folder ? CheckedCopy::copyFolder (from, to) : CheckedCopy::copyFile (from, to);
        EXPECT_EQ (outcome.status, c.status) << outcome.failure;

        if (c.status == CheckedCopy::Status::copied)
        {
            for (const auto& name : c.folder ? juce::StringArray { "a.bin", "sub/b.bin", "sub/c.bin" } : juce::StringArray { {} })
            {
                juce::MemoryBlock original, copied;
                ASSERT_TRUE ((c.folder ? from.getChildFile (name) : from).loadFileAsData (original));
                ASSERT_TRUE ((c.folder ? to.getChildFile (name) : to).loadFileAsData (copied));
                EXPECT_TRUE (original == copied) << name;
            }
            continue;
        }

        EXPECT_EQ (outcome.failure, juce::String (std::strerror (ENOSPC)));
        EXPECT_TRUE (outcome.file.isAChildOf (disk->folder)) << outcome.file.getFullPathName();
        EXPECT_FALSE ((c.folder ? outcome.file : to).exists()) << "a partial file is left";
    }
}

TEST_F (CheckedCopyTest, AStopRequestStopsTheCopyBetweenBlocks)
{
    int asked = 0;
    const auto outcome = CheckedCopy::copyFolder (source, disk->folder.getChildFile ("copy"), [&asked] { return ++asked > 3; });
    EXPECT_EQ (outcome.status, CheckedCopy::Status::stopped);
    EXPECT_EQ (asked, 4);
}

TEST_F (CheckedCopyTest, TheRoomMeasuredIsWholeBlocks)
{
    // The folder and its subfolder a block each; the files rounded up to whole 4 kB blocks.
    const juce::int64 expected = 4096 + 4096 + (300000 + 4095) / 4096 * 4096 + (700000 + 4095) / 4096 * 4096 + (500000 + 4095) / 4096 * 4096;
    EXPECT_EQ (CheckedCopy::measureRoomFor (source), expected);
    EXPECT_EQ (CheckedCopy::measureRoomFor (source.getChildFile ("a.bin")), (300000 + 4095) / 4096 * 4096);
}
} // namespace
