/*
 * Checks how a second start of the program hands its command line to the running one over a Unix
 * socket, both through whole channels and on the bytes alone. For a hand-over, a first channel
 * listens in a temporary folder with a Receiver's callback, and a second channel or a raw client
 * sends to the same path. The callback arrives through the message loop, so a test has to pump
 * messages before it looks at what was received. Frames built by hand supply the malformed input,
 * which the channel's own encoder would not write. Other tests call the static functions for
 * decoding, the user check and the choice of the socket's folder directly, some of them with
 * changed environment variables.
 */
#include "app/InstanceChannel.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>
#include <thread>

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
        // mkdtemp replaces the six X in place, creates the folder with mode 0700 and returns a
        // pointer to the same array. The name is therefore copied into `path` before the array
        // goes out of scope.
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
    // The callback keeps a pointer to this receiver, so the receiver has to outlive the channel
    // that holds it. The tests declare it before the channel, which destroys it after the channel.
    InstanceChannel::TokensCallback callback()
    {
        return [this] (const juce::StringArray& tokens) {
            received.push_back (tokens);
            // Once a call has come on another thread the flag stays false, whatever follows.
            allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
    }

    bool waitForCount (std::size_t count)
    {
        // Pumps messages while it waits, since the callback could not run otherwise. More arrivals
        // than asked for satisfy it too; a test that needs an exact number checks the size itself.
        return lirado::test::pumpMessagesUntil ([&] { return received.size() >= count; }, 5000);
    }

    std::vector<juce::StringArray> received;
    // Also true when nothing has arrived, so it tells something only after a wait for at least one
    // command line has succeeded.
    bool allOnMessageThread = true;
};

/** Connects to `path` as a raw client, sends `bytes`, closes its sending side and returns the reply
    byte, or nothing when the server closed without one. */
std::optional<char> sendRaw (const std::string& path, const std::string& bytes)
{
    // The steps below play a client that may send anything. MSG_NOSIGNAL makes a send to a server
    // that has already closed return an error instead of ending the test with a signal, and
    // closing the sending side lets the server see the end of a message that was cut short.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long for the address and still ends it with a zero.
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return std::nullopt;
    }

    ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown (fd, SHUT_WR);

    char reply = 0;
    // recv gives 0 when the server closed without a reply and -1 on an error; both become an empty
    // result, as a failed connect does.
    const auto count = ::recv (fd, &reply, 1, 0);
    ::close (fd);
    return count == 1 ? std::optional<char> (reply) : std::nullopt;
}

// The four bytes of `v`, lowest first, whatever the byte order of the machine: 258 gives 02 01 00
// 00.
std::string le32 (std::uint32_t v)
{
    return { static_cast<char> (v & 0xff), static_cast<char> ((v >> 8) & 0xff), static_cast<char> ((v >> 16) & 0xff),
             static_cast<char> ((v >> 24) & 0xff) };
}

