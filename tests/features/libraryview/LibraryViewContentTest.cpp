/*
 * Runs the library view's content against fake services and checks layout, searching, playback and
 * scrolling. Setting the view state to the library view starts a search over `services.library`,
 * and the fake services record its text in `services.searches`. Songs arrive through the message
 * loop, so the tests pump messages until a condition holds before they check the list. A test that
 * needs other songs replaces the library before it shows the view, while no search has run yet. A
 * second fixture reuses the first with 10,000 songs to check card reuse, covers and overlapping
 * searches.
 */
#include "LibraryViewTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/libraryview/BottomBar.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/libraryview/SearchField.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace library_view_test;
using velmora::Lirado::Features::LibraryView::GroupedItemList;
using velmora::Lirado::Features::LibraryView::MainWindowContent;
using MainWindowContentValue = velmora::Lirado::Model::ViewState::MainWindowContent;

namespace
{
/** The content in a window of 1000 x 800 over a library of songs. */
struct LibraryViewContentFixture : ::testing::Test
{
    LibraryViewContentFixture()
    {
        // Even numbers give three "Blue" titles and odd ones three "Red" titles, so a search for
        // either word finds 3 of the 6 songs.
        for (int i = 0; i < 6; ++i)
            services.library.push_back (makeSong (i + 1, i % 2 == 0 ? "Blue " + juce::String (i) : "Red " + juce::String (i), 3600 * (i + 1)));
        // The window neither owns the content nor resizes itself to fit it, so the size set next
        // is what the layout checks rely on.
        window.setContentNonOwned (&content, false);
        content.setSize (1000, 800);
        content.initialise (services);
    }

    ~LibraryViewContentFixture() override
    {
        // Members are destroyed in reverse order, so `content` goes before `window`. Detaching it
        // here keeps the window from referring to a component that is being destroyed.
        window.clearContentComponent();
    }

    void showLibraryView() { viewState().mainWindowContent = MainWindowContentValue::libraryView; }
    velmora::Lirado::Model::ViewState& viewState() { return services.model.getFile().viewState; }
    GroupedItemList& list() { return *content.getList(); }
    auto& field() { return *content.getSearchField(); }

    /** Waits until the running search has delivered `count` songs and the list shows them. */
    bool waitForSongs (int count)
    {
        // The count alone is not enough: items can be in the list while its rebuild is still
        // pending, and then groups and cards do not match them yet.
        return lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() == count && ! list().isRebuildPending() && list().getNumCards() > 0; });
    }

    void typeAndPress (const juce::String& text, const juce::KeyPress& key)
    {
        // Passing the key straight to the editor works without keyboard focus, so the window need
        // not be on the desktop.
        field().getEditor().setText (text, true);
        field().getEditor().keyPressed (key);
    }

    // Declared first and so destroyed last, because `content` is initialised with these services
    // and must not outlive them.
    FakeServices services;
    juce::DocumentWindow window { "Library", juce::Colours::black, 0 };
    MainWindowContent content;
};
} // namespace

TEST_F (LibraryViewContentFixture, ShowingTheViewListsEverySongByRecency)
{
    // Building and initialising the content must not search; the first search belongs to showing
    // the view.
    EXPECT_TRUE (services.searches.empty());
    showLibraryView();
    ASSERT_TRUE (waitForSongs (6));
    // Exactly one search with an empty text, which matches the whole library.
    EXPECT_EQ (services.searches, (std::vector<juce::String> { "" }));
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::byRecency);
    EXPECT_EQ (list().getGroups().size(), 2u); // Recent and Last week

    // Layout: search field 300 wide centred 20 below the top, the bottom bar 64 high.
    EXPECT_EQ (field().getBounds(), juce::Rectangle<int> (350, 20, 300, 28));
    // The bar takes the bottom 64 pixels, 800 - 64 = 736, and the viewport ends where it begins.
    EXPECT_EQ (content.getBottomBar()->getBounds(), juce::Rectangle<int> (0, 736, 1000, 64));
    // The field's margin, height and lower margin give 20 + 28 + 20 = 68, which leaves 736 - 68 =
    // 668 for the list.
    EXPECT_EQ (content.getViewport()->getBounds(), juce::Rectangle<int> (0, 68, 1000, 668));
    // Room for the vertical scroll bar is taken off the list's width.
    EXPECT_EQ (list().getWidth(), content.getViewport()->getMaximumVisibleWidth() - content.getViewport()->getScrollBarThickness());
    // The button is centred in the bar: (1000 - 64) / 2 = 468.
    EXPECT_EQ (content.getBottomBar()->getPlayButton().getBounds(), juce::Rectangle<int> (468, 0, 64, 64));
}

