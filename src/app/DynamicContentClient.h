#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora
{
/** Fetches content of the maker's content service by a text key, keeps the last good value of each
    key in a JSON cache file, asks the service again only when that file is more than a day old, and
    always answers on the message thread.

    A request is an HTTPS POST of the form parameters "prod", "prodId", "key" and "language" ("en").
    A reply counts only when it is a JSON object whose "status" is "ok", whose "key" is the requested
    key and which has a "value"; anything else leaves the cache alone and delivers the cached value.
    Only https addresses are contacted (plain http only to the loopback addresses 127.0.0.1 and [::1]),
    also when the service redirects (at most 5 redirects); an empty endpoint makes no requests.

    Replies and cache files are read only when they hold at most 1 MB and nest arrays and objects at
    most 64 deep; anything larger or deeper counts as no reply (or no cache) and is never parsed. A
    request ends within its time limit (30 s unless set otherwise), answered or not.

    Lives on the message thread. Destroying the client cancels its requests and drops their results
    without calling their callbacks. */
class DynamicContentClient
{
public:
    /** Receives the content: the value, or a void value when there is none. [message thread] */
    using Callback = std::function<void (const juce::var& value)>;

    /** @param pool            runs the requests; not owned, must outlive the requests' jobs
        @param productName     sent as "prod"
        @param productId       sent as "prodId"
        @param cacheDirectory  holds one "<key>.json" per key (created when first needed)
        @param endpoint        the service's address; empty means no requests
        [message thread] */
    DynamicContentClient (juce::ThreadPool& pool,
                          juce::String productName,
                          juce::String productId,
                          juce::File cacheDirectory,
                          juce::String endpoint);

    /** Cancels running requests; their callbacks are not called. [message thread] */
    ~DynamicContentClient();

    DynamicContentClient (const DynamicContentClient&) = delete;
    DynamicContentClient& operator= (const DynamicContentClient&) = delete;

    /** Delivers the content of `key` to `callback`, once and later on the message thread, unless this
        client is destroyed first: the cached value when the cache file is at most a day old, else the
        service's value (which then replaces the cache file), else on any failure the cached value
        however old, or void. Throws std::bad_function_call for an empty callback.
        [message thread] Allocates; the request runs on the pool. */
    void fetch (const juce::String& key, Callback callback);

    /** The cache file of `key` parsed as JSON; void when it is missing or does not parse.
        [calling thread] Reads the file. */
    juce::var getCachedValue (const juce::String& key) const;

    /** The cache file of `key`: cacheDirectory / (key + ".json"). [any thread] */
    juce::File getCacheFile (const juce::String& key) const;

    /** True when requests may go to `address`: https with a host, or http to 127.0.0.1 or [::1].
        [any thread] */
    static bool isAllowedAddress (const juce::String& address);

    /** True when `reply` is an accepted reply for `key` (see the class comment). [any thread] */
    static bool isAcceptedReply (const juce::var& reply, const juce::String& key);

    /** Most redirects a request follows. */
    static constexpr int maxRedirects = 5;

    /** The largest reply or cache file that is read, in bytes (1 MB). */
    static constexpr int maxContentBytes = 1 << 20;

    /** The deepest nesting of arrays and objects that is parsed. */
    static constexpr int maxNestingDepth = 64;

    /** The time limit of a request in milliseconds, redirects included (30 s by default). */
    static int getRequestTimeLimitMs() noexcept;

    /** Sets the time limit of the requests started from now on (tests use short ones); values below
        1 ms count as 1 ms. [any thread] */
    static void setRequestTimeLimitMs (int milliseconds) noexcept;

    /** `text` parsed as JSON, or void when it is longer than maxContentBytes (as UTF-8), nests
        deeper than maxNestingDepth, or does not parse. The depth is checked without parsing, so a
        hostile text cannot exhaust the stack. [any thread] */
    static juce::var parseBoundedJson (const juce::String& text);

    /** True when the arrays and objects of the JSON text nest deeper than `maxDepth` (brackets inside
        strings do not count). [any thread] */
    static bool nestsDeeperThan (const juce::String& text, int maxDepth);

private:
    struct RequestState;

    void complete (bool success, const juce::var& reply, const juce::String& key, const Callback& callback);
    static juce::var requestReply (RequestState& state,
                                   std::uint64_t requestId,
                                   const juce::String& endpoint,
                                   const juce::StringPairArray& parameters);

    juce::ThreadPool& pool;
    const juce::String productName, productId;
    const juce::File cacheDirectory;
    const juce::String endpoint;
    std::shared_ptr<RequestState> requestState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DynamicContentClient)
};
} // namespace velmora
