// The library view at 1920 x 1080 over the generated 10,000-song library (every song with a 150 x 150
// PNG cover), searched through the library's own search on a worker thread, covers decoded on a pool
// with one thread per core as the application has it. Run under an X display (Xvfb).
//
// Per round:
// - "show": the view is shown (empty search text: every song, grouped by recency), timed until the
//   first screen of cards all show their covers and that screen is painted;
// - "return": Return on the search text "love blue" over the full list, timed the same way;
// - "leave": the view is left while it holds the search's result;
// - in the last round, "scroll": the full list scrolled from top to bottom, a quarter of a page a
//   frame (a brisk scroll), each frame the viewport's area painted with the software renderer after
//   the view position moved (the cards coming into view are made or reused in that step), and one
//   message-loop round between frames so that covers arrive as they would; and
//   "rebuild": the full list rebuilt directly (what each batch of delivered songs costs);
// - after the rounds, the library operations of the view, each timed like a case: "delete" (the
//   selected song's row deleted on a worker thread, then the view told on the message thread), "rename" (a
//   song's row saved with a new title on a worker thread, then the view shown again) and "import"
//   (500 new songs saved on a worker thread while the view shows, then the view shown again).
// The message loop is run one round at a time (the platform's queue is drained in a round, so a
// round is the time the message thread cannot answer input; its own CPU time in that round is shown
// beside it); the longest round, or the longest synchronous step, is the longest stall. Memory is
// the resident set of the process's first show, grown from before showing to the first screen, to
// the settled list (every cover decoded), and the peak. The bare SQLite search runs on the same file
// in the same rounds and reads what the view's search reads: the columns a card shows, from the
// library's cover-less index. Medians over the rounds; then one line per goal:
// "goal <name> <measured> <limit> <met|missed>". A case that never showed its first screen has no
// figure: its goal reads "missed".
// LIBRARY_VIEW_BENCH_TRACE=1 prints every message-loop round over 30 ms with the list's counts.

#include "BenchTiming.h"
#include "GeneratedLibrary.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "features/libraryview/GroupedItemList.h"
#include "features/libraryview/LibraryViewServices.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/libraryview/SearchField.h"
#include "kit/EnglishTranslations.h"
#include "library/InternalLibrary.h"
#include "library/LibrarySearchQuery.h"
#include "model/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using velmora::Lirado::LibraryItem;
using velmora::Lirado::Features::LibraryView::GroupedItemList;
using velmora::Lirado::Features::LibraryView::MainWindowContent;
using ContentValue = velmora::Lirado::Model::ViewState::MainWindowContent;
using Clock = std::chrono::steady_clock;
using lirado::bench::median;
using lirado::bench::millisecondsSince;
using lirado::bench::threadCpuMilliseconds;

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr int numRounds = 5;
constexpr int scrollFramesPerPage = 4;
constexpr double frameMs = 1000.0 / 60.0;
const juce::String searchText ("love blue");

double maximum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

/** Resident set size, MB. */
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (::sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** Peak resident set size since the last reset, MB. */
double peakResidentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

/** Starts a new peak; false when the system does not allow it. */
bool resetPeakResident()
{
    std::ofstream clearRefs ("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

/** The library view's services over the generated library: the library's own search, a pool with
    one thread per core. */
class BenchServices : public velmora::Lirado::Features::LibraryView::LibraryViewServices
{
public:
    explicit BenchServices (velmora::Lirado::InternalLibrary& libraryToSearch) : library (libraryToSearch) {}

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return mainWindow; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    void openLibraryItem (const LibraryItem&) override {}

    void searchLibrary (const juce::String& text, velmora::Lirado::LibraryItemSummary::Order order, velmora::CancellationToken token,
                        PageCallback onPage) override
    {
        ++searchesStarted;
        auto query = velmora::Lirado::parseSearchWords (text);
        query.order = order;
        library.searchSummaries (query, std::move (token), std::move (onPage), [] {});
    }

    LibraryItem getLibraryItem (const juce::String& id) override { return library.getItemById (id); }
    juce::MemoryBlock readCover (const juce::String& id) override { return library.getItemById (id).cover; }

    velmora::Lirado::InternalLibrary& library;
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    juce::ThreadPool pool { juce::SystemStats::getNumCpus() };
    juce::Component mainWindow;
    int searchesStarted = 0;
};

/** The window: its background and the content over all of it. */
struct Window : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000000)); }
};

