#pragma once

#include "features/libraryview/LibraryViewServices.h"
#include "kit/CancellationTokenSource.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace velmora::Lirado::Features::LibraryView
{
/** The song covers of the library view, decoded on the worker pool at the size a card shows and
    kept in a cache bounded by bytes that lets go of the least recently used cover first. A card
    asks for the cover of its song when it becomes visible and withdraws when it shows another
    song; a decode that nobody wants any more by the time it would start is skipped. Decodes asked
    for are handed to the pool together at the next message, so that a scroll step that asks for a
    row of covers does not wake the pool's threads once per cover while it lays out and paints.
    [message thread, except the decode jobs] */
class CoverCache : private juce::AsyncUpdater
{
public:
    /** Told when a requested cover is ready. [message thread] */
    class Client
    {
    public:
        virtual ~Client() = default;
        /** `image` is null when the song has no cover or its bytes could not be decoded. */
        virtual void coverArrived (const juce::String& id, const juce::Image& image) = 0;
    };

    /** A cache for the songs of `services` (read and decoded on its pool), covers `coverSize`
        pixels square, holding at most about `maxBytes` of pixels. */
    CoverCache (LibraryViewServices& services, int coverSize, size_t maxBytes);

    /** Cancels every decode and waits for those that run. */
    ~CoverCache() override;

    /** True when the cover of `id` is cached; then `image` is it (null for a song without a
        usable cover) and it becomes the most recently used. */
    bool lookUp (const juce::String& id, juce::Image& image);

    /** Tells `client` when the cover of `id` is ready, decoding it unless that is under way.
        Call it only for a cover that `lookUp` did not find. */
    void request (const juce::String& id, Client& client);

    /** `client` no longer waits for `id`. */
    void withdraw (const juce::String& id, Client& client);

    /** Withdraws every request, so that decodes that have not started are skipped. */
    void withdrawAll();

    /** Withdraws every request and waits until no decode runs (the cached covers stay). */
    void withdrawAllAndWait();

    /** Bytes of the cached pixels. */
    size_t getNumBytes() const noexcept { return numBytes; }
    /** Covers in the cache. */
    int getNumCovers() const noexcept { return (int) entries.size(); }
    /** Covers asked for and not yet delivered. */
    int getNumPending() const noexcept { return (int) pending.size(); }

private:
    friend class juce::WeakReference<CoverCache>;
    class DecodeJob;

    struct Entry
    {
        juce::Image image;
        size_t bytes = 0;
        std::list<juce::String>::iterator position;
    };

    struct Pending
    {
        std::vector<Client*> clients;
        std::shared_ptr<std::atomic<bool>> wanted;
    };

    void startDecode (const juce::String& id, Pending& request);
    /** Hands the decodes asked for since the last message to the pool. */
    void handleAsyncUpdate() override;
    void deliver (const juce::String& id, const juce::Image& image, bool decoded);
    void insert (const juce::String& id, const juce::Image& image);

    LibraryViewServices& services;
    const int coverSize;
    const size_t maxBytes;
    std::map<juce::String, Entry> entries;
    std::list<juce::String> recentFirst;
    size_t numBytes = 0;
    std::map<juce::String, Pending> pending;
    /** Decodes asked for and not yet handed to the pool: the song and its request's flag. */
    std::vector<std::pair<juce::String, std::shared_ptr<std::atomic<bool>>>> toStart;
    velmora::CancellationTokenSource tokens;
    juce::WeakReference<CoverCache>::Master masterReference;
};
} // namespace velmora::Lirado::Features::LibraryView
