#pragma once

#include "library/MetadataItem.h"
#include "library/SqliteHelpers.h"
#include "model/LibraryItem.h"

/** The two tables of the song library database and how each field is stored. */
namespace velmora::Lirado::LibraryTables
{
/** The item table "library": twelve text columns, `id` the primary key, in the order id,
    sourceType, originalURLs, fileChecksum, artist, album, title, cover, tempo, key, bookmarks,
    lastOpened. [any thread; built once] */
const SqliteHelpers::Table<LibraryItem>& getItemTable();

/** The key/value table "Lirado": `key` (primary key) and `value`. [any thread; built once] */
const SqliteHelpers::Table<MetadataItem>& getMetadataTable();

/** `lastOpened` as stored: local time "YYYY-MM-DDThh:mm:ss.sss" followed by "Z" when local time
    is UTC, else the offset "+hh:mm" or "-hh:mm". [any thread] */
juce::String formatTime (juce::Time time);

/** Reads an ISO 8601 date-time, with or without dividers, optional fraction and offset (none means
    UTC); text that does not parse gives time 0. [any thread] */
juce::Time parseTime (const juce::String& text);

/** A list as stored: the values joined with ";" (no quoting). [any thread] */
juce::String joinList (const juce::StringArray& values);

/** A stored list: split at every ";" outside a double-quoted stretch, quotes kept; an empty text
    gives an empty list. [any thread] */
juce::StringArray splitList (const juce::String& text);
} // namespace velmora::Lirado::LibraryTables
