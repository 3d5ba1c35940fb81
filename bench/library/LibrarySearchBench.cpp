// Song library search: our search (worker thread, every item delivered on the message thread)
// against the same LIKE query run directly through the SQLite C API on the same file.
//
// The library holds 10,000 generated songs, each with a 150 x 150 PNG cover and bookmark labels.
// Times run from `search` to the finished callback, after every item has been delivered. The peer
// prepares the same statement, binds the same parameters, steps every row and reads every column.
// Both connections stay open between runs. Each case runs several rounds, ours and the peer's
// alternating in order; medians are reported. The ratio (ours / peer, below 1 is faster) is
// printed last.

#include "library/InternalLibrary.h"
#include "library/LibraryTables.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
using velmora::Lirado::InternalLibrary;
using velmora::Lirado::LibraryItem;
using Clock = std::chrono::steady_clock;

constexpr int numSongs = 10000;
constexpr int numDistinctCovers = 200;
constexpr int numRounds = 9;

const char* const words[] = { "love", "blue", "night", "river", "fire",  "heart", "road",  "summer", "rain", "gold",
                              "city", "dream", "moon",  "song",  "light", "wild",  "stone", "ocean",  "home", "time" };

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
        juce::Graphics g (image);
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
            const int grain = static_cast<int> (random() % 25) - 12;
            const auto pixel = pixels.getPixelColour (x, y);
            auto shift = [grain] (juce::uint8 value) { return static_cast<juce::uint8> (juce::jlimit (0, 255, value + grain)); };
            pixels.setPixelColour (x, y, juce::Colour (shift (pixel.getRed()), shift (pixel.getGreen()), shift (pixel.getBlue())));
        }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

// Fills the library file with the generated songs in one transaction, through the library's own
// table description.
size_t generateLibrary (const juce::File& file)
{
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
    connection.open (file, SQLITE_OPEN_READWRITE);
    connection.execute ("BEGIN;");
    for (int i = 0; i < numSongs; ++i)
    {
        LibraryItem item;
        item.id = juce::Uuid().toString();
        item.sourceType = LibraryItem::localFile;
        item.originalURLs = { "file:///home/user/Music/song" + juce::String (i) + ".mp3" };
        item.fileChecksum = juce::String::toHexString (static_cast<juce::int64> (random())) + juce::String (i);
        item.artist = pickWords (random, 2);
        item.album = pickWords (random, 3);
        item.title = pickWords (random, 1 + static_cast<int> (random() % 3));
        item.cover = covers[static_cast<size_t> (i % numDistinctCovers)];
        item.tempo = juce::String (60.0 + (random() % 1200) / 10.0, 1);
        item.key = juce::String (tonics[random() % std::size (tonics)]) + (random() % 2 ? "|maj" : "|min");
        const int numBookmarks = 2 + static_cast<int> (random() % 7);
        for (int b = 0; b < numBookmarks; ++b)
            item.bookmarks.add (juce::String (labels[random() % std::size (labels)]) + " " + juce::String (b + 1));
        item.lastOpened = juce::Time (1600000000000 + static_cast<juce::int64> (random()) * 1000);
        velmora::SqliteHelpers::upsert (velmora::Lirado::LibraryTables::getItemTable(), connection, item);
    }
    connection.execute ("COMMIT;");
    return coverBytes / numDistinctCovers;
}

// The statement our search runs, written out here on its own.
juce::String makeSearchSql (int numWords)
{
    const char* const columns[] = { "artist", "album", "title", "bookmarks" };
    juce::StringArray extra;
    for (const char* column : columns)
    {
        juce::StringArray tests;
        for (int k = 1; k <= numWords; ++k)
            tests.add (juce::String (column) + " LIKE ?" + juce::String (k));
        extra.add ("(" + (numWords == 0 ? juce::String ("false") : tests.joinIntoString (" OR ")) + ") AS " + column + "Matches");
    }
    juce::StringArray groups;
    for (int k = 1; k <= numWords; ++k)
    {
        juce::StringArray tests;
        for (const char* column : columns)
            tests.add (juce::String (column) + " LIKE ?" + juce::String (k));
        groups.add ("(" + tests.joinIntoString (" OR ") + ")");
    }
    return "SELECT id,sourceType,originalURLs,fileChecksum,artist,album,title,cover,tempo,key,bookmarks,lastOpened,"
           + extra.joinIntoString (",") + " FROM library " + (numWords == 0 ? juce::String() : "WHERE " + groups.joinIntoString (" AND "))
           + ";";
}

struct Timing
{
    double milliseconds = 0;
    int numRows = 0;
};

