#include "app/DynamicContentClient.h"

#include "model/AtomicFileWriter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace velmora
{
/** What the client shares with its running requests: they may outlive it on a shared pool. Each
    request has an id, so that its time limit can end it alone. */
struct DynamicContentClient::RequestState
{
    std::mutex lock;
    bool cancelled = false;
    std::uint64_t nextRequestId = 1;
    std::map<juce::WebInputStream*, std::uint64_t> openStreams;
    std::set<std::uint64_t> runningRequests, expiredRequests;

    std::uint64_t startRequest()
    {
        const std::lock_guard<std::mutex> guard (lock);
        runningRequests.insert (nextRequestId);
        return nextRequestId++;
    }

    /** Makes `stream` cancellable; false when the client is gone or the request's time is up. */
    bool add (juce::WebInputStream& stream, std::uint64_t requestId)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (cancelled || expiredRequests.count (requestId) > 0)
            return false;

        openStreams[&stream] = requestId;
        return true;
    }

    void remove (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);
        openStreams.erase (&stream);
    }

    bool isCancelled (std::uint64_t requestId)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return cancelled || expiredRequests.count (requestId) > 0;
    }

    /** Ends the request `requestId` when its time is up. */
    void expire (std::uint64_t requestId)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (runningRequests.count (requestId) == 0)
            return;

        expiredRequests.insert (requestId);

        for (auto& [stream, id] : openStreams)
            if (id == requestId)
                stream->cancel();
    }

    /** Forgets a finished request. */
    void finish (std::uint64_t requestId)
    {
        const std::lock_guard<std::mutex> guard (lock);
        runningRequests.erase (requestId);
        expiredRequests.erase (requestId);
    }

    void cancelAll()
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;

        for (auto& entry : openStreams)
            entry.first->cancel();
    }
};

namespace
{
std::atomic<int> requestTimeLimitMs { 30000 };

/** The host of an absolute address ("[::1]" keeps its brackets), or empty. */
juce::String getHost (const juce::String& address)
{
    const int schemeEnd = address.indexOf ("://");

    if (schemeEnd <= 0)
        return {};

    auto authority = address.substring (schemeEnd + 3);

    for (auto terminator : { '/', '?', '#' })
        authority = authority.upToFirstOccurrenceOf (juce::String::charToString (terminator), false, false);

    // "user@host": the host is what follows the last '@'.
    authority = authority.fromLastOccurrenceOf ("@", false, false);

    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);

    return authority.upToFirstOccurrenceOf (":", false, false);
}

/** scheme://authority of an absolute address. */
juce::String getOrigin (const juce::String& address)
{
    const int schemeEnd = address.indexOf ("://");
    const int pathStart = address.indexOfAnyOf ("/?#", schemeEnd + 3);
    return pathStart < 0 ? address : address.substring (0, pathStart);
}

/** The address a redirect's "Location" names, relative to the address that sent it. */
juce::String resolveLocation (const juce::String& base, const juce::String& location)
{
    if (location.contains ("://"))
        return location;

    if (location.startsWith ("//"))
        return base.upToFirstOccurrenceOf ("://", false, false) + ":" + location;

    const auto origin = getOrigin (base);

    if (location.startsWithChar ('/'))
        return origin + location;

    auto path = base.substring (origin.length()).upToFirstOccurrenceOf ("?", false, false)
                    .upToFirstOccurrenceOf ("#", false, false);
    return origin + path.upToLastOccurrenceOf ("/", true, false) + (path.isEmpty() ? "/" : "") + location;
}
} // namespace

DynamicContentClient::DynamicContentClient (juce::ThreadPool& poolToUse,
                                            juce::String productNameToSend,
                                            juce::String productIdToSend,
                                            juce::File cacheDirectoryToUse,
                                            juce::String endpointToUse)
    : pool (poolToUse),
      productName (std::move (productNameToSend)),
      productId (std::move (productIdToSend)),
      cacheDirectory (std::move (cacheDirectoryToUse)),
      endpoint (std::move (endpointToUse).trim()),
      requestState (std::make_shared<RequestState>())
{
}

DynamicContentClient::~DynamicContentClient()
{
    masterReference.clear();
    requestState->cancelAll();
}

juce::File DynamicContentClient::getCacheFile (const juce::String& key) const
{
    return cacheDirectory.getChildFile (key + ".json");
}

juce::var DynamicContentClient::getCachedValue (const juce::String& key) const
{
    const auto file = getCacheFile (key);

    // A cache file is outside input as much as a reply: a huge or deeply nested one is never parsed.
    if (! file.existsAsFile() || file.getSize() > maxContentBytes)
        return {};

    return parseBoundedJson (file.loadFileAsString());
}

bool DynamicContentClient::isAllowedAddress (const juce::String& address)
{
    const auto host = getHost (address);

    if (host.isEmpty())
        return false;

    if (address.startsWithIgnoreCase ("https://"))
        return true;

    // Plain HTTP never leaves the machine: only the loopback addresses themselves, no names.
    return address.startsWithIgnoreCase ("http://") && (host == "127.0.0.1" || host == "[::1]");
}

bool DynamicContentClient::isAcceptedReply (const juce::var& reply, const juce::String& key)
{
    auto* object = reply.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("status") || ! object->hasProperty ("key")
        || ! object->hasProperty ("value"))
        return false;

    const auto& status = object->getProperty ("status");
    const auto& replyKey = object->getProperty ("key");
    return status.isString() && status.toString() == "ok" && replyKey.isString() && replyKey.toString() == key;
}

