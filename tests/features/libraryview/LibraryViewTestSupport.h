#pragma once

#include "MessagePump.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "features/libraryview/GroupedItemList.h"
#include "features/libraryview/LibraryViewServices.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace library_view_test
{
using velmora::Lirado::LibraryItem;
using velmora::Lirado::LibraryItemSummary;

/** 2026-12-01 12:00 UTC: the fixed "now" of the grouping. */
inline juce::Time fixedNow()
{
    return juce::Time (2026, 11, 1, 12, 0, 0, 0, false);
}

/** A song with a 32-digit id made of `number`, opened `secondsAgo` before `fixedNow` (or never when
    negative). */
inline LibraryItem makeSong (int number, const juce::String& title, juce::int64 secondsAgo, const juce::String& artist = "Artist")
{
    LibraryItem item;
    item.id = juce::String::toHexString (number).paddedLeft ('0', 32);
    item.title = title;
    item.artist = artist;
    item.album = "Album";
    item.originalURLs.add ("file:///songs/" + title + ".mp3");
    if (secondsAgo >= 0)
        item.lastOpened = fixedNow() - juce::RelativeTime::seconds ((double) secondsAgo);
    return item;
}

/** What a search delivers of `item`. */
inline LibraryItemSummary summaryOf (const LibraryItem& item)
{
    return { item.id, item.title, item.artist, item.album, item.lastOpened, item.matches };
}

/** The summaries of `items`. */
inline std::vector<LibraryItemSummary> summariesOf (const std::vector<LibraryItem>& items)
{
    std::vector<LibraryItemSummary> summaries;
    for (const auto& item : items)
        summaries.push_back (summaryOf (item));
    return summaries;
}

/** A PNG of `size` x `size` pixels filled with `colour`. */
inline juce::MemoryBlock makePngCover (juce::Colour colour, int size = 300)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    g.setColour (colour.contrasting());
    g.fillEllipse (image.getBounds().toFloat().reduced ((float) size * 0.25f));
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

/** The application as the library view sees it: a model, a command manager whose target answers
    the play command with settable flags, a worker pool, a fixed clock, and a library of songs whose
    search posts pages of songs (in the asked order) from a thread of its own; a search started
    while `holdSearches` is set waits after its first page for `releaseSearches` (or its
    cancellation).
    [message thread] */
class FakeServices : public velmora::Lirado::Features::LibraryView::LibraryViewServices,
                     public juce::ApplicationCommandTarget
{
public:
    FakeServices() : lookAndFeel (true)
    {
        velmora::Lirado::installEnglishTranslations();
        velmora::Lirado::Appearance::selectIconSet (false);
        velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);
        commandManager.registerAllCommandsForTarget (this);
        commandManager.setFirstCommandTarget (this);
    }

    ~FakeServices() override
    {
        releaseSearches.signal();
        for (auto& thread : searchThreads)
            thread.join();
        pool.removeAllJobs (true, 10000);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void addListener (Listener* listener) override { listeners.push_back (listener); }
    void removeListener (Listener* listener) override { std::erase (listeners, listener); }
    juce::Component& getMainWindowComponent() override { return mainWindow; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::Time getCurrentTime() override { return fixedNow(); }

    void openLibraryItem (const LibraryItem& item) override { opened.push_back (item.id); }

    LibraryItem getLibraryItem (const juce::String& id) override
    {
        const std::lock_guard<std::mutex> guard (libraryLock);
        for (const auto& song : library)
            if (song.id == id)
                return song;
        return {};
    }

    juce::MemoryBlock readCover (const juce::String& id) override
    {
        ++coverReads;
        return getLibraryItem (id).cover;
    }

    void searchLibrary (const juce::String& text, LibraryItemSummary::Order order, velmora::CancellationToken token, PageCallback onPage) override
    {
        searches.push_back (text);
        std::vector<LibraryItemSummary> found;
        for (const auto& song : library)
            if (text.isEmpty() || song.title.containsIgnoreCase (text) || song.artist.containsIgnoreCase (text))
            {
                auto summary = summaryOf (song);
                summary.matches = text.isEmpty() ? 0
                                                 : (song.title.containsIgnoreCase (text) ? LibraryItem::titleMatched : 0)
                                                       | (song.artist.containsIgnoreCase (text) ? LibraryItem::artistMatched : 0);
                found.push_back (summary);
            }

        if (order == LibraryItemSummary::Order::byTitle)
            std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.title.compare (b.title) < 0; });
        else if (order == LibraryItemSummary::Order::byLastOpenedFirst)
            std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.lastOpened > b.lastOpened; });

        auto callback = std::make_shared<PageCallback> (std::move (onPage));
        searchThreads.emplace_back ([this, found = std::move (found), token = std::move (token), callback, hold = holdSearches]() mutable
        {
            for (size_t start = 0; start < found.size() && ! token.isCancellationRequested();)
            {
                // A held search waits after its first page, in slices, so that a cancelling owner is
                // answered at once.
                while (start > 0 && hold && ! token.isCancellationRequested() && ! releaseSearches.wait (5))
                {
                }
                if (token.isCancellationRequested())
                    break;

                const size_t size = std::min (found.size() - start, start == 0 ? (size_t) 64 : (size_t) 512);
                std::vector<LibraryItemSummary> page (found.begin() + (std::ptrdiff_t) start, found.begin() + (std::ptrdiff_t) (start + size));
                start += size;
                juce::MessageManager::callAsync ([callback, page = std::move (page)]() mutable { (*callback) (std::move (page)); });
            }
            token = velmora::CancellationToken();
        });
    }

    // Command target: the play command, active and ticked as the test says.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (100026); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& result) override
    {
        result.setInfo ("Play", "Starts or stops playback", "Playback", 0);
        result.setActive (playActive);
        result.setTicked (playTicked);
    }
    bool perform (const InvocationInfo&) override
    {
        ++playInvocations;
        return true;
    }

    velmora::RobotoTypefaceLookAndFeel lookAndFeel;
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    juce::ThreadPool pool { 2 };
    juce::Component mainWindow;
    std::vector<Listener*> listeners;
    std::vector<juce::String> opened;
    std::vector<juce::String> searches;
    std::vector<LibraryItem> library;
    std::mutex libraryLock; // the cover jobs read `library` on the pool
    std::atomic<int> coverReads { 0 };
    bool holdSearches = false;
    juce::WaitableEvent releaseSearches { true };
    std::vector<std::thread> searchThreads;
    bool playActive = false;
    bool playTicked = false;
    int playInvocations = 0;
};
} // namespace library_view_test
