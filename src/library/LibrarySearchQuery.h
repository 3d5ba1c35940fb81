#pragma once

#include "model/LibraryItemSummary.h"

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** What a library search looks for: every word must be found for an item to qualify (what
    "found" means is the provider's). No words asks for every item. Plain value. [any thread] */
struct LibrarySearchQuery
{
    juce::StringArray words;

    /** The order of the delivered summaries (`InternalLibrary::searchSummaries`); full items
        always arrive as stored. */
    LibraryItemSummary::Order order = LibraryItemSummary::Order::asStored;
};

/** Splits the text of a search field into search words. Words are separated by single spaces; a
    word that starts with a double quote is a phrase that runs to the next double quote (or to the
    end of the text), and the character after its closing quote is taken as the separator and
    skipped. Two spaces in a row, or a leading space, give an empty word. A double quote inside a
    word (not at its start) is part of the word. [any thread] */
LibrarySearchQuery parseSearchWords (const juce::String& text);
} // namespace velmora::Lirado