int DynamicContentClient::getRequestTimeLimitMs() noexcept
{
    return requestTimeLimitMs.load();
}

void DynamicContentClient::setRequestTimeLimitMs (int milliseconds) noexcept
{
    requestTimeLimitMs = juce::jmax (1, milliseconds);
}

bool DynamicContentClient::nestsDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

juce::var DynamicContentClient::parseBoundedJson (const juce::String& text)
{
    // The framework's parser recurses once per level without a limit.
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxContentBytes) || nestsDeeperThan (text, maxNestingDepth))
        return {};

    return juce::JSON::fromString (text);
}

juce::var DynamicContentClient::requestReply (RequestState& state,
                                              std::uint64_t requestId,
                                              const juce::String& endpointAddress,
                                              const juce::StringPairArray& parameters)
{
    auto address = endpointAddress;
    bool usePost = true;

    // Redirects are followed here rather than by the HTTP library, so that each target passes the
    // same address check as the endpoint (no silent downgrade from https to http).
    for (int redirects = 0;; ++redirects)
    {
        if (! isAllowedAddress (address))
            return {};

        auto url = juce::URL (address);

        if (usePost)
            url = url.withParameters (parameters);

        juce::WebInputStream stream (url, usePost);
        stream.withNumRedirectsToFollow (0);
        // Also gives up on a connection that stalls; the request's overall limit is kept by expire.
        stream.withConnectionTimeout (getRequestTimeLimitMs());

        if (! state.add (stream, requestId))
            return {};

        const bool connected = stream.connect (nullptr);
        const int status = stream.getStatusCode();

        if (connected && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308))
        {
            const auto location = stream.getResponseHeaders()["Location"].trim();
            state.remove (stream);

            if (location.isEmpty() || redirects >= maxRedirects)
                return {};

            address = resolveLocation (address, location);
            // As browsers do: 307 and 308 repeat the POST, the others continue with a GET.
            usePost = usePost && (status == 307 || status == 308);
            continue;
        }

        // Read at most one byte beyond the limit: a longer reply is refused without reading it all.
        juce::MemoryOutputStream body;
        bool tooLarge = connected && stream.getTotalLength() > maxContentBytes;

        if (connected && ! tooLarge)
        {
            char buffer[8192];

            while (! stream.isExhausted() && ! state.isCancelled (requestId))
            {
                const auto wanted = juce::jmin (static_cast<int> (sizeof (buffer)),
                                                maxContentBytes + 1 - static_cast<int> (body.getDataSize()));
                const auto numRead = stream.read (buffer, wanted);

                if (numRead <= 0)
                    break;

                body.write (buffer, static_cast<size_t> (numRead));

                if (body.getDataSize() > static_cast<size_t> (maxContentBytes))
                {
                    tooLarge = true;
                    break;
                }
            }
        }

        state.remove (stream);

        if (! connected || tooLarge || state.isCancelled (requestId))
            return {};

        return parseBoundedJson (body.toUTF8());
    }
}

void DynamicContentClient::fetch (const juce::String& key, Callback callback)
{
    if (! callback)
        throw std::bad_function_call();

    const auto cacheFile = getCacheFile (key);
    const bool isFresh = cacheFile.existsAsFile()
                         && (juce::Time::getCurrentTime() - cacheFile.getLastModificationTime()).inDays() <= 1.0;
    juce::WeakReference<DynamicContentClient> weakThis (this);

    if (isFresh || endpoint.isEmpty())
    {
        juce::MessageManager::callAsync ([weakThis, key, callback = std::move (callback)]
                                         {
                                             if (auto* client = weakThis.get())
                                                 callback (client->getCachedValue (key));
                                         });
        return;
    }

    juce::StringPairArray parameters (false);
    parameters.set ("prod", productName);
    parameters.set ("prodId", productId);
    parameters.set ("key", key);
    parameters.set ("language", "en");

    const auto requestId = requestState->startRequest();

    // The time limit runs from here; the job may wait for a pool thread first.
    juce::Timer::callAfterDelay (getRequestTimeLimitMs(), [state = requestState, requestId] { state->expire (requestId); });

    pool.addJob ([state = requestState, requestId, weakThis, key, callback = std::move (callback), parameters,
                  address = endpoint]() mutable
                 {
                     const auto reply = requestReply (*state, requestId, address, parameters);
                     state->finish (requestId);
                     const bool success = isAcceptedReply (reply, key);

                     juce::MessageManager::callAsync (
                         [weakThis, success, reply, key, callback = std::move (callback)]
                         {
                             if (auto* client = weakThis.get())
                                 client->complete (success, reply, key, callback);
                         });
                 });
}

void DynamicContentClient::complete (bool success, const juce::var& reply, const juce::String& key,
                                     const Callback& callback)
{
    if (! success)
    {
        callback (getCachedValue (key));
        return;
    }

    const auto value = reply["value"];
    const auto cacheFile = getCacheFile (key);
    cacheFile.getParentDirectory().createDirectory();

    const auto text = juce::JSON::toString (value, false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");

    // A value that would not be read back (its indentation may take it over the limit) is not cached.
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxContentBytes))
    {
        callback (value);
        return;
    }

    // Written through a checked temporary file, so a failed write (a full disk) leaves the previous
    // good value in place; juce::File::replaceWithText would put a short file there.
    juce::String failure;

    if (! Lirado::Model::AtomicFileWriter::write (cacheFile, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }, &failure))
        juce::Logger::writeToLog ("Could not write the content cache file " + cacheFile.getFullPathName() + ": " + failure);

    callback (value);
}
} // namespace velmora
