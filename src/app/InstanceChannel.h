#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
/** Lets a second start of the program hand its command line to the instance that is already running
    (Linux).

    The first instance listens on a local stream socket, on a thread of its own, and delivers each
    command line it receives to a callback on the message thread. A later start connects, sends its
    command-line tokens, waits for a short acknowledgement and then ends. A socket left behind by an
    instance that crashed is recognised (nobody accepts the connection), removed and taken over.

    The socket lives in $XDG_RUNTIME_DIR, or, when that is unset or not private, in a private folder of
    the system's temporary folder ($TMPDIR when it names an absolute path, else "/tmp"): the first of
    "velmora-Lirado-<uid>", "velmora-Lirado-<uid>-1", ... "velmora-Lirado-<uid>-15" that is a real
    folder owned by this user and closed to everyone else, or that can be made so (created with mode
    0700). A name taken by another user is passed over; every start walks the same names in the same
    order, so a later start finds the folder of the running instance. The socket itself is
    owner-only, and both ends check that the peer runs as the same user (SO_PEERCRED).

    Message format, all integers unsigned 32-bit little-endian. A command line that fits one message
    goes as one: the four bytes "LRD1", the token count, then per token its length in bytes and its
    UTF-8 bytes; at most `maxTokenCount` tokens of at most `maxTokenBytes` bytes each and
    `maxMessageBytes` in all. A longer one goes in parts on the same connection, each: "LRD2", the
    part's size in bytes (header included, at most `maxMessageBytes`), its flags (`lastPartFlag` on
    the last), its piece count (at most `maxTokenCount`), then per piece a length (at most
    `maxTokenBytes`; `continuedPieceFlag` added when the token goes on in the next piece) and its
    bytes. The pieces of a token are joined; the whole command line holds at most `maxHandedTokens`
    tokens and `maxHandedBytes` bytes of them. Anything else is refused. The answer, after the whole
    command line, is one byte: `acceptedReply` or `refusedReply`. */
class InstanceChannel
{
public:
    /** Receives the command-line tokens of another start. [message thread] */
    using TokensCallback = std::function<void (const juce::StringArray& tokens)>;

    /** What `start` did. */
    enum class Outcome
    {
        listening, ///< this is the first instance; other starts will be forwarded to it
        forwarded, ///< a running instance took the tokens; this process should end now
        refused,   ///< a running instance answered but did not take the tokens: say so and end
        tooLarge,  ///< a running instance listens, but the tokens exceed what can be handed over: say so and end
        failed     ///< neither possible (no private folder, socket error): nothing listens here
    };

    static constexpr std::uint32_t maxTokenCount = 1024;
    static constexpr std::uint32_t maxTokenBytes = 64 * 1024;
    static constexpr std::uint32_t maxMessageBytes = 1024 * 1024;
    static constexpr std::uint32_t maxHandedTokens = 1024 * 1024;
    static constexpr std::uint64_t maxHandedBytes = 64ull * 1024 * 1024;
    static constexpr std::uint32_t lastPartFlag = 1;
    static constexpr std::uint32_t continuedPieceFlag = 0x80000000u;
    /** The size of a part's header: magic, size, flags and piece count. */
    static constexpr std::uint32_t partHeaderBytes = 16;
    /** How many names after the first `findSocketPath` tries when one is taken. */
    static constexpr int maxSocketFolderSuffix = 15;
    static constexpr char acceptedReply = 'A';
    static constexpr char refusedReply = 'R';

    /** A channel at `socketPath` (not yet started). The socket's folder must exist and be private;
        use `findSocketPath` for the usual place. [message thread] Allocates. */
    explicit InstanceChannel (std::string socketPath);

    /** Stops listening and removes the socket file when it is still this instance's. [message thread] */
    ~InstanceChannel();

    InstanceChannel (const InstanceChannel&) = delete;
    InstanceChannel& operator= (const InstanceChannel&) = delete;

    /** Ordinary start: forwards `tokens` to a running instance (waiting at most `replyTimeoutMs` for
        its answer), or else becomes the listening first instance, taking over a stale socket.
        `onTokens` is called on the message thread for every accepted forwarded command line, until
        `stop` or destruction. [message thread] Allocates; blocks at most `replyTimeoutMs`. */
    Outcome start (const juce::StringArray& tokens, TokensCallback onTokens, int replyTimeoutMs = 5000);