/** What one timed case found. */
struct CaseResult
{
    double firstPageMs = -1;
    double firstScreenMs = -1;
    double settledMs = -1;
    double synchronousMs = 0;
    double longestRoundMs = 0;
    double longestRoundBusyMs = 0;
    int numItems = 0;
    int numFirstScreenCards = 0;
    double residentAtFirstScreenMB = 0;
    double residentSettledMB = 0;
    double peakMB = 0;
};

class Bench
{
public:
    explicit Bench (velmora::Lirado::InternalLibrary& library) : services (library)
    {
        window.setOpaque (true);
        window.setBounds (0, 0, screenWidth, screenHeight);
        window.addAndMakeVisible (content);
        content.setBounds (window.getLocalBounds());
        content.initialise (services);
    }

    ~Bench()
    {
        services.model.getFile().viewState.mainWindowContent = ContentValue::mainView;
        services.pool.removeAllJobs (true, 10000);
    }

    GroupedItemList& list() { return *content.getList(); }
    juce::Viewport& viewport() { return *content.getViewport(); }

    /** Shows the view with an empty search text. */
    CaseResult show()
    {
        return timeCase ([this] { services.model.getFile().viewState.mainWindowContent = ContentValue::libraryView; });
    }

    /** Return on `searchText`, typed into the field without searching. */
    CaseResult pressReturn()
    {
        auto& editor = content.getSearchField()->getEditor();
        editor.setText (searchText, false);
        return timeCase ([&editor] { editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); });
    }

    /** Leaves the view; the time of that step. */
    double leave()
    {
        const auto start = Clock::now();
        services.model.getFile().viewState.mainWindowContent = ContentValue::mainView;
        const double ms = millisecondsSince (start);
        content.getSearchField()->getEditor().setText ({}, false);
        return ms;
    }

    /** Deletes the first song of the list after selecting it: the row goes on a worker thread (as
        the library's writer saves rows), then the view is told on the message thread; the case
        times the view's part. `rowDeleteMs` is how long the row's delete took. */
    CaseResult deleteFirstSong (double& rowDeleteMs)
    {
        const auto id = list().getItem (0).id;
        auto& viewState = services.model.getFile().viewState;
        viewState.setSelectedLibraryItem (services.library.getItemById (id));
        std::thread writer ([this, id, &rowDeleteMs]
                            {
                                const auto start = Clock::now();
                                services.library.deleteItem (LibraryItem { id });
                                rowDeleteMs = millisecondsSince (start);
                            });
        writer.join();
        return timeCase ([id, &viewState] { viewState.notifyLibraryItemDeleted (id); }, false);
    }

    /** Runs `writes` on a worker thread while the view shows and the message loop runs, then
        leaves the view and shows it again; the case is that show, its longest round also
        covering the rounds during the writes. */
    CaseResult writeThenShowAgain (std::function<void()> writes)
    {
        auto* messageManager = juce::MessageManager::getInstance();
        std::atomic<bool> written { false };
        double longestWriteRound = 0, busyOfIt = 0;
        std::thread writer ([&] { writes(); written = true; });
        while (! written)
        {
            const auto roundStart = Clock::now();
            const double busyBefore = threadCpuMilliseconds();
            messageManager->runDispatchLoopUntil (1);
            const double roundMs = millisecondsSince (roundStart);
            if (roundMs > longestWriteRound)
            {
                longestWriteRound = roundMs;
                busyOfIt = threadCpuMilliseconds() - busyBefore;
            }
            if (std::getenv ("LIBRARY_VIEW_BENCH_TRACE") != nullptr && roundMs > 30.0)
                std::printf ("  round %.1f ms (busy %.1f ms) while writing\n", roundMs, threadCpuMilliseconds() - busyBefore);
        }
        writer.join();

        leave();
        auto result = show();
        if (longestWriteRound > result.longestRoundMs)
        {
            result.longestRoundMs = longestWriteRound;
            result.longestRoundBusyMs = busyOfIt;
        }
        return result;
    }

    velmora::Lirado::InternalLibrary& getLibrary() { return services.library; }

    /** Times of rebuilding the whole list as it stands (what each batch of songs costs). */
    std::vector<double> rebuildAll (std::vector<double>& busy)
    {
        std::vector<double> times;
        for (int i = 0; i < 3; ++i)
        {
            const auto start = Clock::now();
            const double busyBefore = threadCpuMilliseconds();
            list().rebuild();
            times.push_back (millisecondsSince (start));
            busy.push_back (threadCpuMilliseconds() - busyBefore);
        }
        return times;
    }

    /** Frame times of the whole list scrolled from the top to the bottom, `scrollFramesPerPage`
        frames a page. Between two frames the message loop runs one round, so that the covers of
        the cards that came into view arrive as they would while a user scrolls. */
    std::vector<double> scrollWholeList (std::vector<double>& busy, int& numFrames, int& listHeight)
    {
        auto& view = viewport();
        auto* messageManager = juce::MessageManager::getInstance();
        view.setViewPosition (0, 0);
        const auto area = view.getBounds();
        const int page = view.getViewHeight();
        const int step = juce::jmax (1, page / scrollFramesPerPage);
        const int bottom = juce::jmax (0, list().getHeight() - page);
        listHeight = list().getHeight();
        juce::Image image (juce::Image::RGB, screenWidth, screenHeight, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, false);
        }

        std::vector<double> frames;
        for (int y = step; y < bottom + step; y += step)
        {
            const auto start = Clock::now();
            const double busyBefore = threadCpuMilliseconds();
            view.setViewPosition (0, juce::jmin (y, bottom));
            {
                juce::Graphics g (image);
                g.reduceClipRegion (area);
                window.paintEntireComponent (g, false);
            }
            frames.push_back (millisecondsSince (start));
            busy.push_back (threadCpuMilliseconds() - busyBefore);
            messageManager->runDispatchLoopUntil (0);
        }
        numFrames = (int) frames.size();
        view.setViewPosition (0, 0);
        return frames;
    }

