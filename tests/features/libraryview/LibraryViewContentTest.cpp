#include "LibraryViewTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/libraryview/BottomBar.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/libraryview/SearchField.h"

#include <gtest/gtest.h>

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
        for (int i = 0; i < 6; ++i)
            services.library.push_back (makeSong (i + 1, i % 2 == 0 ? "Blue " + juce::String (i) : "Red " + juce::String (i), 3600 * (i + 1)));
        window.setContentNonOwned (&content, false);
        content.setSize (1000, 800);
        content.initialise (services);
    }

    ~LibraryViewContentFixture() override
    {
        window.clearContentComponent();
    }

    void showLibraryView() { viewState().mainWindowContent = MainWindowContentValue::libraryView; }
    velmora::Lirado::Model::ViewState& viewState() { return services.model.getFile().viewState; }
    GroupedItemList& list() { return *content.getList(); }
    auto& field() { return *content.getSearchField(); }

    /** Waits until the running search has delivered `count` songs and the list shows them. */
    bool waitForSongs (int count)
    {
        return lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() == count && ! list().isRebuildPending() && list().getNumCards() > 0; });
    }

    void typeAndPress (const juce::String& text, const juce::KeyPress& key)
    {
        field().getEditor().setText (text, true);
        field().getEditor().keyPressed (key);
    }

    FakeServices services;
    juce::DocumentWindow window { "Library", juce::Colours::black, 0 };
    MainWindowContent content;
};
} // namespace

TEST_F (LibraryViewContentFixture, ShowingTheViewListsEverySongByRecency)
{
    EXPECT_TRUE (services.searches.empty());
    showLibraryView();
    ASSERT_TRUE (waitForSongs (6));
    EXPECT_EQ (services.searches, (std::vector<juce::String> { "" }));
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::byRecency);
    EXPECT_EQ (list().getGroups().size(), 2u); // Recent and Last week

    // Layout: search field 300 wide centred 20 below the top, the bottom bar 64 high.
    EXPECT_EQ (field().getBounds(), juce::Rectangle<int> (350, 20, 300, 28));
    EXPECT_EQ (content.getBottomBar()->getBounds(), juce::Rectangle<int> (0, 736, 1000, 64));
    EXPECT_EQ (content.getViewport()->getBounds(), juce::Rectangle<int> (0, 68, 1000, 668));
    EXPECT_EQ (list().getWidth(), content.getViewport()->getMaximumVisibleWidth() - content.getViewport()->getScrollBarThickness());
    EXPECT_EQ (content.getBottomBar()->getPlayButton().getBounds(), juce::Rectangle<int> (468, 0, 64, 64));
}

/** The search field inside the content. */
using SearchField = LibraryViewContentFixture;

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
    field().getEditor().insertTextAtCaret (" x");
    lirado::test::pumpMessagesFor (150);
    EXPECT_EQ (services.searches.size(), 1u);

    struct Case
    {
        const char* name;
        std::function<void()> trigger;
        juce::String expectedText;
        int expectedSongs;
        int expectedMode;
    };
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
        const auto before = services.searches.size();
        testCase.trigger();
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
    services.library.clear();
    for (int i = 0; i < 2000; ++i)
        services.library.push_back (makeSong (i + 1, "Song " + juce::String (i), 60 * (i + 1)));

    field().getEditor().setText ("Song 1", true); // the text survives leaving the view
    showLibraryView();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() > 0; }));

    viewState().mainWindowContent = MainWindowContentValue::mainView;
    EXPECT_FALSE (content.isSearchRunning());
    EXPECT_EQ (list().getNumItems(), 0);
    lirado::test::pumpMessagesFor (200); // items posted before the stop arrive and are dropped
    EXPECT_EQ (list().getNumItems(), 0);
    EXPECT_EQ (list().getNumCards(), 0);
    EXPECT_EQ (list().getHeight(), 0);

    showLibraryView();
    ASSERT_EQ (services.searches.size(), 2u);
    EXPECT_EQ (services.searches[1], "Song 1");
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return list().getNumItems() == 1111 && ! list().isRebuildPending(); }, 20000));
}

TEST_F (LibraryViewContentFixture, PlayButtonFollowsThePlayCommand)
{
    auto& button = content.getBottomBar()->getPlayButton();

    struct Case
    {
        bool active, ticked;
    };
    for (const auto& [active, ticked] : { Case { false, false }, Case { true, false }, Case { true, true }, Case { false, false } })
    {
        services.playActive = active;
        services.playTicked = ticked;
        services.commandManager.commandStatusChanged();
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return button.isEnabled() == active && button.getToggleState() == ticked; }, 2000))
            << "active " << active << " ticked " << ticked;
    }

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
    const juce::int64 ages[] = { 600, 1200, 3600, 7200, 86400, 2 * 86400, 3 * 86400, 10 * 86400, 12 * 86400, 40 * 86400, 90 * 86400, -1 };
    for (int i = 0; i < 12; ++i)
    {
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
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&]
    {
        for (int i = 0; i < list().getNumCards(); ++i)
            if (! list().getCard (i).getShownImage().isValid())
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
    EXPECT_EQ (list().getCard (0).getBounds(), juce::Rectangle<int> (-3, 40, 186, 240));
    EXPECT_EQ (list().getCard (1).getBounds(), juce::Rectangle<int> (167, 40, 186, 240));

    // The first card's cover (orange) is where the card layout puts it on the snapshot.
    const auto snapshot = content.createComponentSnapshot (content.getLocalBounds());
    const auto coverCentre = list().getCard (0).getBounds().getTopLeft() + juce::Point<int> (93, 86) + juce::Point<int> (0, viewportTop);
    EXPECT_EQ (snapshot.getPixelAt (coverCentre.x - 60, coverCentre.y).getRed(), juce::Colours::orange.getRed());
}
