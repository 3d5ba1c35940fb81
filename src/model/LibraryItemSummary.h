#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** What a song card shows of a library item, as the library's search delivers it: the id and the
    few text columns of the card, when it was last saved and which fields held a search word. It
    never carries the cover; a card asks for that by id. Plain value, copied freely. [any thread] */
struct LibraryItemSummary
{
    /** The order in which a search delivers its summaries. */
    enum class Order
    {
        asStored,         ///< the order the database returns
        byTitle,          ///< `title` ascending, code point by code point, stable
        byLastOpenedFirst ///< `lastOpened` most recent first, stable
    };

    /** The library's key of the item (see `LibraryItem::id`). */
    juce::String id;
    juce::String title {};
    juce::String artist {};
    juce::String album {};

    /** When the item was last saved (0 when unknown). */
    juce::Time lastOpened {};

    /** The `LibraryItem::MatchBits` of the fields that held a search word; 0 without words. */
    int matches = 0;
};
} // namespace velmora::Lirado
