// The lock on the program's data folder: one holder at a time, let go when its holder goes, taken also
// on a folder the user may not write; and the restart's token, which only the holder writes and only a
// process shown the same token matches.
#include "app/ProgramLock.h"

#include "OrdinaryUser.h"
#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace
{
using velmora::Lirado::ProgramLock;

class ProgramLockTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    const juce::File folder = lirado::test::createUniqueTemporaryFolder ("lirado-program-lock");
};

TEST_F (ProgramLockTest, OneHolderAtATime)
{
    auto first = std::make_unique<ProgramLock> (folder);
    ASSERT_TRUE (first->tryToTake());
    EXPECT_TRUE (first->tryToTake()) << "taken again by its holder";

    ProgramLock second (folder);
    EXPECT_FALSE (second.tryToTake());
    EXPECT_FALSE (second.isHeld());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0)
        << "nothing is made in the folder";

    first.reset();
    EXPECT_TRUE (second.tryToTake()) << "let go when the holder goes";
}

TEST_F (ProgramLockTest, AFolderTheUserMayNotWriteIsHeldAllTheSame)
{
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    // As an ordinary user the superuser's way past the permission bits is gone; on a thread of its own,
    // which the switch changes alone.
    bool taken = false, refusedBeside = true;
    std::thread ([&] {
        lirado::test::OrdinaryUser user;
        ProgramLock lock (folder);
        taken = lock.tryToTake();
        ProgramLock beside (folder);
        refusedBeside = ! beside.tryToTake();
    }).join();

    EXPECT_TRUE (taken);
    EXPECT_TRUE (refusedBeside);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
}

TEST_F (ProgramLockTest, ARestartIsKnownByTheTokenItsHolderWrote)
{
    ProgramLock holder (folder);
    EXPECT_TRUE (holder.beginRestart().isEmpty()) << "only the holder starts a restart";
    ASSERT_TRUE (holder.tryToTake());

    const auto token = holder.beginRestart();
    ASSERT_EQ (token.length(), 32);
    EXPECT_TRUE (ProgramLock::holdsRestartToken (folder, token));

    const struct
    {
        const char* what;
        juce::String shown;
    } others[] = {
        { "none", {} },
        { "typed by hand", "1" },
        { "one letter short", token.dropLastCharacters (1) },
        { "one letter more", token + "0" },
        { "another token", juce::String::repeatedString ("0", 32) },
    };
    for (const auto& other : others)
        EXPECT_FALSE (ProgramLock::holdsRestartToken (folder, other.shown)) << other.what;

    const auto second = holder.beginRestart();
    EXPECT_NE (second, token) << "each restart has a token of its own";
    EXPECT_FALSE (ProgramLock::holdsRestartToken (folder, token));

    // A start that could not be made takes its token back.
    holder.endRestart();
    EXPECT_FALSE (ProgramLock::holdsRestartToken (folder, second));

    // The next holder finds no token of an earlier restart.
    const auto third = holder.beginRestart();
    ASSERT_TRUE (ProgramLock::holdsRestartToken (folder, third));
    {
        ProgramLock beside (folder);
        EXPECT_FALSE (beside.tryToTake());
        EXPECT_TRUE (ProgramLock::holdsRestartToken (folder, third)) << "a start that does not get the lock changes nothing";
    }
}

TEST_F (ProgramLockTest, TheNextHolderSpendsAnEarlierToken)
{
    juce::String token;
    {
        ProgramLock old (folder);
        ASSERT_TRUE (old.tryToTake());
        token = old.beginRestart();
        ASSERT_TRUE (ProgramLock::holdsRestartToken (folder, token));
    }

    ProgramLock next (folder);
    ASSERT_TRUE (next.tryToTake());
    EXPECT_FALSE (ProgramLock::holdsRestartToken (folder, token));
    EXPECT_FALSE (ProgramLock::getRestartFile (folder).exists());
}
} // namespace