    /** Start of a restarted process, which runs beside the old one for a moment: never forwards. It
        listens as soon as the socket is free; while the old instance still holds it, the listening
        thread keeps trying to take it over (every `retryIntervalMs`) until it succeeds or `stop` is
        called. Returns `listening` when listening or waiting to, `failed` on an error.
        [message thread] Allocates. */
    Outcome startAfterRestart (TokensCallback onTokens, int retryIntervalMs = 100);

    /** True while the socket is bound and accepted connections are served. [any thread] */
    bool isListening() const noexcept { return listening.load(); }

    /** Ends the listening thread and removes the socket when it is still this instance's; no callback
        is made after this returns. Safe to call more than once. [message thread] */
    void stop();

    /** The usual socket path: "<folder>/velmora-Lirado.socket" in $XDG_RUNTIME_DIR when that is set,
        absolute and private to this user, else in the first private folder of the temporary folder's
        names (see the class), created when missing. Empty when no safe folder can be had.
        [any thread] Allocates. */
    static std::string findSocketPath();

    /** The system's temporary folder: $TMPDIR when it names an absolute path, else "/tmp". */
    static std::string getTemporaryFolder();

    /** Makes sure `folder` is a private folder of `ownerUid`: creates it with mode 0700 when missing;
        accepts an existing entry only when it is a folder (not a symbolic link), owned by `ownerUid`
        and without any group or other permission. [any thread] */
    static bool preparePrivateFolder (const std::string& folder, uid_t ownerUid);

    /** The decision of the peer check: a peer is served only when it runs as the same user. */
    static bool isPeerAllowed (uid_t peerUid, uid_t ownUid) noexcept;

    /** The message bytes for `tokens`, or empty when they exceed the limits. [any thread] Allocates. */
    static std::vector<char> encodeTokens (const juce::StringArray& tokens);

    /** The messages that hand `tokens` over: the one message of `encodeTokens` when they fit it, else
        parts; empty when they exceed `maxHandedTokens` or `maxHandedBytes`. [any thread] Allocates. */
    static std::vector<std::vector<char>> encodeMessages (const juce::StringArray& tokens);

    /** Result of `decodeTokens`. */
    enum class Decoded
    {
        complete,   ///< exactly one whole message, tokens filled
        incomplete, ///< a valid beginning; more bytes are needed
        malformed   ///< wrong magic, a limit exceeded, invalid UTF-8 or bytes beyond the message
    };

    /** Parses `size` received bytes. [any thread] Allocates. */
    static Decoded decodeTokens (const char* data, std::size_t size, juce::StringArray& tokens);

    /** Reads a command line as it arrives: one whole message, or parts up to and including the last.
        [any one thread at a time] Allocates. */
    class MessageReader
    {
    public:
        /** Takes the next `size` bytes; `complete` once the whole command line is read, `malformed`
            for anything the format does not allow (bytes after the end among it). */
        Decoded add (const char* data, std::size_t size);

        /** The command line, once `add` said `complete`. */
        const juce::StringArray& getTokens() const noexcept { return tokens; }

    private:
        Decoded readParts();

        std::vector<char> pending;
        juce::StringArray tokens;
        std::string openToken;
        bool tokenOpen = false;
        bool inParts = false;
        std::uint64_t handedBytes = 0;
        Decoded state = Decoded::incomplete;
    };

private:
    struct Delivery;

    enum class Connect
    {
        served,   ///< a live instance accepted the tokens
        refused,  ///< a live instance answered with a refusal or not at all
        tooLarge, ///< a live instance listens, but the tokens cannot be handed over
        noServer, ///< no socket file, or nobody listens on it
        error
    };

    Connect forwardTokens (const juce::StringArray& tokens, int replyTimeoutMs);
    bool bindSocket();
    void startThread (bool waitForSocket, int retryIntervalMs);
    void run (bool waitForSocket, int retryIntervalMs);
    void serveConnection (int connection);
    void closeAndUnlink();

    const std::string socketPath;
    std::shared_ptr<Delivery> delivery;
    std::thread thread;
    int listenFd = -1;
    int wakePipe[2] { -1, -1 };
    dev_t boundDevice = 0;
    ino_t boundInode = 0;
    std::atomic<bool> listening { false };
};
} // namespace velmora::Lirado