/** The search field inside the content. */
using SearchField = LibraryViewContentFixture;

// The three parts fill the field's 300 pixels without gap or overlap: 40 for the search button,
// 230 for the editor and 30 for the clear button.
TEST_F (SearchField, LaysOutButtonsAndCentresTheText)
{
    auto& searchField = field();
    EXPECT_EQ (searchField.getSearchButton().getBounds(), juce::Rectangle<int> (0, 3, 40, 25));
    EXPECT_EQ (searchField.getClearButton().getBounds(), juce::Rectangle<int> (270, 3, 30, 25));
    EXPECT_EQ (searchField.getEditor().getBounds(), juce::Rectangle<int> (40, 0, 230, 28));
    EXPECT_EQ (searchField.getEditor().getTopIndent(), 7);
    EXPECT_EQ (searchField.getEditor().getLeftIndent(), 0);
    EXPECT_EQ (searchField.getSearchButton().getName(), "Search");
    EXPECT_EQ (searchField.getClearButton().getName(), "Clear");
}

TEST_F (SearchField, SearchesOnlyOnReturnButtonOrEscape)
{
    showLibraryView();
    ASSERT_TRUE (waitForSongs (6));

    // Typing alone starts nothing.
    field().getEditor().setText ("Blue", true);
    // Inserting at the caret goes through the editor as typed text does, whereas `setText`
    // replaces everything, so both ways of changing the text are covered.
    field().getEditor().insertTextAtCaret (" x");
    // The pause gives a delayed search time to show up; the count must stay at the one search made
    // by showing the view.
    lirado::test::pumpMessagesFor (150);
    EXPECT_EQ (services.searches.size(), 1u);

    struct Case
    {
        const char* name;
        // Runs inside the loop below, so each case starts from the text and list that the case
        // before it left behind.
        std::function<void()> trigger;
        juce::String expectedText;
        int expectedSongs;
        int expectedMode;
    };
    // Return and the search button keep the text and group by match. Escape and the clear button
    // first fill in a text, which must be gone from both the field and the recorded search,
    // bringing back all 6 songs by recency.
    const Case cases[] = {
        { "Return", [this] { typeAndPress ("Blue", juce::KeyPress (juce::KeyPress::returnKey)); }, "Blue", 3, GroupedItemList::bySearchMatch },
        { "search button", [this] { field().getEditor().setText ("Red", true); field().getSearchButton().triggerClick(); }, "Red", 3,
          GroupedItemList::bySearchMatch },
        { "Escape", [this] { typeAndPress ("Blue", juce::KeyPress (juce::KeyPress::escapeKey)); }, "", 6, GroupedItemList::byRecency },
        { "clear button", [this] { field().getEditor().setText ("Red", true); field().getClearButton().triggerClick(); }, "", 6,
          GroupedItemList::byRecency },
    };

    for (const auto& testCase : cases)
    {
        // A selected song is cleared by every search, so the delete command goes inactive.
        viewState().setSelectedLibraryItem (services.library[0]);
        // Counting from here lets the check below demand exactly one new search per trigger, so a
        // trigger that had already searched twice would fail.
        const auto before = services.searches.size();
        testCase.trigger();
        // `triggerClick` posts its click instead of running it at once, so the search appears only
        // after messages are pumped. A timeout is reported by the assertion that follows, with the
        // case's name.
        lirado::test::pumpMessagesUntil ([&] { return services.searches.size() > before; }, 1000);
        ASSERT_EQ (services.searches.size(), before + 1) << testCase.name;
        EXPECT_EQ (services.searches.back(), testCase.expectedText) << testCase.name;
        EXPECT_EQ (field().getText(), testCase.expectedText) << testCase.name;
        EXPECT_TRUE (viewState().getSelectedLibraryItem().isEmpty()) << testCase.name;
        ASSERT_TRUE (waitForSongs (testCase.expectedSongs)) << testCase.name;
        EXPECT_EQ (list().getGroupingMode(), testCase.expectedMode) << testCase.name;
    }
}

