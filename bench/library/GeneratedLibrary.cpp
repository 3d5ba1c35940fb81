/*
 * Builds a song library from a seeded random generator and times a LIKE search on it through plain
 * SQLite calls. Covers are drawn first, then songs that reuse them are written through the
 * library's own item table in one transaction. The timed search and the plan printer get their SQL
 * from the same builder, so a printed plan describes the statement that was timed. That builder
 * fixes the column order and parameter numbers which the binding and reading code relies on.
 */
#include "GeneratedLibrary.h"

#include "library/LibraryTables.h"
#include "library/SqliteHelpers.h"
#include "model/LibraryItem.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace lirado::bench
{
namespace
{
using velmora::Lirado::LibraryItem;

constexpr int numDistinctCovers = 200;

const char* const words[] = { "love", "blue", "night", "river", "fire",  "heart", "road",  "summer", "rain", "gold",
                              "city", "dream", "moon",  "song",  "light", "wild",  "stone", "ocean",  "home", "time" };

// Draws with replacement, so a word can appear twice in one result. The capital first letter does
// not hide a word from a lower-case search, because SQLite's LIKE ignores ASCII case by default.
juce::String pickWords (std::mt19937& random, int count)
{
    juce::StringArray picked;
    for (int i = 0; i < count; ++i)
    {
        juce::String word = words[random() % std::size (words)];
        picked.add (word.substring (0, 1).toUpperCase() + word.substring (1));
    }
    return picked.joinIntoString (" ");
}

// A cover as a photo-like picture: a gradient with shapes and seeded grain, encoded as PNG.
juce::MemoryBlock makeCover (std::mt19937& random)
{
    juce::Image image (juce::Image::RGB, 150, 150, true);
    {
        // The inner block ends this drawing context before the pixels are accessed directly below,
        // so that all drawing has reached the image by then.
        juce::Graphics g (image);
        // The OR sets the alpha byte to 255, so only red, green and blue are random.
        auto colour = [&random] { return juce::Colour (static_cast<juce::uint32> (random()) | 0xff000000u); };
        g.setGradientFill (juce::ColourGradient (colour(), 0.0f, 0.0f, colour(), 150.0f, 150.0f, false));
        g.fillAll();
        for (int i = 0; i < 6; ++i)
        {
            g.setColour (colour().withAlpha (0.5f));
            g.fillEllipse (static_cast<float> (random() % 150), static_cast<float> (random() % 150), 40.0f, 40.0f);
        }
    }
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x)
        {
            // Gives -12 to 12. One value shifts all three channels of a pixel, so the grain
            // changes brightness rather than hue.
            const int grain = static_cast<int> (random() % 25) - 12;
            const auto pixel = pixels.getPixelColour (x, y);
            // The clamp must come before the narrowing cast: 250 + 12 is 262, which would wrap to
            // 6 instead of stopping at 255.
            auto shift = [grain] (juce::uint8 value) { return static_cast<juce::uint8> (juce::jlimit (0, 255, value + grain)); };
            pixels.setPixelColour (x, y, juce::Colour (shift (pixel.getRed()), shift (pixel.getGreen()), shift (pixel.getBlue())));
        }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

// The statement our search runs, written out here on its own.
juce::String makeSearchSql (int numWords, bool summaryColumns)
{
    const char* const columns[] = { "artist", "album", "title", "bookmarks" };
    juce::StringArray extra;
    for (const char* column : columns)
    {
        juce::StringArray tests;
        for (int k = 1; k <= numWords; ++k)
            tests.add (juce::String (column) + " LIKE ?" + juce::String (k));
        // One flag column per searched column, true when any word matches it. With no words the OR
        // list would be empty, which is invalid SQL, so the flag becomes a constant false.
        extra.add ("(" + (numWords == 0 ? juce::String ("false") : tests.joinIntoString (" OR ")) + ") AS " + column + "Matches");
    }
    juce::StringArray groups;
    for (int k = 1; k <= numWords; ++k)
    {
        juce::StringArray tests;
        for (const char* column : columns)
            tests.add (juce::String (column) + " LIKE ?" + juce::String (k));
        // Within a group any column may match, but the groups are joined with AND, so a row needs
        // every word somewhere. With two words ?1 occurs eight times, four here and four in the
        // flags, yet is bound once.
        groups.add ("(" + tests.joinIntoString (" OR ") + ")");
    }
    // The cover is column 7 counting from 0 in the full list, and runBareSearch reads that index
    // as a blob. Keep the two in step when changing the columns.
    return juce::String (summaryColumns ? "SELECT id,artist,album,title,lastOpened,"
                                        : "SELECT id,sourceType,originalURLs,fileChecksum,artist,album,title,cover,tempo,key,bookmarks,lastOpened,")
           + extra.joinIntoString (",") + " FROM library " + (numWords == 0 ? juce::String() : "WHERE " + groups.joinIntoString (" AND "))
           + ";";
}
} // namespace

size_t generateLibrary (const juce::File& file)
{
    // Everything below draws from this one sequence, so adding or removing a draw changes all
    // later values.
    std::mt19937 random (20240611u);
    std::vector<juce::MemoryBlock> covers;
    size_t coverBytes = 0;
    for (int i = 0; i < numDistinctCovers; ++i)
    {
        covers.push_back (makeCover (random));
        coverBytes += covers.back().getSize();
    }

    const char* const labels[] = { "Intro", "Verse", "Chorus", "Bridge", "Solo", "Outro", "Break", "Riff" };
    const char* const tonics[] = { "C", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

    velmora::SqliteHelpers::Connection connection;
    // Without the create flag, opening fails if the file does not exist yet.
    connection.open (file, SQLITE_OPEN_READWRITE);
    connection.execute ("BEGIN;");
    for (int i = 0; i < generatedSongs; ++i)
    {
        LibraryItem item;
        item.id = juce::Uuid().toString();
        item.sourceType = LibraryItem::localFile;
        item.originalURLs = { "file:///home/user/Music/song" + juce::String (i) + ".mp3" };
        item.fileChecksum = juce::String::toHexString (static_cast<juce::int64> (random())) + juce::String (i);
        item.artist = pickWords (random, 2);
        item.album = pickWords (random, 3);
        item.title = pickWords (random, 1 + static_cast<int> (random() % 3));
        // With 10,000 songs and 200 covers, each cover is used by 50 songs.
        item.cover = covers[static_cast<size_t> (i % numDistinctCovers)];
        // Ranges from 60.0 to 179.9, kept as text with one decimal.
        item.tempo = juce::String (60.0 + (random() % 1200) / 10.0, 1);
        item.key = juce::String (tonics[random() % std::size (tonics)]) + (random() % 2 ? "|maj" : "|min");
        const int numBookmarks = 2 + static_cast<int> (random() % 7);
        for (int b = 0; b < numBookmarks; ++b)
            item.bookmarks.add (juce::String (labels[random() % std::size (labels)]) + " " + juce::String (b + 1));
        // Seconds are scaled to milliseconds. The cast keeps the product in 64 bits, as it can
        // reach about 4.3e12.
        item.lastOpened = juce::Time (1600000000000 + static_cast<juce::int64> (random()) * 1000);
        velmora::SqliteHelpers::upsert (velmora::Lirado::LibraryTables::getItemTable(), connection, item);
    }
    connection.execute ("COMMIT;");
    // Each cover is used equally often, so the mean over the distinct covers is also the mean over
    // the songs, rounded down.
    return coverBytes / numDistinctCovers;
}

BareSearchTiming runBareSearch (sqlite3* database, const juce::StringArray& searchWords, bool summaryColumns)
{
    BareSearchTiming timing;
    // Reads the error message before finalizing, which could replace it. Finalizing a null
    // statement, as after a failed prepare, does nothing.
    const auto failed = [database, &timing] (sqlite3_stmt* unfinished)
    {
        std::fprintf (stderr, "bare search failed: %s\n", sqlite3_errmsg (database));
        sqlite3_finalize (unfinished);
        return timing;
    };

    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2 (database, makeSearchSql (searchWords.size(), summaryColumns).toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
        return failed (statement);
    for (int k = 0; k < searchWords.size(); ++k)
        if (sqlite3_bind_text (statement, k + 1, ("%" + searchWords[k] + "%").toRawUTF8(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            return failed (statement);

    size_t checksum = 0;
    const int numColumns = sqlite3_column_count (statement);
    int stepResult = SQLITE_ROW;
    while ((stepResult = sqlite3_step (statement)) == SQLITE_ROW)
    {
        for (int c = 0; c < numColumns; ++c)
        {
            // The value is fetched before its byte count is asked for, since fetching as text may
            // convert it and change its length.
            const void* bytes = c == 7 && ! summaryColumns ? sqlite3_column_blob (statement, c) : static_cast<const void*> (sqlite3_column_text (statement, c));
            checksum += static_cast<size_t> (sqlite3_column_bytes (statement, c)) + (bytes != nullptr ? 1u : 0u);
        }
        ++timing.numRows;
    }
    // The loop stops on any result other than a row; only SQLITE_DONE means that all rows were
    // read.
    if (stepResult != SQLITE_DONE)
        return failed (statement);
    sqlite3_finalize (statement);
    timing.succeeded = true;
    timing.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    // Using the checksum here gives the column reads a visible result, so they are not dead code.
    if (checksum == 0 && timing.numRows > 0)
        std::printf ("(no bytes read)\n");
    return timing;
}

void printBarePlan (sqlite3* database, const juce::StringArray& searchWords, bool summaryColumns)
{
    sqlite3_stmt* statement = nullptr;
    // The parameters stay unbound, because EXPLAIN QUERY PLAN describes the search without running
    // it.
    const auto sql = "EXPLAIN QUERY PLAN " + makeSearchSql (searchWords.size(), summaryColumns);
    if (sqlite3_prepare_v2 (database, sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
    {
        std::fprintf (stderr, "no plan for the bare search: %s\n", sqlite3_errmsg (database));
        sqlite3_finalize (statement);
        return;
    }
    while (sqlite3_step (statement) == SQLITE_ROW)
        std::printf ("bare search plan: %s\n", reinterpret_cast<const char*> (sqlite3_column_text (statement, 3)));
    sqlite3_finalize (statement);
}
} // namespace lirado::bench
