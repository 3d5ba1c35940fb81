/*
 * Tests the song list of the library view: how songs are grouped, how cards and headers are laid
 * out, and how covers and the cards' pictures are loaded and kept up to date. The list gets
 * summaries only; whole songs and covers are fetched from the fake services' library by id, so a
 * test that needs them fills the library first. Adding items schedules a rebuild, which a test
 * either awaits by pumping messages or forces with rebuild(). Pictures and covers follow while
 * messages are pumped, so what a test sees depends on whether it has pumped yet.
 */
#include "LibraryViewTestSupport.h"
#include "MessagePump.h"
#include "PoolHold.h"

#include <gtest/gtest.h>

#include <map>

using namespace library_view_test;
using velmora::Lirado::Features::LibraryView::GroupedItemList;
using MainWindowContentValue = velmora::Lirado::Model::ViewState::MainWindowContent;

namespace
{
// In seconds, the unit of the ages given to makeSong().
constexpr juce::int64 day = 86400;

/** Group names and member titles, in order. */
std::vector<std::pair<juce::String, std::vector<juce::String>>> describe (const std::vector<GroupedItemList::Group>& groups,
                                                                          const std::vector<LibraryItemSummary>& songs)
{
    // Group members are indexes into `songs`, so it must be the very vector the groups were made
    // from.
    std::vector<std::pair<juce::String, std::vector<juce::String>>> result;
    for (const auto& group : groups)
    {
        std::vector<juce::String> titles;
        for (int member : group.members)
            titles.push_back (songs[(size_t) member].title);
        result.emplace_back (group.name, titles);
    }
    return result;
}

std::vector<std::pair<juce::String, std::vector<juce::String>>> groupSongs (const std::vector<LibraryItem>& songs, int mode)
{
    // One vector serves both calls: makeGroups() gets it first, and describe() then resolves the
    // members in it as makeGroups() left it.
    auto order = summariesOf (songs);
    const auto groups = GroupedItemList::makeGroups (order, mode, fixedNow());
    return describe (groups, order);
}

LibraryItem withMatches (LibraryItem item, int matches)
{
    // A bit mask: a song can match in several fields at once and then belongs to several groups.
    item.matches = matches;
    return item;
}

struct GroupingCase
{
    const char* name;
    std::vector<LibraryItem> songs;
    int mode;
    std::vector<std::pair<juce::String, std::vector<juce::String>>> expected;
};
} // namespace

