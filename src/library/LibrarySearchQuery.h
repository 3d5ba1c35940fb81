#pragma once

#include "model/LibraryItemSummary.h"

#include <juce_core/juce_core.h>

#include <string>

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

/** Appends to `output` the UTF-8 text `text` (`numBytes` bytes) in the one form in which the
    library's search compares texts, whatever the program's locale: letters that look the same read
    the same, however they were stored or typed ("é" as one character or as "e" and a combining
    accent, marks in any order), and letter case is taken out. The text is decomposed canonically and
    put in canonical order; every character is replaced by the lower case of its upper case in
    Unicode (so "Σ", "σ" and "ς" all read "σ", "Д" reads "д", "Ü" reads "ü") or, for a letter whose
    case folds into several ("ß", "ẞ", the ligatures), by those ("ss"); then it is composed again
    (NFC). "İ" reads "i". A byte that starts no valid UTF-8 character is kept as it is.
    [any thread; allocates only to grow `output` and buffers per thread] */
void appendFoldedForSearch (const char* text, size_t numBytes, std::string& output);

/** `text` in the search's form, as appendFoldedForSearch gives it, as UTF-8. [any thread] */
std::string foldForSearch (const juce::String& text);
} // namespace velmora::Lirado