private:
    /** True once the visible part of the list is filled with cards (or the search delivered its
        last song) and every card there shows its cover. */
    bool firstScreenReady (int& numCards)
    {
        auto& songs = list();
        const auto area = viewport().getViewArea();
        numCards = 0;
        for (int i = 0; i < songs.getNumCards(); ++i)
        {
            auto& card = songs.getCard (i);
            if (! card.isVisible() || ! card.getBounds().intersects (area))
                continue;
            if (! card.getShownImage().isValid())
                return false;
            ++numCards;
        }
        const bool filled = songs.getHeight() >= area.getBottom() || (! content.isSearchRunning() && ! songs.isRebuildPending());
        return numCards > 0 && filled;
    }

    /** True once the search has ended, the list is rebuilt and every card shows its cover. */
    bool settled()
    {
        auto& songs = list();
        if (content.isSearchRunning() || songs.isRebuildPending() || services.pool.getNumJobs() > 0
            || songs.getCoverCache().getNumPending() > 0)
            return false;
        for (int i = 0; i < songs.getNumCards(); ++i)
            if (auto& card = songs.getCard (i); card.isVisible() && ! card.getShownImage().isValid())
                return false;
        return true;
    }

    CaseResult timeCase (const std::function<void()>& step, bool startsSearch = true)
    {
        const bool trace = std::getenv ("LIBRARY_VIEW_BENCH_TRACE") != nullptr;
        const double residentBefore = residentMegabytes();
        const bool peakKnown = resetPeakResident();
        auto* messageManager = juce::MessageManager::getInstance();
        juce::Image image (juce::Image::RGB, screenWidth, screenHeight, true, juce::SoftwareImageType());

        // Return reaches the field through a message: the case waits for its own search.
        const int searchesBefore = services.searchesStarted;
        const auto searchStarted = [this, searchesBefore, startsSearch] { return ! startsSearch || services.searchesStarted > searchesBefore; };

        CaseResult result;
        const auto start = Clock::now();
        step();
        result.synchronousMs = millisecondsSince (start);

        bool firstScreenDone = false;
        while (millisecondsSince (start) < 120000.0)
        {
            if (result.firstPageMs < 0 && searchStarted() && list().getNumItems() > 0)
                result.firstPageMs = millisecondsSince (start);
            if (! firstScreenDone && searchStarted() && firstScreenReady (result.numFirstScreenCards))
            {
                juce::Graphics g (image);
                window.paintEntireComponent (g, false);
                result.firstScreenMs = millisecondsSince (start);
                result.residentAtFirstScreenMB = residentMegabytes() - residentBefore;
                firstScreenDone = true;
            }
            if (firstScreenDone && settled())
                break;

            const auto roundStart = Clock::now();
            const double busyBefore = threadCpuMilliseconds();
            const int itemsBefore = list().getNumItems(), cardsBefore = list().getNumCards();
            messageManager->runDispatchLoopUntil (0);
            const double roundMs = millisecondsSince (roundStart);
            const double busyMs = threadCpuMilliseconds() - busyBefore;
            if (roundMs > result.longestRoundMs)
            {
                result.longestRoundMs = roundMs;
                result.longestRoundBusyMs = busyMs;
            }
            if (trace && roundMs > 30.0)
                std::printf ("  round %.1f ms (busy %.1f ms) at %.1f ms: items %d -> %d, cards %d -> %d, pool jobs %d\n", roundMs, busyMs,
                             millisecondsSince (start) - roundMs, itemsBefore, list().getNumItems(), cardsBefore, list().getNumCards(),
                             services.pool.getNumJobs());
        }
        result.settledMs = millisecondsSince (start);
        // The last cover messages.
        messageManager->runDispatchLoopUntil (20);
        result.numItems = list().getNumItems();
        result.residentSettledMB = residentMegabytes() - residentBefore;
        result.peakMB = peakKnown ? peakResidentMegabytes() - residentBefore : -1.0;
        return result;
    }

    BenchServices services;
    Window window;
    MainWindowContent content;
};

