/*
 * Hands the command-line tokens of a later start to the instance that already runs, over a Unix
 * domain socket. start first acts as a client and forwards its tokens; only when nobody listens
 * does it bind the socket and start a serving thread. startAfterRestart skips the forwarding and
 * lets that thread wait for the socket. The thread decodes a connection's bytes with
 * MessageReader, queues the tokens for the message thread and answers with one byte. A lock file
 * orders the takeover between processes, and a pipe wakes the thread so that stop can join it
 * before closing what it uses.
 */
#include "app/InstanceChannel.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
// The first mark opens a message that holds all tokens, the second opens one part of a longer
// hand-over. They differ only in the fourth byte, so the reader needs all four to tell them apart.
constexpr char magic[4] = { 'L', 'R', 'D', '1' };
constexpr char partMagic[4] = { 'L', 'R', 'D', '2' };
// Applies to each single receive or send, not to a connection as a whole.
constexpr int serverIoTimeoutMs = 2000;
constexpr const char* socketFileName = "velmora-Lirado.socket";

// Writes the lowest byte first whatever the machine's byte order: 258 (0x0102) becomes 02 01 00
// 00.
void appendUint32 (std::vector<char>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back (static_cast<char> ((value >> shift) & 0xffu));
}

// The caller must have checked that four bytes are there. The cast to unsigned char keeps a byte
// such as 0x80 from being sign-extended into the higher bytes.
std::uint32_t readUint32 (const char* p)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (p[i]);
    return value;
}

// The rest below a second goes into microseconds: 2500 ms gives 2 s and 500000 us. A time-out of
// zero would mean waiting without limit.
void setIoTimeouts (int fd, int timeoutMs)
{
    timeval tv {};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
}

// The kernel supplies the peer's user id, so it does not depend on anything the peer sends.
// Failing to obtain it counts as a foreign user.
bool peerIsOwnUser (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);
    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof (credentials))
        return false;
    return InstanceChannel::isPeerAllowed (credentials.uid, ::geteuid());
}

bool sendAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone away into an error return; otherwise SIGPIPE would by default end the process.
        const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t> (sent);
    }
    return true;
}

