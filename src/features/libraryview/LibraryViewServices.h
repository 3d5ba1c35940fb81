#pragma once

#include "kit/ApplicationContext.h"
#include "kit/CancellationToken.h"
#include "model/LibraryItem.h"
#include "model/LibraryItemSummary.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::Lirado::Features::LibraryView
{
/** What the library view uses of the application beyond its context: the worker pool, the library
    search, the library's items and covers, opening a song and the clock that groups songs by
    recency. The application forwards these to its thread pool, `LibraryController` and
    `FileController::openLibraryItem`; tests fake them. Must outlive every view that uses it.
    [message thread, except `getThreadPool` and `readCover`] */
class LibraryViewServices : public velmora::ApplicationContext
{
public:
    /** Called once per delivered page of songs, on the message thread. */
    using PageCallback = std::function<void (std::vector<LibraryItemSummary>)>;

    /** The application's worker pool, where covers are decoded. [any thread] */
    virtual juce::ThreadPool& getThreadPool() = 0;

    /** Runs a library search for the words of `text` (empty: every song), delivering the songs in
        `order`. Pages of songs arrive on the message thread, one page per message and the next
        only after the one before was taken; the search stops when `token` reads cancelled and
        releases the token when it has stopped. */
    virtual void searchLibrary (const juce::String& text, LibraryItemSummary::Order order, CancellationToken token,
                                PageCallback onPage)
        = 0;

    /** The library item with `id` (an item with empty id when there is none). */
    virtual LibraryItem getLibraryItem (const juce::String& id) = 0;

    /** The stored cover bytes of the song with `id`; empty when it has none or is not found.
        Blocks while the library reads. [any thread] */
    virtual juce::MemoryBlock readCover (const juce::String& id) = 0;

    /** Opens `item` as the current song. */
    virtual void openLibraryItem (const LibraryItem& item) = 0;

    /** Now, as the recency groups see it. */
    virtual juce::Time getCurrentTime() { return juce::Time::getCurrentTime(); }
};
} // namespace velmora::Lirado::Features::LibraryView