TEST (GroupedItemListGrouping, TableOfCases)
{
    // Group names are compared in English. The mappings are global to the process, so the guard
    // takes them away again however the test ends.
    velmora::Lirado::installEnglishTranslations();
    const juce::ScopeGuard resetTranslations { [] { juce::LocalisedStrings::setCurrentMappings (nullptr); } };

    std::vector<LibraryItem> eightToday;
    for (int i = 0; i < 8; ++i)
        eightToday.push_back (makeSong (i + 1, "Song " + juce::String (i + 1), 3600 * (i + 1)));

    // "Recent" takes the four songs opened last; the rest are sorted by age, so songs opened five
    // to eight hours ago already fall under "Last week". Of the older ones 8 and 29 days give
    // "Last month" and 31 days "Before". A song that was never opened, age -1, goes to "Before"
    // even when "Recent" has room. In search mode "Zebra" matches twice and appears in two groups,
    // and it comes before "apple" because Z is 90 and a is 97.
    const std::vector<GroupingCase> cases {
        { "eight songs today", eightToday, GroupedItemList::byRecency,
          { { "Recent", { "Song 1", "Song 2", "Song 3", "Song 4" } }, { "Last week", { "Song 5", "Song 6", "Song 7", "Song 8" } } } },
        { "eight days ago goes to last month",
          { makeSong (1, "A", 60), makeSong (2, "B", 120), makeSong (3, "C", 180), makeSong (4, "D", 240), makeSong (5, "E", 8 * day) },
          GroupedItemList::byRecency,
          { { "Recent", { "A", "B", "C", "D" } }, { "Last month", { "E" } } } },
        { "thirty-one days ago goes to before",
          { makeSong (1, "A", 60), makeSong (2, "B", 120), makeSong (3, "C", 180), makeSong (4, "D", 240), makeSong (5, "E", 31 * day),
            makeSong (6, "F", 29 * day) },
          GroupedItemList::byRecency,
          { { "Recent", { "A", "B", "C", "D" } }, { "Last month", { "F" } }, { "Before", { "E" } } } },
        { "never opened is never recent", { makeSong (1, "Never", -1), makeSong (2, "Today", 60) }, GroupedItemList::byRecency,
          { { "Recent", { "Today" } }, { "Before", { "Never" } } } },
        { "only never opened songs", { makeSong (1, "Never", -1) }, GroupedItemList::byRecency, { { "Before", { "Never" } } } },
        { "search: title and artist match, code point order",
          { withMatches (makeSong (1, "apple", 60), LibraryItem::titleMatched),
            withMatches (makeSong (2, "Zebra", 60), LibraryItem::titleMatched | LibraryItem::artistMatched),
            withMatches (makeSong (3, "Mango", 60), LibraryItem::albumMatched | LibraryItem::bookmarksMatched) },
          GroupedItemList::bySearchMatch,
          { { "Bookmarks", { "Mango" } }, { "Songs", { "Zebra", "apple" } }, { "Artists", { "Zebra" } }, { "Albums", { "Mango" } } } },
        { "other mode makes no groups", { makeSong (1, "A", 60) }, 7, {} },
        { "no songs, no groups", {}, GroupedItemList::byRecency, {} },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (groupSongs (testCase.songs, testCase.mode), testCase.expected) << testCase.name;
}

//==============================================================================
/** A list of songs in a fixed-clock fake application, shown in a window-less parent. */
struct GroupedItemListFixture : ::testing::Test
{
    // Only the width matters here: the list replaces the height when it lays itself out.
    GroupedItemListFixture() { list.setSize (800, 10); }

    void show (const std::vector<LibraryItem>& songs, int width = 800)
    {
        // Songs are added to what the library and the list already hold, so a test that wants a
        // fresh list clears it first. The library is filled before addItems(), since the list
        // looks songs up there by id. A failed wait ends this helper, not the test that called it.
        list.setSize (width, list.getHeight());
        services.library.insert (services.library.end(), songs.begin(), songs.end());
        list.addItems (summariesOf (songs));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! list.isRebuildPending(); }));
    }

    /** The cards that show a song. */
    std::vector<GroupedItemList::ItemComponent*> shownCards() const
    {
        // The list can hold cards that are hidden or have no song; both kinds are skipped.
        std::vector<GroupedItemList::ItemComponent*> shown;
        for (int i = 0; i < list.getNumCards(); ++i)
            if (auto& card = list.getCard (i); card.isVisible() && card.hasItem())
                shown.push_back (&card);
        return shown;
    }

    std::vector<juce::String> visibleHeaders() const
    {
        std::vector<juce::String> names;
        for (int i = 0; i < list.getNumHeaders(); ++i)
            if (list.getHeader (i).isVisible())
                names.push_back (list.getHeader (i).getLabelText());
        return names;
    }

    GroupedItemList::ItemComponent* cardOf (const juce::String& title) const
    {
        // Returns null when no shown card has the song, for instance in a collapsed group. For a
        // song in two search groups it returns the first card found.
        for (int i = 0; i < list.getNumCards(); ++i)
            if (auto& card = list.getCard (i); card.isVisible() && card.hasItem() && card.getItem().title == title)
                return &card;
        return nullptr;
    }

    velmora::Lirado::Model::ViewState& viewState() { return services.model.getFile().viewState; }

    void click (GroupedItemList::ItemComponent& card)
    {
        // Calls the card's handler directly, as the parent is not on the desktop and no real mouse
        // events arrive.
        const auto centre = card.getLocalBounds().getCentre().toFloat();
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &card, &card,
                                juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
        card.mouseUp (event);
    }

    void doubleClick (GroupedItemList::ItemComponent& card)
    {
        // Only the double-click handler is called, without the mouseUp() that a real double click
        // would bring first.
        const auto centre = card.getLocalBounds().getCentre().toFloat();
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &card, &card,
                                juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false);
        card.mouseDoubleClick (event);
    }

    // Declared before the list, which refers to it, so it is destroyed after the list.
    FakeServices services;
    GroupedItemList list { services };
};