bool makeAddress (const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero; a longer one is refused, since a
    // shortened path would name another file.
    if (path.empty() || path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/** Serialises the check-and-take-over of the socket between starts that race each other. */
class FolderLock
{
public:
    explicit FolderLock (const std::string& socketPath)
    {
        // The lock has a file of its own because the socket file is removed and created anew while
        // the lock is held. O_NOFOLLOW makes the open fail when the name is a symbolic link.
        fd = ::open ((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
    }

    ~FolderLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }

    FolderLock (const FolderLock&) = delete;
    FolderLock& operator= (const FolderLock&) = delete;

    bool isHeld() const noexcept { return fd >= 0; }

private:
    int fd = -1;
};

bool isPrivateFolderOf (const struct stat& info, uid_t ownerUid)
{
    // No permission bit may be set for group or others: 0700 passes, while 0750 leaves 050 after
    // the mask and fails.
    return S_ISDIR (info.st_mode) && info.st_uid == ownerUid && (info.st_mode & 077) == 0;
}
} // namespace

/** The callback and whether it may still be called; touched only on the message thread. */
struct InstanceChannel::Delivery
{
    TokensCallback callback;
    // Cleared by stop, so a delivery already queued on the message thread then does nothing.
    bool active = true;
};

// The path is not checked here; start and startAfterRestart refuse an empty or relative one.
InstanceChannel::InstanceChannel (std::string path) : socketPath (std::move (path)) {}

InstanceChannel::~InstanceChannel()
{
    stop();
}

bool InstanceChannel::isPeerAllowed (uid_t peerUid, uid_t ownUid) noexcept
{
    return peerUid == ownUid;
}

bool InstanceChannel::preparePrivateFolder (const std::string& folder, uid_t ownerUid)
{
    if (folder.empty() || folder.front() != '/')
        return false;

    // An existing folder is no failure yet: the check below decides whether it can be used. Its
    // permissions are not changed.
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    // lstat looks at the name itself, so a symbolic link is refused even if it leads to a private
    // folder.
    return ::lstat (folder.c_str(), &info) == 0 && isPrivateFolderOf (info, ownerUid);
}

std::string InstanceChannel::getTemporaryFolder()
{
    if (const char* temporary = std::getenv ("TMPDIR"); temporary != nullptr && temporary[0] == '/')
    {
        std::string folder (temporary);
        // Trailing slashes go, so "/var/tmp//" becomes "/var/tmp". A lone "/" stays, and
        // findSocketPath treats it separately to avoid a double slash.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }

    return "/tmp";
}

std::string InstanceChannel::findSocketPath()
{
    const uid_t uid = ::geteuid();
    std::string folder;

    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        struct stat info {};
        if (::stat (runtime, &info) == 0 && isPrivateFolderOf (info, uid))
            folder = runtime;
    }

    // A name another user has taken first (anyone may make folders in the temporary folder) is
    // passed over for the next; the running instance walked the same names and stopped at its own.
    const auto base = (getTemporaryFolder() == "/" ? std::string() : getTemporaryFolder()) + "/velmora-Lirado-" + std::to_string (uid);

    // Skipped when the runtime folder was accepted. For user 1000 and "/tmp" the names tried are
    // /tmp/velmora-Lirado-1000, then the same with "-1", "-2" and so on. Changing this order would
    // keep instances from finding each other.
    for (int suffix = 0; folder.empty() && suffix <= maxSocketFolderSuffix; ++suffix)
    {
        const auto candidate = suffix == 0 ? base : base + "-" + std::to_string (suffix);
        if (preparePrivateFolder (candidate, uid))
            folder = candidate;
    }

    if (folder.empty())
        return {};

    auto path = folder + "/" + socketFileName;
    sockaddr_un address;
    // A path too long for a socket address gives an empty string, which start answers with
    // Outcome::failed.
    return makeAddress (path, address) ? path : std::string();
}

// Layout: the mark, the token count, then each token as a length and its UTF-8 bytes. The single
// token "ab" takes 4 + 4 + 4 + 2 = 14 bytes. An empty result means that the tokens do not fit one
// message; it cannot be mistaken for a message, as even no tokens give 8 bytes.
std::vector<char> InstanceChannel::encodeTokens (const juce::StringArray& tokens)
{
    if (static_cast<std::uint32_t> (tokens.size()) > maxTokenCount)
        return {};

    std::vector<char> out (magic, magic + 4);
    appendUint32 (out, static_cast<std::uint32_t> (tokens.size()));

    for (const auto& token : tokens)
    {
        const auto bytes = token.getNumBytesAsUTF8();
        if (bytes > maxTokenBytes || out.size() + 4 + bytes > maxMessageBytes)
            return {};
        appendUint32 (out, static_cast<std::uint32_t> (bytes));
        const char* utf8 = token.toRawUTF8();
        out.insert (out.end(), utf8, utf8 + bytes);
    }

    return out;
}

// Decodes from the first byte on each call, so the caller passes everything received so far.
// Incomplete means that more bytes may still make it valid, malformed that none can. The tokens
// are handed out only when complete.
InstanceChannel::Decoded InstanceChannel::decodeTokens (const char* data, std::size_t size, juce::StringArray& tokens)
{
    tokens.clear();

    if (size > maxMessageBytes)
        return Decoded::malformed;

    // Compares just the bytes that have arrived: a wrong start is refused at once, a short but
    // right one goes on to be incomplete.
    if (std::memcmp (data, magic, std::min<std::size_t> (size, 4)) != 0)
        return Decoded::malformed;

    if (size < 8)
        return Decoded::incomplete;

    const auto count = readUint32 (data + 4);
    if (count > maxTokenCount)
        return Decoded::malformed;

    std::size_t position = 8;
    juce::StringArray parsed;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        // position never passes size, because each length is checked before it is added, so this
        // unsigned subtraction cannot wrap round.
        if (size - position < 4)
            return Decoded::incomplete;

        const auto length = readUint32 (data + position);
        position += 4;

        // Must come before the check for missing bytes: a length beyond the limits would otherwise
        // be reported as incomplete and keep the reader waiting.
        if (length > maxTokenBytes || position + length > maxMessageBytes)
            return Decoded::malformed;

        if (size - position < length)
            return Decoded::incomplete;

        const char* text = data + position;
        // A zero byte is valid UTF-8 but would end the juce::String early, so it is refused
        // separately.
        if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length))
            || std::memchr (text, 0, length) != nullptr)
            return Decoded::malformed;

        parsed.add (juce::String::fromUTF8 (text, static_cast<int> (length)));
        position += length;
    }

    // Bytes after the last token are an error, since a connection carries a single hand-over.
    if (position != size)
        return Decoded::malformed;

    tokens = std::move (parsed);
    return Decoded::complete;
}

