#pragma once

#include "kit/CancellationToken.h"
#include "library/LibrarySearchQuery.h"
#include "model/LibraryItem.h"

#include <functional>

namespace velmora::Lirado
{
/** A source of library items that names itself and answers text searches asynchronously. */
class LibraryProvider
{
public:
    /** Receives one found item. [message thread] */
    using ItemCallback = std::function<void (LibraryItem)>;
    /** Called once after the last item of a search. [message thread] */
    using FinishedCallback = std::function<void()>;

    virtual ~LibraryProvider() = default;

    /** The provider's name ("internal" for the song library). [any thread] */
    virtual juce::String getName() const = 0;

    /** Starts a search for `query` and returns at once. The provider calls `onItem` once per found
        item and then `onFinished`, both on the message thread; it stops delivering items once
        `token` reads cancelled (`onFinished` still comes) and lets go of the token when it is done.
        [message thread] */
    virtual void search (const LibrarySearchQuery& query, CancellationToken token, ItemCallback onItem,
                         FinishedCallback onFinished)
        = 0;
};
} // namespace velmora::Lirado
