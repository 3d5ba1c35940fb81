// Splitting search texts into words, and text searches of the song library delivered on the
// message thread.

#include "LibraryTestSupport.h"
#include "MessagePump.h"

#include "kit/CancellationTokenSource.h"
#include "library/InternalLibrary.h"
#include "library/LibraryProviderList.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
using velmora::CancellationToken;
using velmora::CancellationTokenSource;
using velmora::Lirado::InternalLibrary;
using velmora::Lirado::LibraryItem;
using velmora::Lirado::LibrarySearchQuery;
using velmora::Lirado::parseSearchWords;
using namespace lirado::test;

// One text per row is parsed and the whole word list compared, so an empty word counts as a result
// of its own. The failure message puts the text in brackets because some of the texts start or end
// with a space.
TEST (LibrarySearchWords, SplitsTheTextOfTheSearchField)
{
    struct Case
    {
        juce::String text;
        juce::StringArray words;
    };
    // The rows fix these rules. One space ends a word, so two spaces leave an empty word between
    // them and a leading space an empty word in front, while a trailing space adds nothing. A
    // double quote opens a phrase only at the start of a word: ab"cd" keeps its quotes. The
    // closing quote is optional. Text stuck to a closing quote is dropped but still counts as an
    // empty word, so "It Be"x Let gives three words. Apostrophes and semicolons are plain
    // characters.
    const Case cases[] = {
        { "", {} },
        { "love", { "love" } },
        { "love blue", { "love", "blue" } },
        { "love  blue", { "love", "", "blue" } },
        { " love", { "", "love" } },
        { "love ", { "love" } },
        { "Let \"It Be\"", { "Let", "It Be" } },
        { "\"It Be\" Let", { "It Be", "Let" } },
        { "\"It Be", { "It Be" } },
        { "\"It Be\"x Let", { "It Be", "", "Let" } },
        { "\"\"", { "" } },
        { "\"Guns N' Roses\"", { "Guns N' Roses" } },
        { "a;b 'c'", { "a;b", "'c'" } },
        { "ab\"cd\" e", { "ab\"cd\"", "e" } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ (parseSearchWords (testCase.text).words, testCase.words) << "text: [" << testCase.text << "]";
}

// What one search delivered, and how.
struct SearchRun
{
    std::vector<LibraryItem> items;
    // Counted rather than flagged, so that a second finished callback shows up as 2.
    int numFinished = 0;
    // Starts true and is and-ed in each callback, so a single call on another thread leaves it
    // false for good.
    bool allOnMessageThread = true;
    bool itemAfterFinished = false;
};

// Starts a search and pumps messages until its finished callback has come (bounded).
SearchRun runSearch (InternalLibrary& library, const juce::StringArray& words, CancellationToken token = {})
{
    // Both callbacks hold a share of the record. If the wait below times out and this function
    // returns, a late callback still writes to living memory.
    auto run = std::make_shared<SearchRun>();
    library.search (
        LibrarySearchQuery { words }, std::move (token),
        [run] (LibraryItem item)
        {
            run->allOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
            // Looks at the count before this item is stored: any item arriving once the count is
            // above zero marks the run for good.
            run->itemAfterFinished |= run->numFinished > 0;
            run->items.push_back (std::move (item));
        },
        [run]
        {
            run->allOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
            ++run->numFinished;
        });
    // An EXPECT and not an ASSERT, because a fatal gtest assertion can't be used in a function
    // that returns a value. After a timeout the caller gets a record with numFinished at 0.
    EXPECT_TRUE (pumpMessagesUntil ([run] { return run->numFinished > 0; }, 10000));
    // Anything that would still come after the end.
    pumpMessagesFor (20);
    return *run;
}

// Fills the four text fields and leaves the rest at their defaults. Tests that need a cover or a
// time set them on the returned item.
LibraryItem makeItem (const juce::String& artist, const juce::String& album, const juce::String& title,
                      const juce::StringArray& bookmarks = {})
{
    LibraryItem item;
    item.artist = artist;
    item.album = album;
    item.title = title;
    item.bookmarks = bookmarks;
    return item;
}

// Gives a test its own folder and an open library in it. gtest builds a new fixture object per
// test, so rows from one test can't reach another. The member order matters: file is made from
// folder, library from file, and destruction runs backwards, so the library goes before its folder
// is deleted.
class LibrarySearch : public ::testing::Test
{
protected:
    TemporaryFolder folder;
    juce::File file = folder.getChildFile ("Lirado.library");
    // Held by pointer so that a test can destroy or replace the library while one of its searches
    // is still running.
    std::unique_ptr<InternalLibrary> library = std::make_unique<InternalLibrary> (file);

    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the library
    // without checking it again.
    void SetUp() override { ASSERT_TRUE (library->isOpen()); }

    // Saves a copy, so the caller's item stays as it was. The id is read after the save and is the
    // one to look the row up by.
    juce::String add (LibraryItem item)
    {
        library->saveItem (item);
        return item.id;
    }

    // Many rows at once (one transaction through a second connection).
    void addMany (int count, const juce::StringArray& bookmarks = {})
    {
        // The titles run from "Title 0" to "Title " with count - 1, so each row of one call can be
        // told apart by its title.
        std::vector<LibraryItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back (makeItem ("Artist", "Album", "Title " + juce::String (i), bookmarks));
        // The rows are committed before this returns, so a search started afterwards through the
        // library's own connection can see them.
        addItemsInOneTransaction (file, items);
    }

    // Delivered items by title, with their match bits.
    static std::map<juce::String, int> byTitle (const SearchRun& run)
    {
        // Items with the same title fall together into one entry, so a test that must notice a row
        // delivered twice has to compare the number of items as well.
        std::map<juce::String, int> titles;
        for (const auto& item : run.items)
            titles[item.title] = item.matches;
        return titles;
    }
};

// A row is found when each word occurs somewhere in its title, artist, album or bookmarks. The
// words may sit in different fields, and the match bits are the union of the fields that held
// them.
TEST_F (LibrarySearch, EveryWordMustOccurAndMatchBitsTellWhere)
{
    // "love" is in the title and "blue" in the artist. The bookmark "Intro" holds neither word, so
    // it adds no bit.
    add (makeItem ("Blue Band", "Other", "Love Song", { "Intro" }));
    add (makeItem ("Somebody", "Nothing", "blue LOVE"));
    // Holds "love" but not "blue" in any field, so it must be missing from the result.
    add (makeItem ("Anyone", "Anything", "Love alone"));
    // Words match inside longer ones: "Lovers" holds "love". The title holds neither word and must
    // not get its bit.
    add (makeItem ("Lovers", "Blue period", "both in artist and album"));
    // Two different bookmarks satisfy the two words together; no single bookmark has to hold both.
    add (makeItem ("No", "Words", "bookmarked", { "love theme", "Blues" }));
    add (makeItem ("Nobody", "Nowhere", "nothing"));

    const auto run = runSearch (*library, { "love", "blue" });
    EXPECT_EQ (run.numFinished, 1);
    EXPECT_TRUE (run.allOnMessageThread);
    EXPECT_FALSE (run.itemAfterFinished);
    const std::map<juce::String, int> expected {
        { "Love Song", LibraryItem::titleMatched | LibraryItem::artistMatched },
        { "blue LOVE", LibraryItem::titleMatched },
        { "both in artist and album", LibraryItem::artistMatched | LibraryItem::albumMatched },
        { "bookmarked", LibraryItem::bookmarksMatched },
    };
    EXPECT_EQ (byTitle (run), expected);
    // Fixes the numeric value as well as the constants: 4 for the title plus 1 for the artist.
    // Renumbering the constants would pass the comparison above but fail here.
    EXPECT_EQ (byTitle (run).at ("Love Song"), 5);
    // Catches a row delivered twice, which the map above would merge into one entry.
    EXPECT_EQ (run.items.size(), expected.size());
}

// Quotes, apostrophes and semicolons in a search text must reach the engine as data and not as
// part of a statement.
TEST_F (LibrarySearch, QuotedPhraseWithApostropheFindsThatArtist)
{
    add (makeItem ("Guns N' Roses", "Appetite", "Paradise City"));
    add (makeItem ("Guns and Roses", "Other", "Not this one"));
    add (makeItem ("O'Brien; DROP TABLE library; --", "x", "Semicolons"));

    // The parser strips the double quotes and hands over one word with its spaces inside. "Guns
    // and Roses" lacks that exact run of characters, though it holds both "Guns" and "Roses".
    const auto run = runSearch (*library, parseSearchWords ("\"Guns N' Roses\"").words);
    ASSERT_EQ (run.items.size(), 1u);
    EXPECT_EQ (run.items[0].artist, "Guns N' Roses");
    EXPECT_EQ (run.items[0].matches, LibraryItem::artistMatched);

    // Passed as a ready word, because the parser would split this text at its spaces. It begins in
    // the middle of the artist's name, which a search for parts of a text still finds.
    const auto semicolons = runSearch (*library, { "'Brien; DROP TABLE library; --" });
    ASSERT_EQ (semicolons.items.size(), 1u);
    EXPECT_EQ (semicolons.items[0].title, "Semicolons");
    // The three rows added above are still there, counted through a separate connection. Had the
    // text run as a statement, the table would be gone and the count -1.
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 3);
}

// An empty word list sets no condition, so the whole library comes back. With no word to find, no
// field can have matched and the bits stay 0.
TEST_F (LibrarySearch, NoWordsDeliversEveryRowWithoutMatchBits)
{
    addMany (25, { "Bookmark" });

    const auto run = runSearch (*library, {});
    EXPECT_EQ (run.numFinished, 1);
    ASSERT_EQ (run.items.size(), 25u);
    for (const auto& item : run.items)
    {
        EXPECT_EQ (item.matches, 0);
        EXPECT_FALSE (item.id.isEmpty());
        // Compares the whole list, so a bookmark that is lost, doubled or taken over from a
        // neighbouring row fails the test.
        EXPECT_EQ (item.bookmarks, juce::StringArray ({ "Bookmark" }));
    }
}

TEST_F (LibrarySearch, WordsCompareAsLettersWithTheirCaseIgnored)
{
    add (makeItem ("alpha", "", "Love"));
    add (makeItem ("beta", "", "glove"));
    add (makeItem ("gamma", "", "100% pure"));
    add (makeItem ("delta", "", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"))); // été

    struct Case
    {
        juce::StringArray words;
        std::set<juce::String> artists;
    };
    // The underscore and the percent sign are ordinary letters here. As wildcards, "l_ve" would
    // find "Love" and "glove", and "%" would find all four rows. An empty word occurs in every
    // text and so excludes nothing, while "love" with "nothing" finds no row because both are
    // required.
    const Case cases[] = {
        { { "LOVE" }, { "alpha", "beta" } },
        { { "l_ve" }, {} },
        { { "100%" }, { "gamma" } },
        { { "" }, { "alpha", "beta", "gamma", "delta" } },
        { { "%" }, { "gamma" } },
        { { juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") }, { "delta" } },
        { { juce::String::fromUTF8 ("\xc3\x89T\xc3\x89") }, { "delta" } }, // ÉTÉ
        { { "love", "nothing" }, {} },
    };
    for (const auto& testCase : cases)
    {
        std::set<juce::String> artists;
        // The loop binds to a member of the returned temporary, which keeps the whole SearchRun
        // alive until the loop ends.
        for (const auto& item : runSearch (*library, testCase.words).items)
            artists.insert (item.artist);
        EXPECT_EQ (artists, testCase.artists) << testCase.words.joinIntoString ("|");
    }
}

// A search whose token was cancelled before it started still reports its end exactly once, so
// callers can tidy up in the finished callback whether or not the search was cancelled.
TEST_F (LibrarySearch, CancelledTokenDeliversNoItemsButFinishes)
{
    addMany (10);

    CancellationTokenSource source;
    auto token = source.getToken();
    source.cancel();
    // The token is moved in and not copied, since a copy left in this function would be one more
    // token for the wait below.
    const auto run = runSearch (*library, {}, std::move (token));
    EXPECT_TRUE (run.items.empty());
    EXPECT_EQ (run.numFinished, 1);
    EXPECT_TRUE (source.waitUntilTokensReleased (5000));
}

// With no file open there is nothing to read, but the caller still gets its finished callback and
// the token still comes back.
TEST_F (LibrarySearch, LibraryThatIsNotOpenOnlyFinishesAndReleasesTheToken)
{
    // An empty file leaves the library without a database, although SetUp had opened one.
    library->setFile ({});
    CancellationTokenSource source;
    const auto run = runSearch (*library, {}, source.getToken());
    EXPECT_TRUE (run.items.empty());
    EXPECT_EQ (run.numFinished, 1);
    // Checked at once and without a wait, unlike in the other tests: no token may be out by the
    // time runSearch returns.
    EXPECT_EQ (source.getNumTokensOut(), 0);
}

// The ordinary case beside the cancelled and the closed one: a search that ran to its end also
// gives back its token.
TEST_F (LibrarySearch, TokenIsReleasedWhenTheSearchEnds)
{
    add (makeItem ("Artist", "Album", "Title"));
    CancellationTokenSource source;
    const auto run = runSearch (*library, {}, source.getToken());
    EXPECT_EQ (run.items.size(), 1u);
    EXPECT_TRUE (source.waitUntilTokensReleased (5000));
}

// The library moves to another file, or goes away, while items of a search are being delivered:
// the search finishes on the connection it started with, which closes after it.
TEST_F (LibrarySearch, SetFileOrDestructionDuringADeliveryIsSafe)
{
    // Enough rows that many items are still to come when the first one triggers the switch. The
    // two bookmarks let the test check that the later items are complete.
    addMany (300, { "A", "B" });

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destruction" : "setFile");
        // The round before left the library on another file, so each round starts with a new one
        // on the original file.
        library = std::make_unique<InternalLibrary> (file);

        CancellationTokenSource source;
        auto run = std::make_shared<SearchRun>();
        library->search (
            {}, source.getToken(),
            [this, run, destroy] (LibraryItem item)
            {
                // The list is empty only during the first call, because the item is stored further
                // down. The switch therefore happens once, with 299 items still to be delivered.
                if (run->items.empty())
                {
                    // Destroys the library from inside a callback of its own search, so the rest
                    // of the delivery can't rely on the library object any more.
                    if (destroy)
                        library.reset();
                    else
                        library->setFile (folder.getChildFile ("other/Lirado.library"));
                }
                run->items.push_back (std::move (item));
            },
            [run] { ++run->numFinished; });

        ASSERT_TRUE (pumpMessagesUntil ([run] { return run->numFinished > 0; }, 10000));
        // Moving or destroying the library doesn't cut the search short: each of the 300 rows
        // still arrives.
        EXPECT_EQ (run->items.size(), 300u);
        // The last item arrived well after the switch, and it still has both of its bookmarks.
        EXPECT_EQ (run->items.back().bookmarks, juce::StringArray ({ "A", "B" }));
        EXPECT_TRUE (source.waitUntilTokensReleased (5000));
        // Comes after the wait for the tokens, since the search keeps its connection until it
        // ends. The library itself has left this file, so a handle still open would belong to the
        // search.
        EXPECT_EQ (countOpenHandles (file), 0);
    }
}

// Here the switch comes straight after the start, before any message has been pumped and so before
// any callback has run. Whether the search has already begun reading is a matter of timing.
TEST_F (LibrarySearch, SetFileOrDestructionRightAfterTheStartIsSafe)
{
    addMany (300);

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destruction" : "setFile");
        library = std::make_unique<InternalLibrary> (file);

        CancellationTokenSource source;
        auto run = std::make_shared<SearchRun>();
        // The callbacks hold only the shared record and neither the fixture nor the library, so
        // they stay valid whatever happens to the library.
        library->search (
            LibrarySearchQuery { juce::StringArray { "Title" } }, source.getToken(), [run] (LibraryItem item) { run->items.push_back (std::move (item)); },
            [run] { ++run->numFinished; });
        if (destroy)
            library.reset();
        else
            library->setFile (folder.getChildFile ("other/Lirado.library"));

        ASSERT_TRUE (pumpMessagesUntil ([run] { return run->numFinished > 0; }, 10000));
        // The search either read before the switch (every item) or saw the library closed (none).
        EXPECT_TRUE (run->items.empty() || run->items.size() == 300u) << run->items.size();
        // Whichever way the timing went, the token must come back and the file must be closed.
        EXPECT_TRUE (source.waitUntilTokensReleased (5000));
        EXPECT_EQ (countOpenHandles (file), 0);
    }
}

//==============================================================================
// What the library view's search delivered: its pages in order.
struct SummaryRun
{
    // Kept page by page and not joined, so that tests can check the size of each page as well as
    // the order across them.
    std::vector<std::vector<velmora::Lirado::LibraryItemSummary>> pages;
    int numFinished = 0;
    bool allOnMessageThread = true;
};

// The counterpart of runSearch for summaries: the same shared record, bounded wait and short
// pumping afterwards, but with whole pages delivered and an order to ask for.
SummaryRun runSummaries (InternalLibrary& library, const juce::StringArray& words, velmora::Lirado::LibraryItemSummary::Order order,
                         CancellationToken token = {})
{
    auto run = std::make_shared<SummaryRun>();
    library.searchSummaries (
        LibrarySearchQuery { words, order }, std::move (token),
        [run] (std::vector<velmora::Lirado::LibraryItemSummary> page)
        {
            run->allOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
            run->pages.push_back (std::move (page));
        },
        [run]
        {
            run->allOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
            ++run->numFinished;
        });
    EXPECT_TRUE (pumpMessagesUntil ([run] { return run->numFinished > 0; }, 20000));
    pumpMessagesFor (20);
    return *run;
}

// Runs three searches on a growing library: one row with its fields and match bits, then 3002 rows
// in both orders, then a search cancelled beforehand. The rows of the first part stay in the
// library and count in the second.
TEST_F (LibrarySearch, SummariesCarryTheCardsFieldsInTheAskedOrderAndInPages)
{
    using Order = velmora::Lirado::LibraryItemSummary::Order;

    // The same rows and match bits as the full search, without the cover.
    auto song = makeItem ("Blue Band", "Love Songs", "Love Me Blue", { "Intro" });
    // 9 is the length of the text without its closing zero.
    song.cover.append ("png bytes", 9);
    song.lastOpened = juce::Time (1700000000000);
    const auto id = add (song);
    // Holds "love" but not "blue", so the search below must leave it out and return a single
    // summary.
    add (makeItem ("Other", "Other", "Love"));
    {
        const auto run = runSummaries (*library, { "love", "blue" }, Order::asStored);
        EXPECT_EQ (run.numFinished, 1);
        EXPECT_TRUE (run.allOnMessageThread);
        ASSERT_EQ (run.pages.size(), 1u);
        ASSERT_EQ (run.pages[0].size(), 1u);
        const auto& found = run.pages[0][0];
        EXPECT_EQ (found.id, id);
        EXPECT_EQ (found.title, "Love Me Blue");
        EXPECT_EQ (found.artist, "Blue Band");
        EXPECT_EQ (found.album, "Love Songs");
        EXPECT_EQ (found.lastOpened, song.lastOpened);
        EXPECT_EQ (found.matches, LibraryItem::artistMatched | LibraryItem::albumMatched | LibraryItem::titleMatched);
    }

    // Many rows: the first page is small, the later ones at most a page; together the order asked.
    const juce::String titles[] = { "b", "C", "a", "B", "c", "A" };
    std::vector<LibraryItem> items;
    // The titles pair one of 6 letters with one of 7 digits, which gives 42 different titles, each
    // used about 71 times, so sorting by title meets many ties. The times are all different,
    // because 3001 is prime and i stays below it: i = 0, 1, 2 give 0, 1917 and 833 seconds, so the
    // rows are not stored in time order.
    for (int i = 0; i < 3000; ++i)
    {
        auto item = makeItem ("Artist", "Album", titles[i % 6] + juce::String (i % 7));
        item.lastOpened = juce::Time (1600000000000 + (juce::int64) ((i * 7919) % 3001) * 1000);
        items.push_back (item);
    }
    addItemsInOneTransaction (file, items);

    struct Case
    {
        Order order;
        std::function<bool (const velmora::Lirado::LibraryItemSummary&, const velmora::Lirado::LibraryItemSummary&)> before;
    };
    // Both comparisons are strict, as std::is_sorted needs, so rows with equal titles may come in
    // either order. compare() respects case, so the capital letters sort before the small ones:
    // "A0", "C1", "a2".
    const Case cases[] = { { Order::byTitle, [] (const auto& a, const auto& b) { return a.title.compare (b.title) < 0; } },
                           { Order::byLastOpenedFirst, [] (const auto& a, const auto& b) { return a.lastOpened > b.lastOpened; } } };
    for (const auto& testCase : cases)
    {
        const auto run = runSummaries (*library, {}, testCase.order);
        std::vector<velmora::Lirado::LibraryItemSummary> all;
        for (const auto& page : run.pages)
        {
            EXPECT_LE (page.size(), InternalLibrary::pageSize);
            all.insert (all.end(), page.begin(), page.end());
        }
        ASSERT_FALSE (run.pages.empty());
        EXPECT_EQ (run.pages[0].size(), InternalLibrary::firstPageSize);
        // The 3000 rows written here and the two added at the start of the test.
        EXPECT_EQ (all.size(), 3002u);
        EXPECT_TRUE (std::is_sorted (all.begin(), all.end(), testCase.before));
        // The count alone could hide one row delivered twice and another left out. Distinct ids
        // rule that out.
        std::set<juce::String> ids;
        for (const auto& summary : all)
            ids.insert (summary.id);
        EXPECT_EQ (ids.size(), all.size());
    }

    // A cancelled search delivers nothing, finishes and lets go of its token.
    CancellationTokenSource source;
    // Cancelled before the token is even taken, so a token handed out afterwards must count as
    // cancelled too.
    source.cancel();
    const auto cancelled = runSummaries (*library, {}, Order::byTitle, source.getToken());
    EXPECT_TRUE (cancelled.pages.empty());
    EXPECT_EQ (cancelled.numFinished, 1);
    EXPECT_TRUE (source.waitUntilTokensReleased (5000));
}

/** A text of this file's UTF-8 source. */
juce::String utf8 (const char* text)
{
    // The const char* constructor of juce::String expects plain ASCII, so texts with other letters
    // have to be converted explicitly.
    return juce::String::fromUTF8 (text);
}

// Each word is searched in three spellings, through the full search and through the summaries, and
// all six results must be the same set of titles.
TEST_F (LibrarySearch, SearchFindsEveryScriptAndTakesEveryCharacterAsItself)
{
    // Titles and artists in Cyrillic, Greek (with a final sigma), accented Latin, and with "_" and "%".
    const struct
    {
        const char* artist;
        const char* title;
    } songs[] = {
        { "Дмитрий Волков", "Песня о реке" },
        { "Дмитрий Орлов", "Зимняя песня" },
        { "Νίκος Σταθόπουλος", "Ωmega Blues" },
        { "Zoë Bäcker", "Ünïcødé Song" },
        { "Œuvre Ensemble", "Ça ira" },
        { "Tracks", "No_01" },
        { "Tracks", "No001" },
        { "Tracks", "No101" },
        { "Percent", "100% Love" },
        { "Percent", "100 Percent" },
        { "River Band", "River" },
    };
    for (const auto& song : songs)
        add (makeItem (utf8 (song.artist), "", utf8 (song.title)));

    // An album and a bookmark are searched alike.
    add (makeItem ("Band", utf8 ("Ärger im Öl"), "Album song", { utf8 ("Припев"), "Intro" }));

    // Each word as stored, in lower case and in upper case, and the titles of the songs holding it.
    const struct
    {
        // The Greek name is the hard case: it ends in a final sigma as stored, while its
        // upper-case form ends in the ordinary capital, so the two small sigmas must count as one
        // letter. "_" must find "No_01" but not "No001" or "No101", and "100%" must not find "100
        // Percent".
        const char* stored;
        const char* lower;
        const char* upper;
        std::set<juce::String> titles;
    } words[] = {
        { "Дмитрий", "дмитрий", "ДМИТРИЙ", { utf8 ("Песня о реке"), utf8 ("Зимняя песня") } },
        { "Волков", "волков", "ВОЛКОВ", { utf8 ("Песня о реке") } },
        { "Песня", "песня", "ПЕСНЯ", { utf8 ("Песня о реке"), utf8 ("Зимняя песня") } },
        { "Σταθόπουλος", "σταθόπουλος", "ΣΤΑΘΌΠΟΥΛΟΣ", { utf8 ("Ωmega Blues") } },
        { "Ωmega", "ωmega", "ΩMEGA", { utf8 ("Ωmega Blues") } },
        { "Ünïcødé", "ünïcødé", "ÜNÏCØDÉ", { utf8 ("Ünïcødé Song") } },
        { "Zoë", "zoë", "ZOË", { utf8 ("Ünïcødé Song") } },
        { "Bäcker", "bäcker", "BÄCKER", { utf8 ("Ünïcødé Song") } },
        { "Œuvre", "œuvre", "ŒUVRE", { utf8 ("Ça ira") } },
        { "Ça", "ça", "ÇA", { utf8 ("Ça ira") } },
        { "No_01", "no_01", "NO_01", { "No_01" } },
        { "_", "_", "_", { "No_01" } },
        { "100%", "100%", "100%", { "100% Love" } },
        { "%", "%", "%", { "100% Love" } },
        { "River", "river", "RIVER", { "River" } },
        { "No", "no", "NO", { "No_01", "No001", "No101" } },
        { "Ärger", "ärger", "ÄRGER", { "Album song" } },
        { "Припев", "припев", "ПРИПЕВ", { "Album song" } },
    };

    for (const auto& word : words)
    {
        for (const auto* form : { word.stored, word.lower, word.upper })
        {
            SCOPED_TRACE (form);
            const juce::StringArray typed { utf8 (form) };

            std::set<juce::String> found;
            for (const auto& item : runSearch (*library, typed).items)
            {
                found.insert (item.title);
                // A row that was found must name at least one field, even when the word matched
                // only after its case was folded.
                EXPECT_NE (item.matches, 0) << item.title;
            }
            EXPECT_EQ (found, word.titles);

            // The library view's search of the cards finds the same.
            std::set<juce::String> cards;
            for (const auto& page : runSummaries (*library, typed, velmora::Lirado::LibraryItemSummary::Order::byTitle).pages)
                for (const auto& summary : page)
                    cards.insert (summary.title);
            EXPECT_EQ (cards, word.titles);
        }
    }

    // Two words: both must be held, each in any case.
    std::set<juce::String> both;
    // The first word fits the artists of two songs and the second the title of just one of them,
    // so the result also shows the words matching in different fields.
    for (const auto& item : runSearch (*library, { utf8 ("ДМИТРИЙ"), utf8 ("зимняя") }).items)
        both.insert (item.title);
    EXPECT_EQ (both, std::set<juce::String> { utf8 ("Зимняя песня") });
}

TEST_F (LibrarySearch, SearchTakesLettersAsTheyLook)
{
    // The same letters stored as one character each and decomposed (a letter and a combining mark, as
    // some systems store names), and the German sharp s against its capital spelling "SS".
    const auto composed = juce::String::fromUTF8 ("caf\xc3\xa9");   // café, U+00E9
    // Looks the same on screen as the text above but has one more character, so a plain comparison
    // would call the two different.
    const auto decomposed = juce::String::fromUTF8 ("cafe\xcc\x81"); // café, e + U+0301
    add (makeItem ("Composed", "", composed + " Noir"));
    add (makeItem ("Decomposed", "", decomposed + " Blanc"));
    add (makeItem ("Plain", "", "Cafe Racer"));
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter e is one. Written in one piece, \x9fe would be a single escape. The same holds for
    // the capital E two lines further down.
    add (makeItem ("Sharp", "", juce::String::fromUTF8 ("Stra\xc3\x9f" "e der Lieder"))); // Straße
    add (makeItem ("Capital", "", "STRASSE 5"));
    add (makeItem ("Capital sharp", "", juce::String::fromUTF8 ("STRA\xe1\xba\x9e" "E"))); // STRAẞE
    add (makeItem ("Korean", "", juce::String::fromUTF8 ("\xed\x95\x9c"))); // 한, one syllable
    add (makeItem ("Korean letters", "", juce::String::fromUTF8 ("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"))); // 한 as its letters
    add (makeItem ("Vietnamese", "", juce::String::fromUTF8 ("Ti\xe1\xbb\x87n"))); // Tiện, U+1EC7
    // The circumflex comes before the dot below, the reverse of the order in which Unicode
    // normalisation puts these two marks. The last Vietnamese search word has them the other way
    // round.
    add (makeItem ("Vietnamese marks", "", juce::String::fromUTF8 ("Tie\xcc\x82\xcc\xa3n"))); // marks in another order

    const std::set<juce::String> cafes { "Composed", "Decomposed" };
    const std::set<juce::String> streets { "Sharp", "Capital", "Capital sharp" };
    const std::set<juce::String> korean { "Korean", "Korean letters" };
    const std::set<juce::String> vietnamese { "Vietnamese", "Vietnamese marks" };

    const struct
    {
        // The cases go both ways: either stored form must be found by either typed form. Accents
        // still count, so "tien" finds nothing and "cafe" only the plain spelling, while a sharp s
        // equals "ss" in both directions. "noir" checks that the text after an accented letter is
        // still found.
        juce::String typed;
        std::set<juce::String> artists;
    } cases[] = {
        { composed, cafes },
        { decomposed, cafes },
        { composed.toUpperCase(), cafes },
        { decomposed.toUpperCase(), cafes },
        // Without its accent the word finds only the song without one, as before.
        { "cafe", { "Plain" } },
        { "CAFE", { "Plain" } },
        { "STRASSE", streets },
        { "strasse", streets },
        { juce::String::fromUTF8 ("stra\xc3\x9f" "e"), streets },
        { juce::String::fromUTF8 ("STRA\xe1\xba\x9e" "E"), streets },
        { juce::String::fromUTF8 ("\xc3\x9f"), streets },
        { "ss", streets },
        { juce::String::fromUTF8 ("\xed\x95\x9c"), korean },
        { juce::String::fromUTF8 ("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"), korean },
        { juce::String::fromUTF8 ("ti\xe1\xbb\x87n"), vietnamese },
        { juce::String::fromUTF8 ("TIE\xcc\xa3\xcc\x82N"), vietnamese },
        { "tien", {} },
        { "noir", { "Composed" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.typed);
        std::set<juce::String> artists;
        for (const auto& item : runSearch (*library, { testCase.typed }).items)
        {
            artists.insert (item.artist);
            // None of the artist names holds a search word and the albums are empty, so the
            // title's bit must stand alone.
            EXPECT_EQ (item.matches, 4) << item.artist; // found in the title
        }
        EXPECT_EQ (artists, testCase.artists);

        // The library view's search of the cards finds the same.
        std::set<juce::String> cards;
        for (const auto& page : runSummaries (*library, { testCase.typed }, velmora::Lirado::LibraryItemSummary::Order::byTitle).pages)
            for (const auto& summary : page)
                cards.insert (summary.artist);
        EXPECT_EQ (cards, testCase.artists);
    }
}

// Adds one provider the list doesn't own, one it does and a null pointer, then counts the
// destructor calls after the list is gone.
TEST (LibraryProviderList, KeepsRegistrationOrderAndDeletesOnlyOwnedProviders)
{
    struct Provider : velmora::Lirado::LibraryProvider
    {
        Provider (juce::String providerName, int& deletions) : name (std::move (providerName)), numDeleted (deletions) {}
        // Counts through a reference to the test's variable, because the provider itself no longer
        // exists when the count is read.
        ~Provider() override { ++numDeleted; }
        juce::String getName() const override { return name; }
        void search (const LibrarySearchQuery&, CancellationToken, ItemCallback, FinishedCallback) override {}
        juce::String name;
        int& numDeleted;
    };

    // Declared before the provider, whose destructor still writes to it at the end of the test.
    int deletions = 0;
    // Lives on the stack, so the list must not delete it; it is added below with false for that
    // reason.
    Provider kept ("kept", deletions);
    {
        velmora::Lirado::LibraryProviderList list;
        list.add (&kept, false);
        list.add (new Provider ("owned", deletions), true);
        // A null pointer is ignored even when marked as owned: the list holds two providers
        // afterwards, not three.
        list.add (nullptr, true);
        ASSERT_EQ (list.getProviders().size(), 2u);
        EXPECT_EQ (list.getProviders()[0]->getName(), "kept");
        EXPECT_EQ (list.getProviders()[1]->getName(), "owned");
    }
    // Read after the inner block has destroyed the list. The one deletion is the owned provider's,
    // as the other is still alive here.
    EXPECT_EQ (deletions, 1);
}
} // namespace