// Prefers the one-message form and falls back to parts when a count or size limit rules it out. An
// empty result means that even the limits for a whole hand-over are exceeded.
std::vector<std::vector<char>> InstanceChannel::encodeMessages (const juce::StringArray& tokens)
{
    if (auto single = encodeTokens (tokens); ! single.empty())
        return { std::move (single) };

    std::uint64_t total = 0;
    for (const auto& token : tokens)
        total += token.getNumBytesAsUTF8();

    if (static_cast<std::uint64_t> (tokens.size()) > maxHandedTokens || total > maxHandedBytes)
        return {};

    std::vector<std::vector<char>> parts;
    std::vector<char> part;
    std::uint32_t pieces = 0;

    const auto openPart = [&] {
        part.assign (partMagic, partMagic + 4);
        appendUint32 (part, 0); // size, set when the part is closed
        appendUint32 (part, 0); // flags
        appendUint32 (part, 0); // piece count
        pieces = 0;
    };

    const auto setUint32 = [] (std::vector<char>& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t> (i)] = static_cast<char> ((value >> (8 * i)) & 0xffu);
    };

    const auto closePart = [&] (bool last) {
        // The stored size includes the part's header, as readParts expects. These three fields lie
        // at offsets 4, 8 and 12, behind the mark.
        setUint32 (part, 4, static_cast<std::uint32_t> (part.size()));
        setUint32 (part, 8, last ? lastPartFlag : 0u);
        setUint32 (part, 12, pieces);
        parts.push_back (std::move (part));
        part.clear();
    };

    openPart();

    for (const auto& token : tokens)
    {
        const char* bytes = token.toRawUTF8();
        std::size_t remaining = token.getNumBytesAsUTF8();

        // A piece at least, even for an empty token; a long token goes on in the next piece.
        do
        {
            // A piece needs four bytes for its length and, if anything of the token remains, room
            // for at least one byte of it. That way each piece of a non-empty token makes
            // progress.
            if (pieces == maxTokenCount || part.size() + 4 + (remaining > 0 ? 1 : 0) > maxMessageBytes)
            {
                closePart (false);
                openPart();
            }

            const auto room = maxMessageBytes - part.size() - 4;
            // With 10 bytes of room left, a token of 25 bytes puts 10 here, flagged as continued;
            // the part is then full, and the other 15 follow in the next part without the flag,
            // provided the piece limit allows 15.
            const auto length = std::min<std::size_t> ({ remaining, static_cast<std::size_t> (maxTokenBytes), room });
            const bool continues = length < remaining;
            appendUint32 (part, static_cast<std::uint32_t> (length) | (continues ? continuedPieceFlag : 0u));
            part.insert (part.end(), bytes, bytes + length);
            bytes += length;
            remaining -= length;
            ++pieces;
        } while (remaining > 0);
    }

    closePart (true);
    return parts;
}

// Takes the bytes in chunks of whatever size the socket delivers. Once the result is complete or
// malformed it is final, except that further bytes turn complete into malformed.
InstanceChannel::Decoded InstanceChannel::MessageReader::add (const char* data, std::size_t size)
{
    if (state != Decoded::incomplete)
    {
        if (size > 0)
            state = Decoded::malformed;
        return state;
    }

    pending.insert (pending.end(), data, data + size);

    if (! inParts)
    {
        const auto compared = std::min<std::size_t> (pending.size(), 4);
        // One to three matching bytes fit both forms, so the choice waits for the fourth. After
        // that inParts keeps the decision for later chunks.
        if (std::memcmp (pending.data(), partMagic, compared) == 0)
        {
            if (pending.size() < 4)
                return state;
            inParts = true;
        }
        else
        {
            state = decodeTokens (pending.data(), pending.size(), tokens);
            return state;
        }
    }

    state = readParts();
    return state;
}