TEST_F (LibraryViewContentFixture, LeavingTheViewStopsTheDeliveryAndComingBackRepeatsTheSearch)
{
    // Enough songs that the search can still be delivering when the view is left.
    services.library.clear();
    for (int i = 0; i < 2000; ++i)
        services.library.push_back (makeSong (i + 1, "Song " + juce::String (i), 60 * (i + 1)));

    field().getEditor().setText ("Song 1", true); // the text survives leaving the view
    showLibraryView();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() > 0; }));

    // No messages are pumped before the next two checks, so the stop and the emptying of the list
    // must be complete when this assignment returns.
    viewState().mainWindowContent = MainWindowContentValue::mainView;
    EXPECT_FALSE (content.isSearchRunning());
    EXPECT_EQ (list().getNumItems(), 0);
    lirado::test::pumpMessagesFor (200); // items posted before the stop arrive and are dropped
    EXPECT_EQ (list().getNumItems(), 0);
    // Cards may stay in the list for reuse, but none may remain visible without songs.
    for (int i = 0; i < list().getNumCards(); ++i)
        EXPECT_FALSE (list().getCard (i).isVisible());
    EXPECT_EQ (list().getHeight(), 0);

    showLibraryView();
    // Checked without pumping, so the repeated search must be recorded as soon as the view is
    // shown again.
    ASSERT_EQ (services.searches.size(), 2u);
    EXPECT_EQ (services.searches[1], "Song 1");
    // "Song 1" matches the numbers 1, 10 to 19, 100 to 199 and 1000 to 1999: 1 + 10 + 100 + 1000 =
    // 1111 titles.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() == 1111 && ! list().isRebuildPending(); }, 20000));
}

TEST_F (LibraryViewContentFixture, PlayButtonFollowsThePlayCommand)
{
    auto& button = content.getBottomBar()->getPlayButton();

    struct Case
    {
        bool active, ticked;
    };
    // The last case repeats the first, so the button must also return to disabled and unticked
    // after having been active.
    for (const auto& [active, ticked] : { Case { false, false }, Case { true, false }, Case { true, true }, Case { false, false } })
    {
        services.playActive = active;
        services.playTicked = ticked;
        // The command manager tells its listeners asynchronously, so the button follows only once
        // messages are pumped.
        services.commandManager.commandStatusChanged();
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return button.isEnabled() == active && button.getToggleState() == ticked; }, 2000))
            << "active " << active << " ticked " << ticked;
    }

    // The loop ends with the command inactive, so it has to be made active again before the click.
    services.playActive = true;
    services.commandManager.commandStatusChanged();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return button.isEnabled(); }, 2000));
    button.triggerClick();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return services.playInvocations == 1; }, 2000));
    EXPECT_TRUE (button.getTooltip().isNotEmpty());
}

TEST_F (LibraryViewContentFixture, ScreenshotOfTwelveSeededSongs)
{
    services.library.clear();
    const juce::Colour colours[] = { juce::Colours::orange, juce::Colours::steelblue, juce::Colours::seagreen, juce::Colours::crimson,
                                     juce::Colours::goldenrod, juce::Colours::slateblue };
    // Ages in seconds, rising from ten minutes to 90 days, so the songs spread over several
    // recency groups and the first song is the newest dated one.
    const juce::int64 ages[] = { 600, 1200, 3600, 7200, 86400, 2 * 86400, 3 * 86400, 10 * 86400, 12 * 86400, 40 * 86400, 90 * 86400, -1 };
    for (int i = 0; i < 12; ++i)
    {
        // Song 6 gets six bytes that are no image and song 8 gets no cover here; the others cycle
        // through the six colours, so song 1 is orange.
        auto song = makeSong (i + 1, "Song title " + juce::String (i + 1), ages[i], "Artist " + juce::String (i + 1));
        if (i == 5)
            song.cover.append ("broken", 6);
        else if (i != 7)
            song.cover = makePngCover (colours[i % 6]);
        services.library.push_back (song);
    }

    window.setBounds (0, 0, 1200, 900);
    window.setVisible (true);
    showLibraryView();
    ASSERT_TRUE (waitForSongs (12));
    // Every visible card has to show a valid image before the snapshot, including visible cards
    // whose song has no usable cover.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&]
    {
        for (int i = 0; i < list().getNumCards(); ++i)
            if (list().getCard (i).isVisible() && ! list().getCard (i).getShownImage().isValid())
                return false;
        return true;
    }));
    viewState().setSelectedLibraryItem (services.library[1]);

    const auto file = lirado::test::saveComponentSnapshot (content, "LibraryView.png");
    EXPECT_TRUE (file.existsAsFile());

    // The header row starts 20 + 28 + 20 pixels down; cards follow 40 pixels below each header.
    const int viewportTop = content.getViewport()->getY();
    EXPECT_EQ (viewportTop, 68);
    EXPECT_EQ (list().getHeader (0).getBounds(), juce::Rectangle<int> (0, 0, list().getWidth(), 30));
    // Neighbouring cards start 170 pixels apart but are 186 wide, so they overlap by 16, and the
    // first one begins 3 pixels left of the list's edge.
    EXPECT_EQ (list().getCard (0).getBounds(), juce::Rectangle<int> (-3, 40, 186, 240));
    EXPECT_EQ (list().getCard (1).getBounds(), juce::Rectangle<int> (167, 40, 186, 240));

    // The first card's cover (orange) is where the card layout puts it on the snapshot.
    const auto snapshot = content.createComponentSnapshot (content.getLocalBounds());
    // Card bounds are relative to the list, so the viewport's top is added; this holds while the
    // list is not scrolled. Here (-3, 40) + (93, 86) + (0, 68) = (90, 194), and the pixel read is
    // at (30, 194).
    const auto coverCentre = list().getCard (0).getBounds().getTopLeft() + juce::Point<int> (93, 86) + juce::Point<int> (0, viewportTop);
    EXPECT_EQ (snapshot.getPixelAt (coverCentre.x - 60, coverCentre.y).getRed(), juce::Colours::orange.getRed());
}

