/*
 * Decodes song covers on worker threads and hands them to the clients waiting for them. A request
 * enters `pending` and `toStart`; the next async update turns it into a DecodeJob, whose result
 * returns as a message to `deliver`, which caches it and calls the clients. The containers belong
 * to the message thread; jobs share with them just an atomic wanted flag, and hold a cancellation
 * token while they use the services. Callers try `lookUp` first, since `request` does not consult
 * the cache.
 */
#include "features/libraryview/CoverCache.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace velmora::Lirado::Features::LibraryView
{
class CoverCache::DecodeJob : public juce::ThreadPoolJob
{
public:
    DecodeJob (CoverCache& owner, juce::String idToDecode, std::shared_ptr<std::atomic<bool>> wantedFlag, velmora::CancellationToken tokenToHold)
        : juce::ThreadPoolJob ("Library cover"),
          services (owner.services),
          size (owner.coverSize),
          cache (&owner),
          id (std::move (idToDecode)),
          wanted (std::move (wantedFlag)),
          token (std::move (tokenToHold))
    {
    }

    JobStatus runJob() override
    {
        // The cache waits for this token before it goes, so the services are alive until we let go.
        juce::Image image;
        // Read just once, before the costly work: after a later withdrawal the decode still
        // finishes and its cover is cached.
        const bool decoded = ! token.isCancellationRequested() && wanted->load();
        if (decoded)
            image = decode (services.readCover (id), size);

        // Skipped jobs report too, because `deliver` must drop or restart their pending entry.
        juce::MessageManager::callAsync ([weak = cache, id = id, image, decoded]
                                         {
                                             if (auto* alive = weak.get())
                                                 alive->deliver (id, image, decoded);
                                         });
        // Released only after the last use of the services; the posted message needs no token, as
        // its weak reference turns null with the cache.
        token = velmora::CancellationToken();
        return jobHasFinished;
    }

private:
    static juce::Image decode (const juce::MemoryBlock& bytes, int side)
    {
        if (bytes.isEmpty())
            return {};
        auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        // The aspect ratio is not kept: with a side of 150, a 300 by 200 picture is squeezed to
        // 150 by 150.
        if (image.isValid() && (image.getWidth() != side || image.getHeight() != side))
            image = image.rescaled (side, side, juce::Graphics::mediumResamplingQuality);
        return image;
    }

    LibraryViewServices& services;
    const int size;
    juce::WeakReference<CoverCache> cache;
    const juce::String id;
    std::shared_ptr<std::atomic<bool>> wanted;
    velmora::CancellationToken token;
};

//==============================================================================
CoverCache::CoverCache (LibraryViewServices& servicesToUse, int side, size_t bytesAtMost)
    : services (servicesToUse), coverSize (side), maxBytes (bytesAtMost)
{
}

CoverCache::~CoverCache()
{
    cancelPendingUpdate();
    withdrawAll();
    tokens.cancel();
    tokens.waitUntilTokensReleased();
    masterReference.clear();
}

bool CoverCache::lookUp (const juce::String& id, juce::Image& image)
{
    const auto found = entries.find (id);
    if (found == entries.end())
        return false;

    // Splicing moves the list node without invalidating the iterator stored in the entry.
    recentFirst.splice (recentFirst.begin(), recentFirst, found->second.position);
    image = found->second.image;
    return true;
}

void CoverCache::request (const juce::String& id, Client& client)
{
    auto [position, isNew] = pending.try_emplace (id);
    auto& request = position->second;
    if (std::find (request.clients.begin(), request.clients.end(), &client) == request.clients.end())
        request.clients.push_back (&client);

    // A withdrawn request is revived through its flag; if the job has already read false,
    // `deliver` starts another decode.
    if (isNew)
        startDecode (id, request);
    else
        request.wanted->store (true);
}

void CoverCache::startDecode (const juce::String& id, Pending& request)
{
    request.wanted = std::make_shared<std::atomic<bool>> (true);
    toStart.emplace_back (id, request.wanted);
    triggerAsyncUpdate();
}

void CoverCache::handleAsyncUpdate()
{
    // Entries still waiting here hold no token, so waiting for the jobs does not depend on this
    // update.
    auto starting = std::move (toStart);
    toStart.clear();
    for (auto& [id, wanted] : starting)
        services.getThreadPool().addJob (new DecodeJob (*this, id, std::move (wanted), tokens.getToken()), true);
}

void CoverCache::withdraw (const juce::String& id, Client& client)
{
    const auto found = pending.find (id);
    if (found == pending.end())
        return;

    auto& clients = found->second.clients;
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    // The entry stays until the job reports, so a new request can reuse that job.
    if (clients.empty())
        found->second.wanted->store (false);
}

void CoverCache::withdrawAll()
{
    for (auto& [id, request] : pending)
        request.wanted->store (false);
    pending.clear();
    toStart.clear();
}

void CoverCache::withdrawAllAndWait()
{
    withdrawAll();
    tokens.cancel();
    tokens.waitUntilTokensReleased();
    tokens.reset();
}

void CoverCache::deliver (const juce::String& id, const juce::Image& image, bool decoded)
{
    const auto found = pending.find (id);

    if (! decoded)
    {
        // Skipped because nobody wanted it; someone may have asked again since.
        if (found != pending.end())
        {
            if (found->second.clients.empty())
                pending.erase (found);
            else
                startDecode (id, found->second);
        }
        return;
    }

    insert (id, image);
    if (found == pending.end())
        return;

    // Taken out before the calls, so that a client may request or withdraw covers from
    // `coverArrived` without disturbing this loop.
    const auto clients = std::move (found->second.clients);
    pending.erase (found);
    for (auto* client : clients)
        client->coverArrived (id, image);
}

void CoverCache::insert (const juce::String& id, const juce::Image& image)
{
    if (auto found = entries.find (id); found != entries.end())
    {
        numBytes -= found->second.bytes;
        recentFirst.erase (found->second.position);
        entries.erase (found);
    }

    recentFirst.push_front (id);
    // Four bytes are counted per pixel, so 100 by 100 costs 40000; a null image costs nothing but
    // still takes an entry.
    const size_t bytes = image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4 : 0;
    entries[id] = Entry { image, bytes, recentFirst.begin() };
    numBytes += bytes;

    // The newest cover stays even when it alone exceeds the limit.
    while (numBytes > maxBytes && recentFirst.size() > 1)
    {
        const auto oldest = entries.find (recentFirst.back());
        numBytes -= oldest->second.bytes;
        entries.erase (oldest);
        recentFirst.pop_back();
    }
}
} // namespace velmora::Lirado::Features::LibraryView