// Consumes the parts that have arrived whole and leaves the rest in pending. The open token and
// the byte total are members, because a token may run on into a part that comes with a later call.
InstanceChannel::Decoded InstanceChannel::MessageReader::readParts()
{
    std::size_t start = 0;

    for (;;)
    {
        const char* part = pending.data() + start;
        const auto available = pending.size() - start;

        if (available < 4)
        {
            if (std::memcmp (part, partMagic, available) != 0)
                return Decoded::malformed;
            break;
        }

        if (std::memcmp (part, partMagic, 4) != 0)
            return Decoded::malformed;

        if (available < partHeaderBytes)
            break;

        const auto partBytes = readUint32 (part + 4);
        const auto flags = readUint32 (part + 8);
        const auto count = readUint32 (part + 12);

        if (partBytes < partHeaderBytes || partBytes > maxMessageBytes || (flags & ~lastPartFlag) != 0 || count > maxTokenCount)
            return Decoded::malformed;

        // No piece is read before its part is whole. The next call starts again at this part, so
        // pieces read early would be appended and counted twice.
        if (available < partBytes)
            break;

        std::size_t position = partHeaderBytes;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            // The part is whole here, so a piece reaching beyond its end is an error and not a
            // reason to wait.
            if (partBytes - position < 4)
                return Decoded::malformed;

            const auto field = readUint32 (part + position);
            const auto length = field & ~continuedPieceFlag;
            position += 4;

            if (length > maxTokenBytes || partBytes - position < length)
                return Decoded::malformed;

            // Counts over all parts, which bounds the memory of a hand-over however many parts it
            // has.
            handedBytes += length;
            if (handedBytes > maxHandedBytes)
                return Decoded::malformed;

            openToken.append (part + position, length);
            position += length;
            tokenOpen = (field & continuedPieceFlag) != 0;

            if (! tokenOpen)
            {
                // Checked whole: a piece may end inside a character.
                if (! juce::CharPointer_UTF8::isValidString (openToken.data(), static_cast<int> (openToken.size()))
                    || openToken.find ('\0') != std::string::npos || static_cast<std::uint32_t> (tokens.size()) >= maxHandedTokens)
                    return Decoded::malformed;

                tokens.add (juce::String::fromUTF8 (openToken.data(), static_cast<int> (openToken.size())));
                openToken.clear();
            }
        }

        if (position != partBytes)
            return Decoded::malformed;

        start += partBytes;

        if ((flags & lastPartFlag) != 0)
        {
            // The last part must finish its token and be the end of the data.
            if (tokenOpen || start != pending.size())
                return Decoded::malformed;
            pending.clear();
            return Decoded::complete;
        }
    }

    // Drops the consumed parts, so that pending again begins at the start of a part.
    pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (start));
    return Decoded::incomplete;
}

InstanceChannel::Connect InstanceChannel::forwardTokens (const juce::StringArray& tokens, int replyTimeoutMs)
{
    sockaddr_un address;
    if (! makeAddress (socketPath, address))
        return Connect::error;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Connect::error;

    // The lambda gathers the many exits into one result, so the descriptor is closed in a single
    // place.
    const auto result = [&] {
        // A refused connection means a socket file without a listener, ENOENT no file at all. Only
        // these two let start take the socket; after another error someone may still be using it.
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            return (errno == ECONNREFUSED || errno == ENOENT) ? Connect::noServer : Connect::error;

        // Command lines go only to an instance of the same user.
        if (! peerIsOwnUser (fd))
            return Connect::error;

        // Encoded only after connecting, so the size limits matter just when there is an instance
        // to forward to; without one, start listens whatever its tokens are.
        const auto messages = encodeMessages (tokens);
        if (messages.empty())
            return Connect::tooLarge;

        setIoTimeouts (fd, replyTimeoutMs);

        for (const auto& message : messages)
            if (! sendAll (fd, message.data(), message.size()))
                return Connect::refused;

        char reply = 0;
        ssize_t received = -1;
        do
            received = ::recv (fd, &reply, 1, 0);
        while (received < 0 && errno == EINTR);

        // A time-out, a closed connection and any byte other than acceptedReply all count as
        // refused.
        return received == 1 && reply == acceptedReply ? Connect::served : Connect::refused;
    }();

    ::close (fd);
    return result;
}