//==============================================================================
namespace
{
constexpr int manySongs = 10000;
constexpr int numCoverColours = 16;

// Five digits with leading zeros make text order equal number order: 42 becomes "Song 00042",
// which sorts before "Song 00100".
juce::String paddedTitle (int number)
{
    return "Song " + juce::String (number).paddedLeft ('0', 5);
}

juce::Colour coverColour (int number)
{
    // Hues step by 1/16 and repeat every 16 songs: songs 1 and 17 share a colour, while neighbours
    // such as 9999 (hue 15/16) and 10000 (hue 0) differ.
    return juce::Colour::fromHSV ((float) (number % numCoverColours) / (float) numCoverColours, 0.8f, 0.9f, 1.0f);
}

/** The content over a library of 10,000 songs, each with a cover of one of 16 colours, opened
    in a seeded order that differs from the title order. */
struct ManySongsFixture : LibraryViewContentFixture
{
    ManySongsFixture()
    {
        std::vector<juce::MemoryBlock> covers;
        // Each colour is encoded once and its bytes are assigned to many songs, which avoids
        // encoding 10,000 images. The index in `covers` must match `number % numCoverColours`
        // below.
        for (int c = 0; c < numCoverColours; ++c)
            covers.push_back (makePngCover (coverColour (c), 150));

        // The fixed seed gives the same ages on every run.
        juce::Random random (104);
        services.library.clear();
        for (int number = 1; number <= manySongs; ++number)
        {
            auto song = makeSong (number, paddedTitle (number), 3600 + random.nextInt (400 * 86400));
            song.cover = covers[(size_t) (number % numCoverColours)];
            services.library.push_back (song);
        }
        window.setBounds (0, 0, 1200, 900);
        window.setVisible (true);
    }

    /** The shown cards in the viewport's visible area, ordered by row, then column. */
    std::vector<GroupedItemList::ItemComponent*> cardsOnScreen()
    {
        // The view area is in the coordinates of the scrolled list, as the card bounds are, so the
        // two can be compared directly. Cards that are only partly in view count as shown.
        const auto area = content.getViewport()->getViewArea();
        std::vector<GroupedItemList::ItemComponent*> shown;
        for (int i = 0; i < list().getNumCards(); ++i)
            if (auto& card = list().getCard (i); card.isVisible() && card.hasItem() && card.getBounds().intersects (area))
                shown.push_back (&card);
        // Reused cards stand in no particular order by index, so position decides.
        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX(); });
        return shown;
    }

    /** The number of the song whose slot `card` stands in: the one group of a search that matches
        every title holds the songs in title order. */
    int expectedNumberAt (const GroupedItemList::ItemComponent& card)
    {
        // Reverses the layout: header, gap and margins are taken off, then whole slots are
        // counted. In the first row, cards at x = -3 and x = 167 are columns 0 and 1, giving songs
        // 1 and 2. With 6 cards per row, row 2 and column 3 would give 2 * 6 + 3 + 1 = 16.
        const int perRow = (list().getWidth() - 10) / GroupedItemList::slotWidth;
        const int row = (card.getY() - GroupedItemList::headerHeight - GroupedItemList::headerGap) / GroupedItemList::slotHeight;
        const int column = (card.getX() + GroupedItemList::cardOverhang - 5) / GroupedItemList::slotWidth;
        return row * perRow + column + 1;
    }

    bool everyCardOnScreenShowsItsCover()
    {
        for (auto* card : cardsOnScreen())
            if (! card->getShownImage().isValid())
                return false;
        return true;
    }
};
} // namespace

