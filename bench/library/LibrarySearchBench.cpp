// Song library search: our searches (worker thread, every result delivered on the message thread)
// against the same LIKE query run directly through the SQLite C API on the same file.
//
// "ours" is the search the library view runs: summaries (id, title, artist, album, last opened,
// matches; no cover) in the view's order (title order with words, most recently opened first
// without), delivered in pages. "full" is the search of whole items (cover included), one message
// per item. The peer "bare" reads every column of the same rows (the full items' statement, the
// goal's peer); "bare cols" runs the summaries' own statement, reading only the columns ours reads.
//
// The library holds 10,000 generated songs, each with a 150 x 150 PNG cover and bookmark labels.
// Times run from `search` to the finished callback, after every item has been delivered. The peer
// prepares the same statement, binds the same parameters, steps every row and reads every column.
// Both connections stay open between runs. Each case runs several rounds, ours and the peer's
// alternating in order; medians are reported. The ratio (ours / peer, below 1 is faster) is
// printed last.

#include "BenchTiming.h"
#include "GeneratedLibrary.h"
#include "library/InternalLibrary.h"

#include <juce_events/juce_events.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using velmora::Lirado::InternalLibrary;
using velmora::Lirado::LibraryItem;
using Clock = std::chrono::steady_clock;
using lirado::bench::median;

constexpr int numRounds = 9;

using Timing = lirado::bench::BareSearchTiming;

Timing runOurs (InternalLibrary& library, const juce::StringArray& searchWords, bool fullItems)
{
    struct State
    {
        int numItems = 0;
        size_t coverBytes = 0;
        bool finished = false;
        Clock::time_point end;
    };
    auto state = std::make_shared<State>();

    const auto onFinished = [state]
    {
        state->finished = true;
        state->end = Clock::now();
    };
    const auto start = Clock::now();
    if (fullItems)
    {
        library.search (
            velmora::Lirado::LibrarySearchQuery { searchWords }, {},
            [state] (LibraryItem item)
            {
                ++state->numItems;
                state->coverBytes += item.cover.getSize();
            },
            onFinished);
    }
    else
    {
        using Order = velmora::Lirado::LibraryItemSummary::Order;
        library.searchSummaries (velmora::Lirado::LibrarySearchQuery { searchWords, searchWords.isEmpty() ? Order::byLastOpenedFirst : Order::byTitle },
                                 {}, [state] (std::vector<velmora::Lirado::LibraryItemSummary> page) { state->numItems += (int) page.size(); },
                                 onFinished);
    }

    auto* messageManager = juce::MessageManager::getInstance();
    for (int waited = 0; ! state->finished && waited < 600000; ++waited)
        messageManager->runDispatchLoopUntil (1);

    Timing timing;
    timing.numRows = state->numItems;
    timing.milliseconds = state->finished ? std::chrono::duration<double, std::milli> (state->end - start).count() : -1.0;
    return timing;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("LiradoLibraryBench", {}, false);
    const auto file = folder.getChildFile ("Lirado.library");
    const juce::ScopeGuard deleteFolder { [&folder] { folder.deleteRecursively(); } };

    double oursMs[2] = {}, fullMs[2] = {}, peerMs[2] = {}, columnsMs[2] = {};
    {
        InternalLibrary library (file);
        if (! library.isOpen())
        {
            std::printf ("could not create the library: %s\n", library.getStatus().message.toRawUTF8());
            return 1;
        }
        const auto generationStart = Clock::now();
        const size_t meanCoverBytes = lirado::bench::generateLibrary (file);
        std::printf ("%d songs, mean cover %zu bytes, file %.1f MB, generated in %.1f s\n", lirado::bench::generatedSongs, meanCoverBytes,
                     static_cast<double> (file.getSize()) / 1.0e6,
                     std::chrono::duration<double> (Clock::now() - generationStart).count());

        // The peer's connection stays open across its runs, as the library's does.
        sqlite3* peerHandle = nullptr;
        const int opened = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &peerHandle, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, decltype (&sqlite3_close_v2)> peerDatabase (peerHandle, &sqlite3_close_v2);
        if (opened != SQLITE_OK)
        {
            std::fprintf (stderr, "could not open the library for the peer: %s\n", sqlite3_errmsg (peerHandle));
            return 1;
        }

        const juce::StringArray cases[] = { { "love", "blue" }, {} };
        const char* const names[] = { "two words \"love blue\"", "no words" };
        for (int c = 0; c < 2; ++c)
        {
            // One warm-up of each so that all read from the same warm file cache.
            if (! lirado::bench::runBareSearch (peerDatabase.get(), cases[c]).succeeded)
                return 1;
            runOurs (library, cases[c], false);
            runOurs (library, cases[c], true);

            std::vector<double> ours, full, peer, columns;
            int oursRows = 0, peerRows = 0;
            for (int round = 0; round < numRounds; ++round)
            {
                // The order rotates, so that none always finds another's cache.
                for (int step = 0; step < 4; ++step)
                {
                    switch ((step + round) % 4)
                    {
                        case 0:
                        {
                            const auto timing = lirado::bench::runBareSearch (peerDatabase.get(), cases[c]);
                            if (! timing.succeeded)
                                return 1;
                            peer.push_back (timing.milliseconds);
                            peerRows = timing.numRows;
                            break;
                        }
                        case 1:
                        {
                            const auto timing = lirado::bench::runBareSearch (peerDatabase.get(), cases[c], true);
                            if (! timing.succeeded)
                                return 1;
                            columns.push_back (timing.milliseconds);
                            break;
                        }
                        case 2:
                        {
                            const auto timing = runOurs (library, cases[c], false);
                            ours.push_back (timing.milliseconds);
                            oursRows = timing.numRows;
                            break;
                        }
                        default:
                            full.push_back (runOurs (library, cases[c], true).milliseconds);
                            break;
                    }
                }
            }
            oursMs[c] = median (ours);
            fullMs[c] = median (full);
            peerMs[c] = median (peer);
            columnsMs[c] = median (columns);
            std::printf ("%-24s ours %8.2f ms (%5d summaries delivered)   full %8.2f ms   bare %8.2f ms (%5d rows)   bare cols %8.2f ms\n",
                         names[c], oursMs[c], oursRows, fullMs[c], peerMs[c], peerRows, columnsMs[c]);
        }
    }

    std::printf ("ratio ours/bare (goal <= 1.0): two words %.3f, no words %.3f\n", oursMs[0] / peerMs[0], oursMs[1] / peerMs[1]);
    std::printf ("ratio full/bare: two words %.3f, no words %.3f\n", fullMs[0] / peerMs[0], fullMs[1] / peerMs[1]);
    std::printf ("ratio ours/bare cols (same statement): two words %.3f, no words %.3f\n", oursMs[0] / columnsMs[0], oursMs[1] / columnsMs[1]);
    return 0;
}