TEST_F (GroupedItemListFixture, HeadersShowNamesInCapitalsAndOnlyForGroupsWithMembers)
{
    std::vector<LibraryItem> songs;
    for (int i = 0; i < 8; ++i)
        songs.push_back (makeSong (i + 1, "Song " + juce::String (i + 1), 60 * (i + 1)));
    show (songs);
    EXPECT_EQ (visibleHeaders(), (std::vector<juce::String> { "RECENT", "LAST WEEK" }));

    // Search mode: four groups are made, the empty ones show no header.
    list.clear();
    list.setGroupingMode (GroupedItemList::bySearchMatch);
    show ({ withMatches (makeSong (1, "Zebra", 60), LibraryItem::titleMatched | LibraryItem::artistMatched) });
    EXPECT_EQ (list.getGroups().size(), 4u);
    EXPECT_EQ (visibleHeaders(), (std::vector<juce::String> { "SONGS", "ARTISTS" }));
    // One song, two cards: it matched by title and by artist.
    EXPECT_EQ (shownCards().size(), 2u);
}

TEST_F (GroupedItemListFixture, CardsPerRowFollowTheWidth)
{
    struct Case
    {
        int width;
        int cardsInFirstRow;
    };
    // The expected numbers fit (width - 10) / 170 rounded down: 349 gives 339 / 170 = 1, 350 gives
    // exactly 2, 180 gives exactly 1, and 1920 gives 1910 / 170 = 11.
    for (const auto& [width, expectedPerRow] : { Case { 349, 1 }, Case { 350, 2 }, Case { 180, 1 }, Case { 1920, 11 } })
    {
        list.clear();
        std::vector<LibraryItem> songs;
        for (int i = 0; i < 4; ++i)
            songs.push_back (makeSong (i + 1, "S" + juce::String (i + 1), 60 * (i + 1)));
        show (songs, width);

        // Four cards in Recent; the first row holds min(4, perRow).
        int inFirstRow = 0;
        for (auto* card : shownCards())
            if (card->getY() == 40)
                ++inFirstRow;
        EXPECT_EQ (inFirstRow, juce::jmin (4, expectedPerRow)) << "width " << width;

        // Rounded up: four cards at two per row make 2 rows and a height of 40 + 480 = 520; at
        // eleven per row they make 1 row and 280.
        const int rows = (4 + expectedPerRow - 1) / expectedPerRow;
        EXPECT_EQ (list.getHeight(), 40 + rows * 240) << "width " << width;

        // Each card is its slot widened by 8 pixels on both sides.
        for (auto* card : shownCards())
        {
            // Slots are 170 wide and start at x 5, so the first card starts at 5 - 8 = -3 and
            // neighbouring cards overlap by 16 pixels.
            const auto bounds = card->getBounds();
            EXPECT_EQ (bounds.getWidth(), 186);
            EXPECT_EQ (bounds.getHeight(), 240);
            EXPECT_EQ ((bounds.getX() + 8 - 5) % 170, 0) << "slot column at " << bounds.getX();
        }
    }
}

