#include "app/InstanceChannel.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using velmora::Lirado::InstanceChannel;
using Outcome = InstanceChannel::Outcome;
using Decoded = InstanceChannel::Decoded;

/** A fresh private folder (0700) under the system's temporary folder, removed afterwards. */
class PrivateTempFolder
{
public:
    PrivateTempFolder()
    {
        char pattern[] = "/tmp/lirado-instance-test-XXXXXX";
        const char* made = ::mkdtemp (pattern);
        EXPECT_NE (made, nullptr);
        path = made != nullptr ? made : "";
    }

    ~PrivateTempFolder() { juce::File (path).deleteRecursively(); }

    std::string child (const std::string& name) const { return path + "/" + name; }

    std::string path;
};

/** Records the forwarded command lines and the thread they arrived on. */
struct Receiver
{
    InstanceChannel::TokensCallback callback()
    {
        return [this] (const juce::StringArray& tokens) {
            received.push_back (tokens);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
    }

    bool waitForCount (std::size_t count)
    {
        return lirado::test::pumpMessagesUntil ([&] { return received.size() >= count; }, 5000);
    }

    std::vector<juce::StringArray> received;
    bool allOnMessageThread = true;
};

/** Connects to `path` as a raw client, sends `bytes`, closes its sending side and returns the reply
    byte, or nothing when the server closed without one. */
std::optional<char> sendRaw (const std::string& path, const std::string& bytes)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return std::nullopt;
    }

    ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown (fd, SHUT_WR);

    char reply = 0;
    const auto count = ::recv (fd, &reply, 1, 0);
    ::close (fd);
    return count == 1 ? std::optional<char> (reply) : std::nullopt;
}

std::string le32 (std::uint32_t v)
{
    return { static_cast<char> (v & 0xff), static_cast<char> ((v >> 8) & 0xff), static_cast<char> ((v >> 16) & 0xff),
             static_cast<char> ((v >> 24) & 0xff) };
}

std::string message (std::initializer_list<std::string> tokens)
{
    std::string out = "LRD1" + le32 (static_cast<std::uint32_t> (tokens.size()));
    for (const auto& token : tokens)
        out += le32 (static_cast<std::uint32_t> (token.size())) + token;
    return out;
}

TEST (InstanceChannel, SecondStartHandsItsCommandLineToTheFirst)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver receiver;

    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({ "--some-flag" }, receiver.callback()), Outcome::listening);
    EXPECT_TRUE (first.isListening());

    struct stat info {};
    ASSERT_EQ (::stat (socketPath.c_str(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the socket is for its owner only";

    const juce::StringArray forwarded { "/music/a song.wav", "\"/music/quoted name.mp3\"", "grüße.flac", "" };
    InstanceChannel second (socketPath);
    EXPECT_EQ (second.start (forwarded, nullptr), Outcome::forwarded);
    EXPECT_FALSE (second.isListening());

    ASSERT_TRUE (receiver.waitForCount (1));
    EXPECT_EQ (receiver.received[0], forwarded);
    EXPECT_TRUE (receiver.allOnMessageThread);

    // A start without arguments is forwarded too (the running instance then opens nothing).
    InstanceChannel third (socketPath);
    EXPECT_EQ (third.start ({}, nullptr), Outcome::forwarded);
    ASSERT_TRUE (receiver.waitForCount (2));
    EXPECT_TRUE (receiver.received[1].isEmpty());

    first.stop();
    EXPECT_NE (::access (socketPath.c_str(), F_OK), 0) << "stopping removes the socket";
}

TEST (InstanceChannel, SocketLeftByACrashedInstanceIsTakenOver)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");

    {
        // A bound socket that nobody listens on any more, as a killed first instance leaves it.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", socketPath.c_str());
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
        ASSERT_EQ (::access (socketPath.c_str(), F_OK), 0);
    }

    Receiver receiver;
    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({}, receiver.callback()), Outcome::listening);

    InstanceChannel second (socketPath);
    EXPECT_EQ (second.start ({ "after-crash.wav" }, nullptr), Outcome::forwarded);
    ASSERT_TRUE (receiver.waitForCount (1));
    EXPECT_EQ (receiver.received[0], juce::StringArray ("after-crash.wav"));
}

