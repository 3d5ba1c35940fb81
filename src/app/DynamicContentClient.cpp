#include "app/DynamicContentClient.h"

#include <mutex>
#include <set>

namespace velmora
{
/** What the client shares with its running requests: they may outlive it on a shared pool. */
struct DynamicContentClient::RequestState
{
    std::mutex lock;
    bool cancelled = false;
    std::set<juce::WebInputStream*> openStreams;

    /** Makes `stream` cancellable; false when the client is gone already. */
    bool add (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (cancelled)
            return false;

        openStreams.insert (&stream);
        return true;
    }

    void remove (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);
        openStreams.erase (&stream);
    }

    bool isCancelled()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return cancelled;
    }

    void cancelAll()
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;

        for (auto* stream : openStreams)
            stream->cancel();
    }
};

namespace
{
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

    if (! file.existsAsFile())
        return {};

    return juce::JSON::fromString (file.loadFileAsString());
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

juce::var DynamicContentClient::requestReply (RequestState& state,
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

        if (! state.add (stream))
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

        const auto text = connected ? stream.readEntireStreamAsString() : juce::String();
        state.remove (stream);

        if (! connected || state.isCancelled())
            return {};

        return juce::JSON::parse (text);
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

    pool.addJob ([state = requestState, weakThis, key, callback = std::move (callback), parameters,
                  address = endpoint]() mutable
                 {
                     const auto reply = requestReply (*state, address, parameters);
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

    // Written through a temporary file, so a failed write leaves the previous good value in place.
    if (! cacheFile.replaceWithText (juce::JSON::toString (value, false, 15), false, false, "\r\n"))
        juce::Logger::writeToLog ("Could not write the content cache file " + cacheFile.getFullPathName());

    callback (value);
}
} // namespace velmora