TEST_F (GroupedItemListFixture, CollapsingHidesCardsAndMovesFollowingHeadersUp)
{
    std::vector<LibraryItem> songs;
    for (int i = 0; i < 8; ++i)
        songs.push_back (makeSong (i + 1, "Song " + juce::String (i + 1), 60 * (i + 1)));
    show (songs, 400); // two cards per row: Recent is two rows high

    auto& second = list.getHeader (1);
    const int before = second.getY();
    // The 40-pixel header and two rows of 240 put the second header at 520; with the first group
    // collapsed it moves up to 40.
    EXPECT_EQ (before, 40 + 2 * 240);

    // triggerClick() acts asynchronously, so messages must be pumped before the header can have
    // moved.
    list.getHeader (0).getCollapseButton().triggerClick();
    lirado::test::pumpMessagesUntil ([&] { return second.getY() != before; }, 1000);
    EXPECT_EQ (second.getY(), before - 2 * 240);
    EXPECT_FALSE (list.getHeader (0).getCollapseButton().getToggleState());
    EXPECT_EQ (cardOf ("Song 1"), nullptr);
    EXPECT_NE (cardOf ("Song 5"), nullptr);

    // The next batch of results expands every group again.
    list.addItems (summariesOf ({ makeSong (9, "Song 9", 30 * 86400 + 1) }));
    // The new song, just over 30 days old, lands in a group further down, so the second header
    // must return to exactly its old place.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! list.isRebuildPending(); }));
    EXPECT_NE (cardOf ("Song 1"), nullptr);
    EXPECT_EQ (list.getHeader (1).getY(), before);
    EXPECT_TRUE (list.getHeader (0).getCollapseButton().getToggleState());
}

TEST_F (GroupedItemListFixture, AResizeThatKeepsTheWidthDoesNotLayOut)
{
    show ({ makeSong (1, "A", 60), makeSong (2, "B", 120) }, 600);
    const int layouts = list.getLayoutCount();
    list.setBounds (0, 0, 600, 3000);
    EXPECT_EQ (list.getLayoutCount(), layouts);
    list.setBounds (0, 0, 700, 3000);
    // Exactly one more layout, although the list then changes its own height from 3000 to 280 and
    // is resized a second time: that resize keeps the width.
    EXPECT_EQ (list.getLayoutCount(), layouts + 1);
    EXPECT_EQ (list.getHeight(), 40 + 240); // the list sets its own height
}

TEST_F (GroupedItemListFixture, ANewListMakesItsFirstScreenAtOnceAndTheScreenBelowWhileIdle)
{
    // A 400 x 500 window onto the list: two cards a row, rows 240 high below a 40-pixel header.
    juce::Component window;
    window.setSize (400, 500);
    window.addAndMakeVisible (list);
    list.setSize (400, list.getHeight());
    std::vector<LibraryItem> songs;
    for (int i = 0; i < 40; ++i)
        songs.push_back (makeSong (i + 1, "Song " + juce::String (i + 1), 60 * (i + 1)));
    services.library = songs;
    list.addItems (summariesOf (songs));
    // Rebuilt directly and without pumping messages, so the cards counted next exist before any
    // idle work. show() would have pumped.
    list.rebuild();

    const auto firstScreen = shownCards();
    ASSERT_FALSE (firstScreen.empty());
    std::map<GroupedItemList::ItemComponent*, juce::String> firstSongs;
    for (auto* card : firstScreen)
    {
        // At two cards a row "Recent" has rows at 40 and 280. The next header is at 520 and its
        // first row at 560, both below the 500-pixel window.
        EXPECT_LT (card->getY(), window.getHeight()) << card->getItem().title;
        firstSongs[card] = card->getItem().id;
    }

    // While idle, the cards of the screen below come, every shown card gets a picture of its own,
    // and the first screen's cards keep their songs.
    const auto lowestTop = [this]
    {
        int top = 0;
        for (auto* card : shownCards())
            top = juce::jmax (top, card->getY());
        return top;
    };
    const auto everyCardHasItsPicture = [this]
    {
        // True for an empty list as well; the condition on lowestTop() next to it rules that out.
        const auto shown = shownCards();
        return std::all_of (shown.begin(), shown.end(), [] (auto* card) { return card->hasImage(); });
    };
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return lowestTop() >= window.getHeight() && everyCardHasItsPicture(); }));
    // Preparation stops one screen ahead: rows at 560 and 800 may exist, the one at 1040 may not.
    EXPECT_LT (lowestTop(), 2 * window.getHeight());
    for (const auto& [card, id] : firstSongs)
        EXPECT_EQ (card->getItem().id, id);
}

