#pragma once

// The generated song library that the library benchmarks share: 10,000 songs with photo-like 150 x 150
// PNG covers and bookmark labels, always the same for the same seed; and the bare search over it, the
// library's search statement run directly through the SQLite C API.

#include <juce_core/juce_core.h>

#include <sqlite3.h>

namespace lirado::bench
{
constexpr int generatedSongs = 10000;

/** Fills the (empty, already created) library file with the generated songs in one transaction and
    returns the mean size of a cover in bytes. */
size_t generateLibrary (const juce::File& file);

/** One run of the bare search. */
struct BareSearchTiming
{
    double milliseconds = 0;
    int numRows = 0;
    bool succeeded = false;
};

/** Prepares the library's search statement for `searchWords`, binds them, steps every row and reads
    every column. The statement reads every column of the item table (the full items' search), or
    with `summaryColumns` only those a song card shows (the summaries' search). When SQLite fails,
    its error is printed to stderr and `succeeded` stays false. */
BareSearchTiming runBareSearch (sqlite3* database, const juce::StringArray& searchWords, bool summaryColumns = false);

/** Prints SQLite's plan for the statement runBareSearch runs (what it scans: the table or an index). */
void printBarePlan (sqlite3* database, const juce::StringArray& searchWords, bool summaryColumns = false);
} // namespace lirado::bench