// Builds a one-message command line by hand: "LRD1", the number of tokens, then for each token its
// length in bytes and the bytes without an end mark. For "a.wav" alone that is 4 + 4 + 4 + 5 = 17
// bytes. It checks no limits, so it can also carry contents that the channel has to refuse.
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
    // The first start's own "--some-flag" does not come back through its callback: the first entry
    // received below is the second start's command line.
    ASSERT_EQ (first.start ({ "--some-flag" }, receiver.callback()), Outcome::listening);
    EXPECT_TRUE (first.isListening());

    struct stat info {};
    ASSERT_EQ (::stat (socketPath.c_str(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the socket is for its owner only";

    // A space, quotation marks, letters outside ASCII and an empty argument: each has to arrive as
    // it was, neither split nor unquoted nor dropped.
    const juce::StringArray forwarded { "/music/a song.wav", "\"/music/quoted name.mp3\"", "grüße.flac", "" };
    InstanceChannel second (socketPath);
    // A start that forwards receives nothing itself, so it needs no callback.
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

    // Until here the file was there, as the stat above showed; stop() removes it while the channel
    // object still exists.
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
        // Closing the descriptor does not remove the file, and a bind to a path that exists fails.
        // The start below therefore has to notice that nobody answers there and clear the file
        // away before it can listen.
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

    // Each case breaks one rule of the frame. The truncated header ends after 6 of its 8 bytes,
    // and the token cut short announces 10 bytes but brings 3. The strings with an explicit length
    // keep bytes that a plain literal would lose: "a\0b" would end at its zero.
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
        // A refusal may come as the reply byte or as a connection closed without one. What fails
        // the case is any other reply, above all the accepting one.
        const auto reply = sendRaw (socketPath, c.bytes);
        EXPECT_TRUE (! reply.has_value() || *reply == InstanceChannel::refusedReply) << c.what;
    }

    // The same channel has now been through all the malformed messages, and still accepts a good
    // one.
    EXPECT_EQ (sendRaw (socketPath, message ({ "good.wav" })), std::optional<char> (InstanceChannel::acceptedReply));
    ASSERT_TRUE (receiver.waitForCount (1));
    // Gives a callback that was wrongly posted for a refused message time to run, so that the
    // exact count below would show it.
    lirado::test::pumpMessagesFor (50);
    ASSERT_EQ (receiver.received.size(), 1u) << "no refused message reached the callback";
    EXPECT_EQ (receiver.received[0], juce::StringArray ("good.wav"));
}

TEST (InstanceChannel, DecodingFollowsTheFrameLimits)
{
    // The tokens include an empty one and letters of more than one byte, for which the length in
    // bytes differs from the number of characters.
    const juce::StringArray tokens { "one", "", "drei vier", "ünïcödé" };
    const auto encoded = InstanceChannel::encodeTokens (tokens);
    ASSERT_FALSE (encoded.empty());

    juce::StringArray decoded;
    EXPECT_EQ (InstanceChannel::decodeTokens (encoded.data(), encoded.size(), decoded), Decoded::complete);
    EXPECT_EQ (decoded, tokens);

    // Every proper prefix is a valid beginning that needs more bytes.
    for (std::size_t length = 0; length < encoded.size(); ++length)
        EXPECT_EQ (InstanceChannel::decodeTokens (encoded.data(), length, decoded), Decoded::incomplete) << length;

    // The loop runs up to and including the limit, and so adds one token too many. An empty result
    // is how encodeTokens says that the tokens do not fit one message.
    juce::StringArray tooMany;
    for (std::uint32_t i = 0; i <= InstanceChannel::maxTokenCount; ++i)
        tooMany.add ("x");
    EXPECT_TRUE (InstanceChannel::encodeTokens (tooMany).empty());
    EXPECT_TRUE (InstanceChannel::encodeTokens ({ juce::String::repeatedString ("y", InstanceChannel::maxTokenBytes + 1) }).empty());

    // Each argument has exactly the greatest length allowed, so it is their sum that the encoder
    // has to refuse here.
    juce::StringArray manyLong;
    for (int i = 0; i < 20; ++i)
        manyLong.add (juce::String::repeatedString ("z", InstanceChannel::maxTokenBytes));
    EXPECT_TRUE (InstanceChannel::encodeTokens (manyLong).empty()) << "20 x 64 KiB exceeds the message limit";
}

TEST (InstanceChannel, PeerCheckServesOnlyTheSameUser)
{
    // The two ids have to be equal, and root is no exception in either direction: a root peer is
    // refused by user 1000, and user 1000 by a channel that root owns.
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
    // The expected owner is an argument of preparePrivateFolder, so the case of a foreign folder
    // can be tried with `uid + 1` without a second user on the machine.
    const uid_t uid = ::geteuid();

    const auto missing = base.child ("missing");
    ASSERT_TRUE (InstanceChannel::preparePrivateFolder (missing, uid));
    struct stat info {};
    // lstat describes the entry itself and does not follow a link, so this also shows that a real
    // folder was made.
    ASSERT_EQ (::lstat (missing.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_TRUE (InstanceChannel::preparePrivateFolder (missing, uid)) << "an existing private folder is reused";

    const auto open = base.child ("open");
    ASSERT_EQ (::mkdir (open.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the process's umask, while chmod sets exactly 0755.
    ASSERT_EQ (::chmod (open.c_str(), 0755), 0);
    const auto link = base.child ("link");
    // The link's target was accepted a moment ago, so a refusal can only come from the link.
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
    // The old value is copied before the variable is changed, since the pointer from getenv may
    // not outlast the change. A null `value` removes the variable, which is not the same as
    // setting it to an empty text.
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }

    // A variable that did not exist before is removed again instead of being left behind empty, so
    // later tests see the environment as it was.
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Just the pointer is kept and used again in the destructor, so the name has to live as long
    // as this object; the tests pass literals.
    const char* name;
    // Empty when the variable was not set at all; a variable set to an empty text is kept as an
    // empty string.
    std::optional<std::string> previous;
};

TEST (InstanceChannel, SocketPathPrefersAPrivateRuntimeFolder)
{
    PrivateTempFolder runtime;
    // The user's id is part of the folder's name, so each user has a folder of their own: for id
    // 1000 it is "/tmp/velmora-Lirado-1000".
    const auto fallback = "/tmp/velmora-Lirado-" + std::to_string (::geteuid()) + "/velmora-Lirado.socket";

    {
        ScopedEnvironment env ("XDG_RUNTIME_DIR", runtime.path.c_str());
        EXPECT_EQ (InstanceChannel::findSocketPath(), runtime.child ("velmora-Lirado.socket"));
    }
    {
        ScopedEnvironment env ("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ (InstanceChannel::findSocketPath(), fallback);
        // Asking for the path has also made the folder, which is why its mode can be checked
        // without a channel being started.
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
    // Two receivers, so that the test can tell which of the two instances was given the later
    // command line.
    Receiver oldReceiver, newReceiver;

    auto old = std::make_unique<InstanceChannel> (socketPath);
    ASSERT_EQ (old->start ({}, oldReceiver.callback()), Outcome::listening);

    InstanceChannel restarted (socketPath);
    // The result is `listening` although the old instance still holds the socket: the channel goes
    // on trying in the background. Whether it has the socket yet is told by isListening(), which
    // is still false below.
    ASSERT_EQ (restarted.startAfterRestart (newReceiver.callback(), 5), Outcome::listening);
    lirado::test::pumpMessagesFor (30);
    EXPECT_FALSE (restarted.isListening()) << "the old instance still holds the socket";

    old.reset(); // the old process ends; it must not remove the socket the new one is about to take
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return restarted.isListening(); }, 5000));
    // Looks for the file after both events, the old channel's end and the new one's start. If the
    // old one had removed the file afterwards, later starts would no longer find the running
    // instance.
    EXPECT_EQ (::access (socketPath.c_str(), F_OK), 0);

    InstanceChannel later (socketPath);
    EXPECT_EQ (later.start ({ "later.wav" }, nullptr), Outcome::forwarded);
    ASSERT_TRUE (newReceiver.waitForCount (1));
    EXPECT_EQ (newReceiver.received[0], juce::StringArray ("later.wav"));
    EXPECT_TRUE (oldReceiver.received.empty());
}

TEST (InstanceChannel, WithoutASafeSocketPathNothingIsStarted)
{
    // An empty path and a relative one are both refused, by a first start as well as by one after
    // a restart, and leave the channel not listening.
    for (const char* path : { "", "relative.socket" })
    {
        InstanceChannel channel (path);
        EXPECT_EQ (channel.start ({ "a.wav" }, [] (const juce::StringArray&) {}), Outcome::failed) << path;
        EXPECT_EQ (channel.startAfterRestart ([] (const juce::StringArray&) {}), Outcome::failed) << path;
        EXPECT_FALSE (channel.isListening());
    }
    // A lock file named after an empty path with ".lock" added would end up in the working folder
    // under this name.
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
    // No messages were pumped since the reply came, so the callback cannot have run yet. The
    // command line is still waiting at this moment, and stop() has to drop it.
    first.stop();
    lirado::test::pumpMessagesFor (50);
    EXPECT_TRUE (receiver.received.empty());
}
} // namespace

namespace
{
/** Reads `messages` as they would arrive: their bytes run together, then cut in pieces of `chunk`
    bytes. */
Decoded readInChunks (const std::vector<std::vector<char>>& messages, std::size_t chunk, juce::StringArray& tokens)
{
    // Joining the messages first lets a piece reach across the border between two of them, as it
    // can on a stream socket, which keeps no borders.
    std::vector<char> stream;
    for (const auto& message : messages)
        stream.insert (stream.end(), message.begin(), message.end());

    InstanceChannel::MessageReader reader;
    // Reading goes on while more bytes are needed and stops at the first other state, so a
    // malformed message is not followed by further bytes. The last piece may be shorter: 10 bytes
    // in pieces of 4 are read as 4, 4 and 2.
    auto state = Decoded::incomplete;
    for (std::size_t at = 0; at < stream.size() && state == Decoded::incomplete; at += chunk)
        state = reader.add (stream.data() + at, std::min (chunk, stream.size() - at));
    tokens = reader.getTokens();
    return state;
}

// Builds one part of a longer command line by hand: "LRD2", the part's size, its flags and the
// number of pieces, 16 bytes together, then each piece as a length and its bytes. The size
// includes the header, so a part with just "a.wav" says 16 + 4 + 5 = 25. A piece marked as
// continued has the flag set within its length, and its token goes on in the next piece, which may
// lie in the next part.
std::string part (std::uint32_t flags, std::initializer_list<std::pair<std::string, bool>> pieces)
{
    std::string body;
    for (const auto& [bytes, continues] : pieces)
        body += le32 (static_cast<std::uint32_t> (bytes.size()) | (continues ? InstanceChannel::continuedPieceFlag : 0u)) + bytes;
    return "LRD2" + le32 (static_cast<std::uint32_t> (16 + body.size())) + le32 (flags) + le32 (static_cast<std::uint32_t> (pieces.size())) + body;
}
} // namespace

TEST (InstanceChannel, CommandLinesBeyondOneMessageGoInParts)
{
    juce::StringArray manyFiles;
    for (int i = 0; i < 1101; ++i)
        manyFiles.add ("/music/file " + juce::String (i) + ".flac");

    // Neighbouring arguments consist of different digits, so pieces that were swapped or joined to
    // the wrong argument would show in the comparison.
    juce::StringArray manyLong;
    for (int i = 0; i < 20; ++i)
        manyLong.add (juce::String::repeatedString (juce::String (i % 10), InstanceChannel::maxTokenBytes));

    // Many arguments with hardly any bytes: with 4 bytes of length for each they come to about 12
    // KB, so here it is the number of arguments that calls for parts.
    juce::StringArray emptyOnes;
    for (int i = 0; i < 3000; ++i)
        emptyOnes.add ({});

    // Two-byte letters: a piece of 64 KiB ends in the middle of one.
    const auto umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 70000);

    const struct
    {
        const char* what;
        juce::StringArray tokens;
    } cases[] = {
        { "1101 files", manyFiles },
        { "one argument of 100 000 characters", { "/music/a.flac", juce::String::repeatedString ("x", 100000) } },
        { "20 arguments of 64 KiB", manyLong },
        { "a long argument of two-byte letters", { umlauts, "after.wav" } },
        { "3000 empty arguments", emptyOnes },
    };

    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver receiver;
    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({}, receiver.callback()), Outcome::listening);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Confirms that the case is what it is meant to be. If a limit were raised so far that the
        // command line fitted one message, the parts would no longer be tested.
        EXPECT_TRUE (InstanceChannel::encodeTokens (c.tokens).empty()) << "more than one message holds";
        const auto messages = InstanceChannel::encodeMessages (c.tokens);
        ASSERT_FALSE (messages.empty());
        EXPECT_EQ (std::string (messages[0].data(), 4), "LRD2");

        for (const auto& message : messages)
            EXPECT_LE (message.size(), InstanceChannel::maxMessageBytes);

        // The same bytes are read nearly at once, in middling pieces and in pieces of 7 bytes. The
        // last are shorter than a part's 16-byte header, so headers and length fields arrive
        // divided as well.
        for (const std::size_t chunk : { std::size_t (1) << 20, std::size_t (4096), std::size_t (7) })
        {
            juce::StringArray read;
            EXPECT_EQ (readInChunks (messages, chunk, read), Decoded::complete) << chunk;
            EXPECT_TRUE (read == c.tokens) << chunk;
        }

        // Handed over through the channel, the running instance gets the whole command line once.
        const auto before = receiver.received.size();
        InstanceChannel second (socketPath);
        EXPECT_EQ (second.start (c.tokens, nullptr), Outcome::forwarded);
        // One receiver serves all the cases, so the wait is for one more than it held before this
        // hand-over.
        ASSERT_TRUE (receiver.waitForCount (before + 1));
        EXPECT_TRUE (receiver.received.back() == c.tokens);
    }

    // What fits one message still goes as one, as every running instance reads it.
    const juce::StringArray few { "a.wav", "b.wav" };
    // The bytes have to equal those of encodeTokens, which begin with "LRD1", and not be a single
    // part that begins with "LRD2".
    EXPECT_EQ (InstanceChannel::encodeMessages (few), std::vector<std::vector<char>> { InstanceChannel::encodeTokens (few) });
}