TEST_F (GroupedItemListFixture, CardsThatTakeOtherSongsWhileScrollingHaveTheirPicturesRedrawnWhileIdle)
{
    // A 400 x 500 window onto 60 songs; each step scrolls by most of a screen.
    juce::Component window;
    window.setSize (400, 500);
    window.addAndMakeVisible (list);
    list.setSize (400, list.getHeight());
    std::vector<LibraryItem> songs;
    for (int i = 0; i < 60; ++i)
        songs.push_back (makeSong (i + 1, "Song " + juce::String (i + 1), 60 * (i + 1)));
    services.library = songs;
    list.addItems (summariesOf (songs));
    list.rebuild();

    const auto everyPictureUpToDate = [this]
    {
        // Without the check for empty, a list that shows no cards would pass as up to date.
        const auto shown = shownCards();
        return ! shown.empty() && std::all_of (shown.begin(), shown.end(), [] (auto* card) { return card->isImageUpToDate(); });
    };
    ASSERT_TRUE (lirado::test::pumpMessagesUntil (everyPictureUpToDate));

    for (int step = 1; step <= 4; ++step)
    {
        // Nothing is pumped between the move and the next check, so the cards must take their new
        // songs during the move itself. Their pictures are then still those of the old songs.
        list.setTopLeftPosition (0, -step * 400);
        // Cards reused for other songs show them at once; their pictures follow while idle.
        ASSERT_FALSE (everyPictureUpToDate()) << "step " << step;
        EXPECT_TRUE (lirado::test::pumpMessagesUntil (everyPictureUpToDate)) << "step " << step;
    }
}

TEST_F (GroupedItemListFixture, DeletingTheSelectedSongSelectsANeighbour)
{
    struct Case
    {
        const char* name;
        int songs;
        int deleted;      // index in recency order
        juce::String expected; // title selected afterwards, empty for none
    };
    // S1 was opened last and comes first, so the successor of a song is the next older one.
    const Case cases[] = { { "middle selects successor", 3, 1, "S3" },
                           { "first selects successor", 3, 0, "S2" },
                           { "last selects predecessor", 3, 2, "S2" },
                           { "only song selects nothing", 1, 0, "" } };

    for (const auto& testCase : cases)
    {
        // The fixture is shared by all cases, so list, library and selection from the case before
        // have to go first.
        list.clear();
        services.library.clear();
        viewState().setSelectedLibraryItem ({});
        std::vector<LibraryItem> songs;
        for (int i = 0; i < testCase.songs; ++i)
            songs.push_back (makeSong (i + 1, "S" + juce::String (i + 1), 60 * (i + 1)));
        show (songs);

        auto* card = cardOf ("S" + juce::String (testCase.deleted + 1));
        ASSERT_NE (card, nullptr);
        click (*card);
        ASSERT_EQ (viewState().getSelectedLibraryItem().title, "S" + juce::String (testCase.deleted + 1));
        EXPECT_TRUE (card->isSelected());

        // The deletion is announced through the view state, not to the list; the list has to drop
        // the song and choose the new selection in response. By the check below `card` may show
        // another song, so the selected card is looked up afresh.
        viewState().notifyLibraryItemDeleted (songs[(size_t) testCase.deleted].id);
        EXPECT_EQ (viewState().getSelectedLibraryItem().title, testCase.expected) << testCase.name;
        EXPECT_EQ (list.getNumItems(), testCase.songs - 1) << testCase.name;
        if (testCase.expected.isNotEmpty())
        {
            ASSERT_NE (cardOf (testCase.expected), nullptr);
            EXPECT_TRUE (cardOf (testCase.expected)->isSelected()) << testCase.name;
        }
    }

    // Unknown and empty ids change nothing.
    const int count = list.getNumItems();
    viewState().notifyLibraryItemDeleted ({});
    viewState().notifyLibraryItemDeleted ("ffffffffffffffffffffffffffffffff");
    EXPECT_EQ (list.getNumItems(), count);
}