Timing runPeer (sqlite3* database, const juce::StringArray& searchWords)
{
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2 (database, makeSearchSql (searchWords.size()).toRawUTF8(), -1, &statement, nullptr);
    for (int k = 0; k < searchWords.size(); ++k)
        sqlite3_bind_text (statement, k + 1, ("%" + searchWords[k] + "%").toRawUTF8(), -1, SQLITE_TRANSIENT);

    Timing timing;
    size_t checksum = 0;
    const int numColumns = sqlite3_column_count (statement);
    while (sqlite3_step (statement) == SQLITE_ROW)
    {
        for (int c = 0; c < numColumns; ++c)
        {
            const void* bytes = c == 7 ? sqlite3_column_blob (statement, c) : static_cast<const void*> (sqlite3_column_text (statement, c));
            checksum += static_cast<size_t> (sqlite3_column_bytes (statement, c)) + (bytes != nullptr ? 1u : 0u);
        }
        ++timing.numRows;
    }
    sqlite3_finalize (statement);
    timing.milliseconds = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    if (checksum == 0 && timing.numRows > 0)
        std::printf ("(no bytes read)\n");
    return timing;
}

Timing runOurs (InternalLibrary& library, const juce::StringArray& searchWords)
{
    struct State
    {
        int numItems = 0;
        size_t coverBytes = 0;
        bool finished = false;
        Clock::time_point end;
    };
    auto state = std::make_shared<State>();

    const auto start = Clock::now();
    library.search (
        velmora::Lirado::LibrarySearchQuery { searchWords }, {},
        [state] (LibraryItem item)
        {
            ++state->numItems;
            state->coverBytes += item.cover.getSize();
        },
        [state]
        {
            state->finished = true;
            state->end = Clock::now();
        });

    auto* messageManager = juce::MessageManager::getInstance();
    for (int waited = 0; ! state->finished && waited < 600000; ++waited)
        messageManager->runDispatchLoopUntil (1);

    Timing timing;
    timing.numRows = state->numItems;
    timing.milliseconds = state->finished ? std::chrono::duration<double, std::milli> (state->end - start).count() : -1.0;
    return timing;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("LiradoLibraryBench", {}, false);
    const auto file = folder.getChildFile ("Lirado.library");

    double oursMs[2] = {}, peerMs[2] = {};
    {
        InternalLibrary library (file);
        if (! library.isOpen())
        {
            std::printf ("could not create the library: %s\n", library.getStatus().message.toRawUTF8());
            return 1;
        }
        const auto generationStart = Clock::now();
        const size_t meanCoverBytes = generateLibrary (file);
        std::printf ("%d songs, mean cover %zu bytes, file %.1f MB, generated in %.1f s\n", numSongs, meanCoverBytes,
                     static_cast<double> (file.getSize()) / 1.0e6,
                     std::chrono::duration<double> (Clock::now() - generationStart).count());

        // The peer's connection stays open across its runs, as the library's does.
        sqlite3* peerDatabase = nullptr;
        sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &peerDatabase, SQLITE_OPEN_READWRITE, nullptr);

        const juce::StringArray cases[] = { { "love", "blue" }, {} };
        const char* const names[] = { "two words \"love blue\"", "no words" };
        for (int c = 0; c < 2; ++c)
        {
            // One warm-up of each so that both read from the same warm file cache.
            runPeer (peerDatabase, cases[c]);
            runOurs (library, cases[c]);

            std::vector<double> ours, peer;
            int oursRows = 0, peerRows = 0;
            for (int round = 0; round < numRounds; ++round)
            {
                // Which one goes first alternates, so that neither always finds the other's cache.
                Timing peerTiming, oursTiming;
                if (round % 2 == 0)
                {
                    peerTiming = runPeer (peerDatabase, cases[c]);
                    oursTiming = runOurs (library, cases[c]);
                }
                else
                {
                    oursTiming = runOurs (library, cases[c]);
                    peerTiming = runPeer (peerDatabase, cases[c]);
                }
                peer.push_back (peerTiming.milliseconds);
                ours.push_back (oursTiming.milliseconds);
                peerRows = peerTiming.numRows;
                oursRows = oursTiming.numRows;
            }
            oursMs[c] = median (ours);
            peerMs[c] = median (peer);
            std::printf ("%-24s ours %8.2f ms (%5d items delivered)   peer %8.2f ms (%5d rows)\n", names[c], oursMs[c], oursRows,
                         peerMs[c], peerRows);
        }
        sqlite3_close_v2 (peerDatabase);
    }
    folder.deleteRecursively();

    std::printf ("ratio ours/peer (goal < 1.0): two words %.3f, no words %.3f\n", oursMs[0] / peerMs[0], oursMs[1] / peerMs[1]);
    return 0;
}
