#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** One song of the song library: where its audio came from, its metadata, the analysed tempo and
    key, its bookmark labels and when it was last saved. Travels between the library, the
    controllers, the library view and the view state (which keeps the selected item). An item whose
    `id` is empty stands for no item; every lookup that finds nothing returns such an item.
    Plain value, copied freely; every field has its default initialiser, so `LibraryItem { id }`
    makes an item of an id alone. [any thread] */
struct LibraryItem
{
    /** Where the song's audio was opened from (`sourceType`). */
    enum SourceType
    {
        notLocalFile = 0, ///< not opened from a local file
        localFile = 1     ///< opened from a local file
    };

    /** Bits of `matches`: which fields held a search word. */
    enum MatchBits
    {
        artistMatched = 1,
        albumMatched = 2,
        titleMatched = 4,
        bookmarksMatched = 8
    };

    /** The library's key of the entry: 32 lower-case hexadecimal digits of a random version-4
        UUID without dashes; empty for no item. */
    juce::String id;

    /** Name of the provider that delivered the item; the song library leaves it empty. */
    juce::String providerName {};

    /** `localFile` or `notLocalFile`. */
    int sourceType = notLocalFile;

    /** Every location (URL text with its parameters) the song's audio was opened from, without
        duplicates. */
    juce::StringArray originalURLs {};

    /** MD5 checksum of the original audio file as 32 lower-case hexadecimal digits. */
    juce::String fileChecksum {};

    juce::String artist {};
    juce::String album {};
    juce::String title {};

    /** PNG image of the cover art, 150 x 150 pixels; empty when there is none. */
    juce::MemoryBlock cover {};

    /** Analysed tempo in beats per minute as decimal text. */
    juce::String tempo {};

    /** Analysed key: the tonic's name, a vertical bar and "maj" or "min". */
    juce::String key {};

    /** The labels of the song's bookmarks in bookmark order. */
    juce::StringArray bookmarks {};

    /** When the item was last saved (milliseconds since 1970-01-01 UTC; 0 when unknown). */
    juce::Time lastOpened {};

    /** Set by a search only: the `MatchBits` of the fields that held a search word. */
    int matches = 0;

    /** True when the item stands for no item (empty id). */
    bool isEmpty() const noexcept { return id.isEmpty(); }
};
} // namespace velmora::Lirado