TEST_F (GroupedItemListFixture, DoubleClickOpensAnotherSongOrShowsTheOpenOne)
{
    show ({ makeSong (1, "Open", 60), makeSong (2, "Other", 120) });
    // makeSong() gives the same number the same id whatever the age, which is why ids can be
    // compared with those of newly made songs.
    services.model.getFile().libraryId = makeSong (1, "Open", 60).id;
    viewState().mainWindowContent = MainWindowContentValue::libraryView;

    doubleClick (*cardOf ("Other"));
    EXPECT_EQ (services.opened, (std::vector<juce::String> { makeSong (2, "Other", 0).id }));
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContentValue::libraryView);

    // Still a single opened song afterwards: the one already open is not loaded again, only the
    // window's content switches to it.
    doubleClick (*cardOf ("Open"));
    EXPECT_EQ (services.opened.size(), 1u);
    EXPECT_EQ (viewState().mainWindowContent.get(), MainWindowContentValue::mainView);
}

TEST_F (GroupedItemListFixture, CoversAreDecodedToSmallImagesOrFallBackToTheDefault)
{
    auto withoutCover = makeSong (1, "No cover", 60);
    auto unreadable = makeSong (2, "Unreadable", 120);
    unreadable.cover.append ("not a picture", 13);
    auto readable = makeSong (3, "Readable", 180);
    readable.cover = makePngCover (juce::Colours::orange, 300);
    show ({ withoutCover, unreadable, readable });

    // Songs without a usable cover get a valid image too, the default one, so this waits for all
    // three.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this]
    {
        for (auto* title : { "No cover", "Unreadable", "Readable" })
            if (! cardOf (title)->getShownImage().isValid())
                return false;
        return true;
    }));
    // Comparing two images tells whether they share the same pixel data, so this checks that the
    // one default image is reused, not a copy that looks alike.
    EXPECT_TRUE (cardOf ("No cover")->getShownImage() == list.getDefaultCover());
    EXPECT_TRUE (cardOf ("Unreadable")->getShownImage() == list.getDefaultCover());

    // Decoded at the size shown, from the library by id: the search result never carried it.
    const auto image = cardOf ("Readable")->getShownImage();
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (150, 150));
    EXPECT_EQ (image.getPixelAt (75, 2).getRed(), juce::Colours::orange.getRed());
    EXPECT_EQ (list.getCoverCache().getNumCovers(), 3);
    // Three entries but the bytes of one: 150 x 150 x 4 = 90000. The two songs without a usable
    // cover are remembered too, but add nothing to the size.
    EXPECT_EQ (list.getCoverCache().getNumBytes(), 150u * 150u * 4u);

    // A song shown again takes its cover from the cache without reading the library.
    const int reads = services.coverReads;
    list.clear();
    // No messages are pumped up to the check, so the cover must be there as soon as the card is
    // set up.
    list.addItems (summariesOf ({ readable }));
    list.rebuild();
    EXPECT_TRUE (cardOf ("Readable")->getShownImage() == image);
    EXPECT_EQ (services.coverReads, reads);

    // A selected card shows a 170-pixel image, 5 pixels above the inner box's centre.
    list.clear();
    show ({ withoutCover });
    list.addItems (summariesOf ({ readable }));
    list.rebuild();
    auto& card = *cardOf ("Readable");
    click (card);
    EXPECT_EQ (card.getImageBounds().getWidth(), 170);
    EXPECT_EQ (card.getImageBounds().getHeight(), 170);
    // Half the card's width of 186. The vertical centre is the same for 170 and 150 pixels, so the
    // cover grows around a fixed point.
    EXPECT_NEAR (card.getImageBounds().toFloat().getCentreX(), 93.0f, 0.5f);
    EXPECT_NEAR (card.getImageBounds().toFloat().getCentreY(), 86.5f, 0.5f);
    // The selection is the library's whole item, looked up by id.
    EXPECT_EQ (viewState().getSelectedLibraryItem().originalURLs, readable.originalURLs);
    // Selecting another card must also reach this one, whose cover shrinks back to 150 pixels.
    click (*cardOf ("No cover"));
    EXPECT_FALSE (card.isSelected());
    EXPECT_EQ (card.getImageBounds().getWidth(), 150);
    EXPECT_NEAR (card.getImageBounds().toFloat().getCentreY(), 86.5f, 0.5f);
}

