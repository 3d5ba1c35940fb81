#pragma once

#include "kit/ApplicationContext.h"
#include "kit/CancellationToken.h"
#include "model/LibraryItem.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Features::LibraryView
{
/** What the library view uses of the application beyond its context: the worker pool, the library
    search, opening a song and the clock that groups songs by recency. The application forwards these
    to its thread pool, `LibraryController::search` and `FileController::openLibraryItem`; tests fake
    them. Must outlive every view that uses it. [message thread, except `getThreadPool`] */
class LibraryViewServices : public velmora::ApplicationContext
{
public:
    /** Called once per delivered song, on the message thread. */
    using ItemCallback = std::function<void (LibraryItem)>;

    /** The application's worker pool, where covers are decoded. [any thread] */
    virtual juce::ThreadPool& getThreadPool() = 0;

    /** Runs a library search for the words of `text` (empty: every song). Items arrive one message
        at a time on the message thread; the search stops when `token` reads cancelled and releases
        the token when it has stopped. */
    virtual void searchLibrary (const juce::String& text, CancellationToken token, ItemCallback onItem) = 0;

    /** Opens `item` as the current song. */
    virtual void openLibraryItem (const LibraryItem& item) = 0;

    /** Now, as the recency groups see it. */
    virtual juce::Time getCurrentTime() { return juce::Time::getCurrentTime(); }
};
} // namespace velmora::Lirado::Features::LibraryView