TEST (InstanceChannel, MalformedMessagesAreRefusedAndTheChannelKeepsWorking)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver receiver;
    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({}, receiver.callback()), Outcome::listening);

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "wrong magic", "XXXX" + le32 (0) },
        { "truncated header", "LRD1" + le32 (1).substr (0, 2) },
        { "token cut short", "LRD1" + le32 (1) + le32 (10) + "abc" },
        { "too many tokens", "LRD1" + le32 (InstanceChannel::maxTokenCount + 1) },
        { "token too long", "LRD1" + le32 (1) + le32 (InstanceChannel::maxTokenBytes + 1) },
        { "bytes after the message", message ({ "a.wav" }) + "junk" },
        { "invalid UTF-8", message ({ std::string ("\xff\xfe", 2) }) },
        { "embedded zero", message ({ std::string ("a\0b", 3) }) },
        { "nothing at all", "" },
    };

    for (const auto& c : cases)
    {
        const auto reply = sendRaw (socketPath, c.bytes);
        EXPECT_TRUE (! reply.has_value() || *reply == InstanceChannel::refusedReply) << c.what;
    }

    EXPECT_EQ (sendRaw (socketPath, message ({ "good.wav" })), std::optional<char> (InstanceChannel::acceptedReply));
    ASSERT_TRUE (receiver.waitForCount (1));
    lirado::test::pumpMessagesFor (50);
    ASSERT_EQ (receiver.received.size(), 1u) << "no refused message reached the callback";
    EXPECT_EQ (receiver.received[0], juce::StringArray ("good.wav"));
}

TEST (InstanceChannel, DecodingFollowsTheFrameLimits)
{
    const juce::StringArray tokens { "one", "", "drei vier", "ünïcödé" };
    const auto encoded = InstanceChannel::encodeTokens (tokens);
    ASSERT_FALSE (encoded.empty());

    juce::StringArray decoded;
    EXPECT_EQ (InstanceChannel::decodeTokens (encoded.data(), encoded.size(), decoded), Decoded::complete);
    EXPECT_EQ (decoded, tokens);

    // Every proper prefix is a valid beginning that needs more bytes.
    for (std::size_t length = 0; length < encoded.size(); ++length)
        EXPECT_EQ (InstanceChannel::decodeTokens (encoded.data(), length, decoded), Decoded::incomplete) << length;

    juce::StringArray tooMany;
    for (std::uint32_t i = 0; i <= InstanceChannel::maxTokenCount; ++i)
        tooMany.add ("x");
    EXPECT_TRUE (InstanceChannel::encodeTokens (tooMany).empty());
    EXPECT_TRUE (InstanceChannel::encodeTokens ({ juce::String::repeatedString ("y", InstanceChannel::maxTokenBytes + 1) }).empty());

    juce::StringArray manyLong;
    for (int i = 0; i < 20; ++i)
        manyLong.add (juce::String::repeatedString ("z", InstanceChannel::maxTokenBytes));
    EXPECT_TRUE (InstanceChannel::encodeTokens (manyLong).empty()) << "20 x 64 KiB exceeds the message limit";
}