namespace
{
/** What `card` shows when painted through its own picture, as a list paints it. */
juce::Image paintThroughPicture (GroupedItemList::ItemComponent& card)
{
    // A software image, the same kind as in paintDirectly(), so that both are drawn by the same
    // renderer and can be compared pixel by pixel.
    juce::Image image (juce::Image::RGB, card.getWidth(), card.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    card.getCachedComponentImage()->paint (g);
    return image;
}

/** What `card` shows when drawn afresh, without its picture. */
juce::Image paintDirectly (GroupedItemList::ItemComponent& card)
{
    juce::Image image (juce::Image::RGB, card.getWidth(), card.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Draws the card and its children at once and goes past the cached picture.
    card.paintEntireComponent (g, true);
    return image;
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    // Both images must have the same size; the loops run over that of `a`.
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++different;
    return different;
}
} // namespace

TEST_F (GroupedItemListFixture, ACardsPictureShowsWhatAFreshPaintShowsAfterEveryChange)
{
    auto first = makeSong (1, "First", 60);
    first.cover = makePngCover (juce::Colours::orange, 300);
    auto second = makeSong (2, "Second", 120);
    second.artist = "Someone";
    second.album = "Somewhere";
    second.cover = makePngCover (juce::Colours::steelblue, 150);
    auto longTitle = makeSong (3, "A title far too long to be shown on one line of a card, nor on two of them", 180);

    // Every pool thread waits, so the first cover arrives after the card's picture was made.
    lirado::test::PoolHold hold (services.pool);
    ASSERT_TRUE (hold.waitUntilHeld (10000));
    services.library = { first, second, longTitle };
    list.addItems (summariesOf ({ first }));
    list.rebuild();
    auto* card = cardOf ("First");
    ASSERT_NE (card, nullptr);
    // Makes the picture without pumping messages. With the pool held, the cover cannot have
    // arrived, so the picture is certain to be without it.
    card->prepareImage();
    ASSERT_TRUE (card->hasImage());
    ASSERT_FALSE (card->getShownImage().isValid());
    ASSERT_EQ (countDifferentPixels (paintThroughPicture (*card), paintDirectly (*card)), 0);

    // setItem() gets pointers into this vector, so it stays as it is until the test ends.
    const auto summaries = summariesOf ({ first, second, longTitle });
    const auto textColour = juce::Colours::white;
    // The order matters, as each change starts from the state the last one left. The second song
    // is set while the card is still selected, and its cover, loaded then, is in the cache when it
    // comes back near the end. The colour change keeps song and cover, so a picture that was only
    // renewed for a new song would show up here as different.
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "its cover arrives",
          [&]
          {
              ASSERT_TRUE (hold.release());
              ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return card->getShownImage().isValid(); }));
          } },
        { "it is selected", [&] { click (*card); } },
        { "it shows another song, whose cover comes",
          [&]
          {
              card->setItem (&summaries[1], textColour, {});
              ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return card->getShownImage().isValid(); }));
          } },
        { "it shows a song with a long title whose cover is not there yet", [&] { card->setItem (&summaries[2], textColour, {}); } },
        { "it is no longer selected", [&] { card->setSelected (false); } },
        { "its texts change colour", [&] { card->setItem (&summaries[2], juce::Colours::red, {}); } },
        { "it shows a song with an album, its cover cached", [&] { card->setItem (&summaries[1], textColour, {}); } },
        { "it shows nothing", [&] { card->setItem (nullptr, textColour, {}); } },
    };

    for (const auto& [name, change] : changes)
    {
        // Painted once through the picture before the change, as the list does while it shows.
        paintThroughPicture (*card);
        change();
        EXPECT_EQ (countDifferentPixels (paintThroughPicture (*card), paintDirectly (*card)), 0) << "after " << name;
    }
    EXPECT_EQ (card->getTitleText(), juce::String());
}