TEST (InstanceChannel, ACommandLineThatCannotBeHandedOverIsSaidSo)
{
    PrivateTempFolder folder;
    const auto socketPath = folder.child ("instance.socket");
    Receiver receiver;
    InstanceChannel first (socketPath);
    ASSERT_EQ (first.start ({}, receiver.callback()), Outcome::listening);

    juce::StringArray tooMany;
    tooMany.ensureStorageAllocated (static_cast<int> (InstanceChannel::maxHandedTokens) + 1);
    // Empty tokens, one more than may be handed over: their number alone goes beyond the limit,
    // even when they are divided into parts.
    for (std::uint32_t i = 0; i <= InstanceChannel::maxHandedTokens; ++i)
        tooMany.add ({});
    EXPECT_TRUE (InstanceChannel::encodeMessages (tooMany).empty());

    InstanceChannel second (socketPath);
    // The command line is given up and the reason returned. The start neither sends a shortened
    // list nor opens a channel of its own beside the running one.
    EXPECT_EQ (second.start (tooMany, nullptr), Outcome::tooLarge);
    EXPECT_FALSE (second.isListening()) << "a running instance keeps its channel";
    EXPECT_TRUE (first.isListening());

    // A running instance that reads one message only (an older one) refuses parts: said, not run on alone.
    PrivateTempFolder oldFolder;
    const auto oldPath = oldFolder.child ("instance.socket");
    // A bare listening socket plays the older instance, since an InstanceChannel of this program
    // would accept the parts.
    const int listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", oldPath.c_str());
    ASSERT_EQ (::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    // Listening begins before the thread is started, so the connection below is queued even when
    // the thread has not reached accept yet.
    ASSERT_EQ (::listen (listener, 4), 0);
    // The answer has to come from another thread, because start() waits for it on this one.
    std::thread oldInstance ([listener] {
        const int connection = ::accept (listener, nullptr, nullptr);
        char header[4] {};
        ::recv (connection, header, sizeof (header), MSG_WAITALL);
        // Looks at the first four bytes alone, which is enough to tell one message from parts, and
        // answers with one byte as the real channel does.
        const char reply = std::memcmp (header, "LRD1", 4) == 0 ? InstanceChannel::acceptedReply : InstanceChannel::refusedReply;
        ::send (connection, &reply, 1, MSG_NOSIGNAL);
        ::close (connection);
    });
    InstanceChannel toOld (oldPath);
    // 100 000 bytes are more than the 64 KiB that one token may have, so this command line goes
    // out in parts and meets the refusal.
    EXPECT_EQ (toOld.start ({ "/music/a.flac", juce::String::repeatedString ("x", 100000) }, nullptr), Outcome::refused);
    // The thread uses the listening socket, so it is waited for before the socket is closed.
    oldInstance.join();
    ::close (listener);
}

TEST (InstanceChannel, MalformedPartsAreRefused)
{
    // A valid part, read first to show that part() builds what the reader accepts. Without this,
    // the cases below could be malformed for a reason other than the one they name.
    const auto good = part (InstanceChannel::lastPartFlag, { { "a.wav", false } });
    juce::StringArray tokens;
    {
        InstanceChannel::MessageReader reader;
        ASSERT_EQ (reader.add (good.data(), good.size()), Decoded::complete);
        EXPECT_EQ (reader.getTokens(), juce::StringArray ("a.wav"));
    }

    // The sizes are chosen so that one rule at a time is broken. A size of 20 leaves 4 bytes after
    // the 16-byte header, room for one length field: enough to announce a piece that is too long,
    // too little for the two pieces of another case. In the divided letter, c3 opens a two-byte
    // letter that 41 cannot end, which shows when the two pieces are joined.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a token left open at the last part", part (InstanceChannel::lastPartFlag, { { "a", true } }) },
        { "bytes after the last part", good + "LRD2" },
        { "an unknown flag", part (2 | InstanceChannel::lastPartFlag, { { "a", false } }) },
        { "a piece longer than the limit", "LRD2" + le32 (20) + le32 (1) + le32 (1) + le32 (InstanceChannel::maxTokenBytes + 1) },
        { "a part longer than the limit", "LRD2" + le32 (InstanceChannel::maxMessageBytes + 1) + le32 (1) + le32 (0) },
        { "a part shorter than its header", "LRD2" + le32 (8) + le32 (1) + le32 (0) },
        { "pieces beyond the part's size", "LRD2" + le32 (20) + le32 (1) + le32 (2) + le32 (0) + le32 (0) },
        { "invalid UTF-8 across pieces", part (0, { { "\xc3", true } }) + part (InstanceChannel::lastPartFlag, { { "\x41", false } }) },
        { "an embedded zero", part (InstanceChannel::lastPartFlag, { { std::string ("a\0b", 3), false } }) },
        { "a one-message command line after a part", part (0, { { "a", false } }) + message ({ "b" }) },
    };

    for (const auto& c : cases)
    {
        // A fresh reader for each case, so that nothing is left over from the one before. The
        // result has to be `malformed`; `incomplete` would leave the channel waiting for more
        // bytes.
        InstanceChannel::MessageReader reader;
        EXPECT_EQ (reader.add (c.bytes.data(), c.bytes.size()), Decoded::malformed) << c.what;
    }
}