TEST_F (ManySongsFixture, ScrollingToTheEndShowsTheRightCardsInTitleOrderWithTheirCovers)
{
    // Set before the view is shown, so the first search already uses it and puts all songs in one
    // group in title order, as `expectedNumberAt` requires.
    field().getEditor().setText ("Song", true);
    showLibraryView();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() == manySongs && ! list().isRebuildPending(); }, 20000));
    ASSERT_EQ (list().getGroups().size(), 4u);
    ASSERT_EQ (list().getGroups()[1].members.size(), (size_t) manySongs); // every title matched

    auto& viewport = *content.getViewport();
    const int end = list().getHeight() - viewport.getViewHeight();
    // Allows one spare column and the rows of two view heights plus three, a bound that does not
    // depend on the number of songs.
    const int maxCards = (list().getWidth() / GroupedItemList::slotWidth + 1) * (2 * viewport.getViewHeight() / GroupedItemList::slotHeight + 3);
    for (int step = 0; step <= 40; ++step)
    {
        // Nothing is pumped after the move, so the cards must hold the right titles as soon as the
        // position is set. Covers may come later and are awaited after the loop.
        viewport.setViewPosition (0, end * step / 40);
        const auto shown = cardsOnScreen();
        ASSERT_FALSE (shown.empty()) << "step " << step;
        for (auto* card : shown)
            ASSERT_EQ (card->getTitleText(), paddedTitle (expectedNumberAt (*card))) << "step " << step << " at " << card->getBounds().toString();
        EXPECT_LE (list().getNumCards(), maxCards) << "cards are reused, not made per song";
    }
    EXPECT_EQ (cardsOnScreen().back()->getTitleText(), paddedTitle (manySongs));

    // At the end every card on screen shows its own cover.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return everyCardOnScreenShowsItsCover(); }, 10000));
    for (auto* card : cardsOnScreen())
    {
        const int number = expectedNumberAt (*card);
        // Neighbouring songs have different colours, so a cover left over from the song next to it
        // is caught.
        EXPECT_EQ (card->getShownImage().getPixelAt (75, 4), coverColour (number)) << card->getTitleText();
    }
    EXPECT_LE (list().getCoverCache().getNumBytes(), GroupedItemList::coverCacheBytes);

    const auto file = lirado::test::saveComponentSnapshot (content, "LibraryViewTenThousandSongsAtTheEnd.png");
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (ManySongsFixture, ASearchTypedDuringARunningSearchShowsOnlyTheLastResult)
{
    // Set before the view is shown, so that the first search is still unfinished when the next one
    // is typed.
    services.holdSearches = true;
    showLibraryView();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() > 0; }));
    ASSERT_TRUE (content.isSearchRunning());
    ASSERT_LT (list().getNumItems(), manySongs);

    // A second search held after its first page, then the last one, which runs to its end.
    typeAndPress ("Song 0001", juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return services.searches.size() == 2; }));
    // Cleared before the last search starts, so that one is not held while the earlier two are.
    services.holdSearches = false;
    typeAndPress ("Song 09", juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return services.searches.size() == 3; }));
    // Signalled only after the third search is recorded, so whatever the held searches still
    // deliver is already out of date.
    services.releaseSearches.signal();

    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! content.isSearchRunning() && ! list().isRebuildPending(); }, 20000));
    lirado::test::pumpMessagesFor (100); // pages posted before the stops arrive and are dropped
    // "Song 09" matches 09000 to 09999, which is 1000 titles; songs left from the earlier searches
    // would change the count or fail the title check below.
    EXPECT_EQ (list().getNumItems(), 1000);
    for (int i = 0; i < list().getNumItems(); ++i)
        ASSERT_TRUE (list().getItem (i).title.startsWith ("Song 09")) << list().getItem (i).title;
    const auto shown = cardsOnScreen();
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.front()->getTitleText(), paddedTitle (9000));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return everyCardOnScreenShowsItsCover(); }, 10000));
}