bool InstanceChannel::bindSocket()
{
    sockaddr_un address;
    if (! makeAddress (socketPath, address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    // The permissions are set before listen, so they hold before the first client can connect. The
    // file's device and inode are kept to let closeAndUnlink recognise this very socket later.
    struct stat info {};
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (socketPath.c_str(), 0600) != 0 || ::stat (socketPath.c_str(), &info) != 0
        || ::listen (fd, 8) != 0)
    {
        ::close (fd);
        return false;
    }

    listenFd = fd;
    boundDevice = info.st_dev;
    boundInode = info.st_ino;
    listening = true;
    return true;
}

InstanceChannel::Outcome InstanceChannel::start (const juce::StringArray& tokens, TokensCallback onTokens, int replyTimeoutMs)
{
    // Must come first: with its own socket still listening, this object would forward the tokens
    // to itself.
    stop();

    if (socketPath.empty() || socketPath.front() != '/')
        return Outcome::failed;

    // Held until this method returns. Of two racing starts the second waits here, then finds the
    // first one listening and forwards to it.
    const FolderLock lock (socketPath);
    if (! lock.isHeld())
        return Outcome::failed;

    switch (forwardTokens (tokens, replyTimeoutMs))
    {
        case Connect::served:
            return Outcome::forwarded;
        case Connect::refused:
            return Outcome::refused;
        case Connect::tooLarge:
            return Outcome::tooLarge;
        case Connect::error:
            return Outcome::failed;
        case Connect::noServer:
            break;
    }

    // Nobody listens: the socket file, if any, is what a crashed instance left behind.
    if (::unlink (socketPath.c_str()) != 0 && errno != ENOENT)
        return Outcome::failed;

    if (! bindSocket())
        return Outcome::failed;

    // Set before the thread starts, because serveConnection reads it without a lock.
    delivery = std::make_shared<Delivery>();
    delivery->callback = std::move (onTokens);
    startThread (false, 0);
    return Outcome::listening;
}

InstanceChannel::Outcome InstanceChannel::startAfterRestart (TokensCallback onTokens, int retryIntervalMs)
{
    stop();

    // Checked here because run uses the address without looking at the result of makeAddress.
    sockaddr_un address;
    if (socketPath.empty() || socketPath.front() != '/' || ! makeAddress (socketPath, address))
        return Outcome::failed;

    delivery = std::make_shared<Delivery>();
    delivery->callback = std::move (onTokens);
    // At least 1 ms: zero would make run probe without a pause, and a negative interval would make
    // poll wait for ever.
    startThread (true, juce::jmax (1, retryIntervalMs));
    return thread.joinable() ? Outcome::listening : Outcome::failed;
}

void InstanceChannel::startThread (bool waitForSocket, int retryIntervalMs)
{
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        wakePipe[0] = wakePipe[1] = -1;
        closeAndUnlink();
        return;
    }

    thread = std::thread ([this, waitForSocket, retryIntervalMs] { run (waitForSocket, retryIntervalMs); });
}