TEST (InstanceChannel, PeerCheckServesOnlyTheSameUser)
{
    const struct
    {
        uid_t peer, own;
        bool allowed;
    } cases[] = {
        { 1000, 1000, true }, { 0, 0, true }, { 1001, 1000, false }, { 0, 1000, false }, { 1000, 0, false },
        { 65534, 1000, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstanceChannel::isPeerAllowed (c.peer, c.own), c.allowed) << c.peer << " -> " << c.own;
}

TEST (InstanceChannel, PrivateFolderIsCreatedOrCheckedBeforeUse)
{
    PrivateTempFolder base;
    const uid_t uid = ::geteuid();

    const auto missing = base.child ("missing");
    ASSERT_TRUE (InstanceChannel::preparePrivateFolder (missing, uid));
    struct stat info {};
    ASSERT_EQ (::lstat (missing.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_TRUE (InstanceChannel::preparePrivateFolder (missing, uid)) << "an existing private folder is reused";

    const auto open = base.child ("open");
    ASSERT_EQ (::mkdir (open.c_str(), 0700), 0);
    ASSERT_EQ (::chmod (open.c_str(), 0755), 0);
    const auto link = base.child ("link");
    ASSERT_EQ (::symlink (missing.c_str(), link.c_str()), 0);
    const auto file = base.child ("file");
    ASSERT_TRUE (juce::File (file).replaceWithText ("x"));

    const struct
    {
        std::string path;
        uid_t owner;
        bool accepted;
    } cases[] = {
        { open, uid, false },       // readable by others
        { link, uid, false },       // a symbolic link, even to a private folder
        { file, uid, false },       // not a folder
        { "relative/folder", uid, false },
        { missing, uid + 1, false }, // owned by someone else
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstanceChannel::preparePrivateFolder (c.path, c.owner), c.accepted) << c.path;
}

/** Sets or clears an environment variable for its lifetime. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

TEST (InstanceChannel, SocketPathPrefersAPrivateRuntimeFolder)
{
    PrivateTempFolder runtime;
    const auto fallback = "/tmp/velmora-Lirado-" + std::to_string (::geteuid()) + "/velmora-Lirado.socket";

    {
        ScopedEnvironment env ("XDG_RUNTIME_DIR", runtime.path.c_str());
        EXPECT_EQ (InstanceChannel::findSocketPath(), runtime.child ("velmora-Lirado.socket"));
    }
    {
        ScopedEnvironment env ("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ (InstanceChannel::findSocketPath(), fallback);
        struct stat info {};
        ASSERT_EQ (::lstat (juce::File (fallback).getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u);
    }
    {
        ASSERT_EQ (::chmod (runtime.path.c_str(), 0755), 0);
        ScopedEnvironment env ("XDG_RUNTIME_DIR", runtime.path.c_str());
        EXPECT_EQ (InstanceChannel::findSocketPath(), fallback) << "a runtime folder open to others is not used";
    }
}

TEST (InstanceChannel, RestartedInstanceTakesOverOnceTheOldOneHasGone)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver oldReceiver, newReceiver;

    auto old = std::make_unique<InstanceChannel> (socketPath);
    ASSERT_EQ (old->start ({}, oldReceiver.callback()), Outcome::listening);

    InstanceChannel restarted (socketPath);
    ASSERT_EQ (restarted.startAfterRestart (newReceiver.callback(), 5), Outcome::listening);
    lirado::test::pumpMessagesFor (30);
    EXPECT_FALSE (restarted.isListening()) << "the old instance still holds the socket";

    old.reset(); // the old process ends; it must not remove the socket the new one is about to take
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return restarted.isListening(); }, 5000));
    EXPECT_EQ (::access (socketPath.c_str(), F_OK), 0);

    InstanceChannel later (socketPath);
    EXPECT_EQ (later.start ({ "later.wav" }, nullptr), Outcome::forwarded);
    ASSERT_TRUE (newReceiver.waitForCount (1));
    EXPECT_EQ (newReceiver.received[0], juce::StringArray ("later.wav"));
    EXPECT_TRUE (oldReceiver.received.empty());
}

TEST (InstanceChannel, WithoutASafeSocketPathNothingIsStarted)
{
    for (const char* path : { "", "relative.socket" })
    {
        InstanceChannel channel (path);
        EXPECT_EQ (channel.start ({ "a.wav" }, [] (const juce::StringArray&) {}), Outcome::failed) << path;
        EXPECT_EQ (channel.startAfterRestart ([] (const juce::StringArray&) {}), Outcome::failed) << path;
        EXPECT_FALSE (channel.isListening());
    }
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (".lock").exists());
}

TEST (InstanceChannel, NoCallbackAfterStop)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver receiver;
    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({}, receiver.callback()), Outcome::listening);

    // Accepted and posted, but the channel stops before the message thread gets to it.
    EXPECT_EQ (sendRaw (socketPath, message ({ "late.wav" })), std::optional<char> (InstanceChannel::acceptedReply));
    first.stop();
    lirado::test::pumpMessagesFor (50);
    EXPECT_TRUE (receiver.received.empty());
}
} // namespace