TEST (InstanceChannel, ASocketFolderTakenByAnotherUserIsPassedOverByEveryStart)
{
    PrivateTempFolder temporary;
    // The mode of a shared temporary folder: everyone may create entries in it, but the sticky bit
    // lets users remove only their own.
    ASSERT_EQ (::chmod (temporary.path.c_str(), 01777), 0);
    ScopedEnvironment runtime ("XDG_RUNTIME_DIR", nullptr);
    // The slash at the end is there on purpose: getTemporaryFolder has to return the folder
    // without it, as the next check shows. The runtime folder is unset above because it would be
    // preferred to this one.
    ScopedEnvironment tmpdir ("TMPDIR", (temporary.path + "/").c_str());
    EXPECT_EQ (InstanceChannel::getTemporaryFolder(), temporary.path);

    const auto uid = std::to_string (::geteuid());
    const auto name = [&] (const std::string& suffix) { return temporary.child ("velmora-Lirado-" + uid + suffix); };
    const auto socketIn = [] (const std::string& folder) { return folder + "/velmora-Lirado.socket"; };

    // Taken: by another user when the test runs as root, else open to others (refused alike).
    const auto take = [&] (const std::string& folder) {
        // Creating the folder has to succeed, so whatever had this name must be removed before.
        // Giving it to user 65534 needs root; otherwise mode 0755 leads to the same refusal.
        ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
        if (::geteuid() == 0)
            ASSERT_EQ (::chown (folder.c_str(), 65534, 65534), 0);
        else
            ASSERT_EQ (::chmod (folder.c_str(), 0755), 0);
    };

    EXPECT_EQ (InstanceChannel::findSocketPath(), socketIn (name (""))) << "free: the first name";
    // The call above has created the folder, which would make the mkdir in `take` fail.
    juce::File (name ("")).deleteRecursively();

    take (name (""));
    EXPECT_EQ (InstanceChannel::findSocketPath(), socketIn (name ("-1")));
    EXPECT_EQ (InstanceChannel::findSocketPath(), socketIn (name ("-1"))) << "a later start finds the same folder";

    // The name after the one in use is taken now. The search goes from the first name upwards and
    // stops at the user's own folder "-1", so it does not get as far as "-2".
    take (name ("-2"));
    EXPECT_EQ (InstanceChannel::findSocketPath(), socketIn (name ("-1"))) << "the folder already made stays the one";
    juce::File (name ("-1")).deleteRecursively();
    // Now the first name, "-1" and "-2" all belong to others, so the search goes on to "-3" and
    // creates that folder.
    take (name ("-1"));
    EXPECT_EQ (InstanceChannel::findSocketPath(), socketIn (name ("-3")));

    // Every name taken: no channel.
    for (int suffix = 3; suffix <= InstanceChannel::maxSocketFolderSuffix; ++suffix)
    {
        // The check above has left the user's own "-3" behind, which has to go before it can be
        // taken. For the higher suffixes there is nothing to delete.
        juce::File (name ("-" + std::to_string (suffix))).deleteRecursively();
        take (name ("-" + std::to_string (suffix)));
    }
    // The search ends at the greatest suffix and returns an empty path, with which a channel's
    // start fails, as an earlier test shows.
    EXPECT_EQ (InstanceChannel::findSocketPath(), "");
}