void InstanceChannel::run (bool waitForSocket, int retryIntervalMs)
{
    // A restarted process waits here until the old instance has let the socket go.
    while (waitForSocket && listenFd < 0)
    {
        {
            // This block ends before the wait below, which releases the lock. The old instance
            // needs the same lock in closeAndUnlink to remove its socket.
            const FolderLock lock (socketPath);
            sockaddr_un address;
            makeAddress (socketPath, address);
            const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Connecting is the test for a living listener. The probe sends nothing, so an old
            // instance sees a connection that ends without a message and delivers no tokens.
            const bool someoneListens = probe >= 0 && lock.isHeld()
                                        && ::connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            // Evaluated before the probe is closed, since ::close may change errno.
            const bool freeToTake = probe >= 0 && lock.isHeld() && ! someoneListens
                                    && (errno == ECONNREFUSED || errno == ENOENT);
            if (probe >= 0)
                ::close (probe);

            if (freeToTake && (::unlink (socketPath.c_str()) == 0 || errno == ENOENT) && bindSocket())
                break;
        }

        // Serves as both pause and stop signal: running into the time-out leads to another try, a
        // byte in the pipe ends the thread.
        pollfd wake { wakePipe[0], POLLIN, 0 };
        if (::poll (&wake, 1, retryIntervalMs) > 0)
            return;
    }

    for (;;)
    {
        pollfd fds[2] = { { wakePipe[0], POLLIN, 0 }, { listenFd, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        // Looked at before the socket, so a stop wins over connections that are still waiting.
        if (fds[0].revents != 0)
            return;

        if ((fds[1].revents & POLLIN) != 0)
        {
            const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
            {
                // Connections are served one after another on this thread; meanwhile others wait
                // in the queue that listen set up.
                serveConnection (connection);
                ::close (connection);
            }
        }
    }
}

void InstanceChannel::serveConnection (int connection)
{
    setIoTimeouts (connection, serverIoTimeoutMs);

    if (! peerIsOwnUser (connection))
        return;

    MessageReader reader;
    auto state = Decoded::incomplete;
    std::vector<char> chunk (64 * 1024);

    // The message itself has to tell when it is complete: the sender keeps the connection open for
    // the reply, so no end of stream marks it.
    while (state == Decoded::incomplete)
    {
        const auto count = ::recv (connection, chunk.data(), chunk.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // the peer gave up, or took longer than the time-out

        state = reader.add (chunk.data(), static_cast<std::size_t> (count));
    }

    bool accepted = false;

    // The lambda holds its own share of the delivery, which therefore survives a stop that happens
    // before the message thread gets to it. Accepted means that the tokens were queued, not that
    // the callback has run.
    if (state == Decoded::complete)
        accepted = juce::MessageManager::callAsync ([target = delivery, tokens = reader.getTokens()] {
            if (target->active && target->callback)
                target->callback (tokens);
        });

    const char reply = accepted ? acceptedReply : refusedReply;
    sendAll (connection, &reply, 1);
}

void InstanceChannel::closeAndUnlink()
{
    // Nothing was bound, or it is closed already, so calling this repeatedly does no harm.
    if (listenFd < 0)
        return;

    {
        // Remove the socket only while it is still ours: a restarted instance may have taken over.
        const FolderLock lock (socketPath);
        struct stat info {};
        // If the lock cannot be had, the file stays; a later start gets no connection through it
        // and removes it as a leftover.
        if (lock.isHeld() && ::lstat (socketPath.c_str(), &info) == 0 && info.st_dev == boundDevice
            && info.st_ino == boundInode)
            ::unlink (socketPath.c_str());
    }

    ::close (listenFd);
    listenFd = -1;
    listening = false;
}

void InstanceChannel::stop()
{
    // Switched off before the join, so that tokens the thread still queues meanwhile are dropped
    // too.
    if (delivery != nullptr)
        delivery->active = false;

    if (thread.joinable())
    {
        const char wake = 1;
        // The byte is never read, so it stays visible to whichever poll the thread reaches next.
        while (::write (wakePipe[1], &wake, 1) < 0 && errno == EINTR) {}
        // Waits for a connection being served to end. The pipe and the socket may be closed only
        // afterwards, as the thread uses both.
        thread.join();
    }

    for (auto& fd : wakePipe)
        if (fd >= 0)
        {
            ::close (fd);
            // Marks the end as closed, so a second stop does not close a descriptor number that
            // has been reused since.
            fd = -1;
        }

    // Only after the join is listenFd settled, because in a restarted process the thread itself
    // binds the socket.
    closeAndUnlink();
    delivery.reset();
}
} // namespace velmora::Lirado