/** One goal line; a case without a figure (it never finished) reads "missed". */
void printGoal (const char* name, std::optional<double> measured, double limit)
{
    if (! measured.has_value())
        std::printf ("goal %-28s %10s %10.2f missed\n", name, "unfinished", limit);
    else
        std::printf ("goal %-28s %10.2f %10.2f %s\n", name, *measured, limit, *measured <= limit ? "met" : "missed");
}

/** The median of the cases' first-screen times; none when a case never showed its first screen. */
std::optional<double> medianFirstScreen (const std::vector<CaseResult>& results)
{
    std::vector<double> times;
    for (const auto& r : results)
    {
        if (r.firstScreenMs < 0)
            return std::nullopt;
        times.push_back (r.firstScreenMs);
    }
    return times.empty() ? std::nullopt : std::optional<double> (median (times));
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    velmora::RobotoTypefaceLookAndFeel lookAndFeel (true);
    velmora::Lirado::installEnglishTranslations();
    velmora::Lirado::Appearance::selectIconSet (false);
    velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("LiradoLibraryViewBench", {}, false);
    const auto file = folder.getChildFile ("Lirado.library");
    // However the bench ends: the generated library goes, and the look-and-feel stops being the default
    // before it is destroyed.
    const juce::ScopeGuard cleanup { [&folder]
                                     {
                                         folder.deleteRecursively();
                                         juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
                                     } };
    {
        velmora::Lirado::InternalLibrary library (file);
        if (! library.isOpen())
        {
            std::printf ("could not create the library: %s\n", library.getStatus().message.toRawUTF8());
            return 1;
        }
        const auto generationStart = Clock::now();
        const size_t meanCoverBytes = lirado::bench::generateLibrary (file);
        std::printf ("%d songs, mean cover %zu bytes, file %.1f MB, generated in %.1f s; %d cores; view %d x %d\n",
                     lirado::bench::generatedSongs, meanCoverBytes, static_cast<double> (file.getSize()) / 1.0e6,
                     millisecondsSince (generationStart) / 1000.0, juce::SystemStats::getNumCpus(), screenWidth, screenHeight);

        sqlite3* bareHandle = nullptr;
        const int opened = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &bareHandle, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, decltype (&sqlite3_close_v2)> bareDatabase (bareHandle, &sqlite3_close_v2);
        if (opened != SQLITE_OK)
        {
            std::fprintf (stderr, "could not open the library for the bare search: %s\n", sqlite3_errmsg (bareHandle));
            return 1;
        }
        const auto searchWords = velmora::Lirado::parseSearchWords (searchText).words;

        CaseResult firstShow;
        std::vector<CaseResult> shows, returns;
        std::vector<double> leaves, bareAll, bareWords, scrollFramesMs, rebuildMs, scrollBusyMs, rebuildBusyMs;
        int bareAllRows = 0, bareWordsRows = 0, numScrollFrames = 0, scrolledHeight = 0;
        std::vector<std::pair<const char*, CaseResult>> operations;
        double rowDeleteMs = 0;
        {
            Bench bench (library);
            // One warm-up of each so that every round reads from the same warm file cache.
            if (! lirado::bench::runBareSearch (bareDatabase.get(), {}, true).succeeded)
                return 1;
            lirado::bench::printBarePlan (bareDatabase.get(), searchWords, true);
            firstShow = bench.show();
            bench.leave();

            for (int round = 0; round < numRounds; ++round)
            {
                const auto all = lirado::bench::runBareSearch (bareDatabase.get(), {}, true);
                if (! all.succeeded)
                    return 1;
                bareAll.push_back (all.milliseconds);
                bareAllRows = all.numRows;
                shows.push_back (bench.show());

                if (round == numRounds - 1)
                {
                    scrollFramesMs = bench.scrollWholeList (scrollBusyMs, numScrollFrames, scrolledHeight);
                    rebuildMs = bench.rebuildAll (rebuildBusyMs);
                }

                const auto matching = lirado::bench::runBareSearch (bareDatabase.get(), searchWords, true);
                if (! matching.succeeded)
                    return 1;
                bareWords.push_back (matching.milliseconds);
                bareWordsRows = matching.numRows;
                returns.push_back (bench.pressReturn());
                // Leaving empties the list and the search text; the next round shows every song again.
                leaves.push_back (bench.leave());
            }

            // The library operations of the view, on the full list.
            bench.show();
            operations.push_back ({ "delete", bench.deleteFirstSong (rowDeleteMs) });
            const auto renamedId = bench.list().getItem (0).id;
            operations.push_back ({ "rename", bench.writeThenShowAgain ([&bench, renamedId]
                                                                      {
                                                                          auto item = bench.getLibrary().getItemById (renamedId);
                                                                          item.title = "Renamed Song";
                                                                          bench.getLibrary().saveItem (item);
                                                                      }) });
            bool renameShown = false;
            for (int i = 0; i < bench.list().getNumItems(); ++i)
                renameShown = renameShown || (bench.list().getItem (i).id == renamedId && bench.list().getItem (i).title == "Renamed Song");
            std::vector<juce::String> copiedIds;
            for (int i = 0; i < 500; ++i)
                copiedIds.push_back (bench.list().getItem (i).id);
            operations.push_back ({ "import", bench.writeThenShowAgain ([&bench, &copiedIds]
                                                                      {
                                                                          for (int i = 0; i < 500; ++i)
                                                                          {
                                                                              auto item = bench.getLibrary().getItemById (copiedIds[(size_t) i]);
                                                                              item.id = {};
                                                                              item.title = "Imported " + juce::String (i);
                                                                              item.fileChecksum = "imported" + juce::String (i);
                                                                              bench.getLibrary().saveItem (item);
                                                                          }
                                                                      }) });
            std::printf ("after rename the new title is %s; after import %d songs; the deleted row took %.1f ms on its worker thread\n",
                         renameShown ? "shown" : "NOT shown", bench.list().getNumItems(), rowDeleteMs);
            bench.leave();
        }

        const auto report = [] (const char* name, const std::vector<CaseResult>& results, double bareMs, int bareRows)
        {
            std::vector<double> first, settledTimes, synchronous, rounds, busy, atFirst, settledMB, peak;
            for (const auto& r : results)
            {
                first.push_back (r.firstScreenMs);
                settledTimes.push_back (r.settledMs);
                synchronous.push_back (r.synchronousMs);
                rounds.push_back (r.longestRoundMs);
                busy.push_back (r.longestRoundBusyMs);
                atFirst.push_back (r.residentAtFirstScreenMB);
                settledMB.push_back (r.residentSettledMB);
                peak.push_back (r.peakMB);
            }
            std::printf ("%-7s %5d songs (bare %5d rows, %7.2f ms): first screen %8.1f ms (%d cards), settled %8.1f ms; "
                         "synchronous step %7.1f ms, longest round %7.1f ms (max %7.1f, message thread busy %7.1f ms of it); memory +%6.1f MB at first screen, "
                         "+%6.1f MB settled, peak +%6.1f MB\n",
                         name, results.back().numItems, bareRows, bareMs, median (first), results.back().numFirstScreenCards,
                         median (settledTimes), median (synchronous), median (rounds), maximum (rounds), busy[static_cast<size_t> (std::max_element (rounds.begin(), rounds.end()) - rounds.begin())], median (atFirst),
                         median (settledMB), median (peak));
        };

        const double bareAllMs = median (bareAll);
        const double bareWordsMs = median (bareWords);
        report ("show", shows, bareAllMs, bareAllRows);
        report ("return", returns, bareWordsMs, bareWordsRows);
        std::printf ("first   show of the process: first songs in the list %.1f ms, first screen %.1f ms, longest round %.1f ms; memory +%.1f MB at first screen, "
                     "+%.1f MB settled, peak +%.1f MB\n",
                     firstShow.firstPageMs, firstShow.firstScreenMs, firstShow.longestRoundMs, firstShow.residentAtFirstScreenMB, firstShow.residentSettledMB,
                     firstShow.peakMB);
        std::printf ("leave   holding the search result: median %.1f ms, max %.1f ms\n", median (leaves), maximum (leaves));
        std::printf ("rebuild the full list: median %.1f ms (message thread busy %.1f ms)\n", median (rebuildMs), median (rebuildBusyMs));
        std::printf ("scroll  the whole list (%d px) in %d frames, %d a page: median %.2f ms, max %.2f ms per frame (message thread busy: median %.2f ms, max %.2f ms)\n",
                     scrolledHeight, numScrollFrames, scrollFramesPerPage, median (scrollFramesMs), maximum (scrollFramesMs), median (scrollBusyMs),
                     maximum (scrollBusyMs));

        for (const auto& [name, r] : operations)
            std::printf ("%-7s %5d songs: synchronous step %7.1f ms, longest round %7.1f ms (message thread busy %7.1f ms of it), settled %8.1f ms\n",
                         name, r.numItems, r.synchronousMs, r.longestRoundMs, r.longestRoundBusyMs, r.settledMs);

        double longestStall = 0;
        double largestGrowth = std::max (firstShow.residentSettledMB, firstShow.peakMB);
        for (const auto* results : { &shows, &returns })
            for (const auto& r : *results)
            {
                longestStall = std::max ({ longestStall, r.longestRoundMs, r.synchronousMs });
                largestGrowth = std::max ({ largestGrowth, r.residentSettledMB, r.peakMB });
            }
        longestStall = std::max (longestStall, maximum (leaves));
        for (const auto& [name, r] : operations)
            longestStall = std::max ({ longestStall, r.longestRoundMs, r.synchronousMs });

        std::optional<double> firstShowScreen;
        if (firstShow.firstScreenMs >= 0)
            firstShowScreen.emplace (firstShow.firstScreenMs);
        printGoal ("show-first-screen-ms", medianFirstScreen (shows), 100.0 + bareAllMs);
        printGoal ("first-show-first-screen-ms", firstShowScreen, 100.0 + bareAllMs);
        printGoal ("return-first-screen-ms", medianFirstScreen (returns), 100.0 + bareWordsMs);
        printGoal ("longest-stall-ms", longestStall, 33.0);
        const auto scrolled = [&scrollFramesMs] (double value) { return scrollFramesMs.empty() ? std::nullopt : std::optional<double> (value / frameMs); };
        printGoal ("scroll-frame-of-60hz", scrolled (median (scrollFramesMs)), 0.25);
        printGoal ("scroll-frame-max-of-60hz", scrolled (maximum (scrollFramesMs)), 0.25);
        printGoal ("memory-growth-mb", largestGrowth, 150.0);
    }
    return 0;
}