TEST (CoverCacheBound, LetsGoOfTheLeastRecentlyUsedCoverFirst)
{
    FakeServices services;
    for (int i = 0; i < 5; ++i)
    {
        auto song = makeSong (i + 1, "S" + juce::String (i), 60);
        song.cover = makePngCover (juce::Colours::orange, 150);
        services.library.push_back (song);
    }

    // Room for three covers of 150 x 150.
    velmora::Lirado::Features::LibraryView::CoverCache cache (services, 150, 3u * 150u * 150u * 4u);
    // Counts valid images only, so a cover that fails to decode makes load() time out and return
    // false instead of passing as loaded.
    struct Waiter : velmora::Lirado::Features::LibraryView::CoverCache::Client
    {
        void coverArrived (const juce::String&, const juce::Image& image) override { arrived += image.isValid() ? 1 : 0; }
        int arrived = 0;
    } waiter;

    const auto load = [&] (int index)
    {
        const int before = waiter.arrived;
        cache.request (services.library[(size_t) index].id, waiter);
        return lirado::test::pumpMessagesUntil ([&] { return waiter.arrived == before + 1; });
    };
    // Looking a cover up also counts as using it, so even these checks change which cover goes
    // next.
    const auto cached = [&] (int index)
    {
        juce::Image image;
        return cache.lookUp (services.library[(size_t) index].id, image);
    };

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (load (i));
    EXPECT_TRUE (cached (0)); // 0 becomes the most recently used: 1 is the oldest now
    // After loading 0, 1, 2 and looking up 0, the order from oldest is 1, 2, 0. The limit of
    // 270000 bytes is reached, so cover 3 pushes out 1.
    ASSERT_TRUE (load (3));
    EXPECT_EQ (cache.getNumCovers(), 3);
    EXPECT_EQ (cache.getNumBytes(), 3u * 150u * 150u * 4u);
    EXPECT_FALSE (cached (1));
    EXPECT_TRUE (cached (0));
    EXPECT_TRUE (cached (2));
    EXPECT_TRUE (cached (3));

    // A request withdrawn before its decode starts is skipped: every pool thread is kept busy.
    lirado::test::PoolHold hold (services.pool);
    ASSERT_TRUE (hold.waitUntilHeld (10000));
    const int reads = services.coverReads;
    cache.request (services.library[4].id, waiter);
    // Withdrawn while no thread is free, so the job cannot have started. Once released, it must
    // end without reading the cover from the library.
    cache.withdraw (services.library[4].id, waiter);
    ASSERT_TRUE (hold.release());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return cache.getNumPending() == 0; }));
    EXPECT_EQ (services.coverReads, reads);
    EXPECT_FALSE (cached (4));
}

TEST_F (GroupedItemListFixture, ClearingWhileCoverJobsRunNeitherCrashesNorCallsBack)
{
    // All songs share one cover larger than the size shown, so 200 decode jobs are cheap to set up
    // but take time to finish.
    const auto cover = makePngCover (juce::Colours::steelblue, 600);
    std::vector<LibraryItem> songs;
    for (int i = 0; i < 200; ++i)
    {
        auto song = makeSong (i + 1, "S" + juce::String (i), 60 * (i + 1));
        song.cover = cover;
        songs.push_back (song);
    }
    services.library = songs;

    for (int round = 0; round < 3; ++round)
    {
        list.addItems (summariesOf (songs));
        list.rebuild();
        // Cleared right after the rebuild without pumping, so cover jobs can still be queued or
        // running. The list must be empty at once, without waiting for them, and the next round
        // starts while leftovers may remain.
        list.clear();
        EXPECT_EQ (list.getNumItems(), 0);
        EXPECT_EQ (list.getHeight(), 0);
        EXPECT_TRUE (shownCards().empty());
        // Messages the finished jobs posted find nobody waiting.
        lirado::test::pumpMessagesFor (50);
    }
    // In the end no job and no pending request may be left over from any of the rounds.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return services.pool.getNumJobs() == 0 && list.getCoverCache().getNumPending() == 0; }));
}
