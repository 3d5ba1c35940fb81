// The top bar and its export menu: layout of the bar, the menu's height as entries expand and
// collapse, commands of plain and sub-entries, the song-library menu, and Escape folding it.
#include <algorithm>
#include "FrameTestSupport.h"
#include "TestSong.h"
#include "MessagePump.h"

#include "features/libraryview/SeparatorLine.h"
#include "CallLog.h"
#include "app/Views/EllipsisMenu.h"
#include "app/Views/MainMenu.h"
#include "app/Views/TopBar.h"
#include "features/CommandIds.h"
#include "model/Model.h"

using velmora::Lirado::EllipsisMenu;
using ViewState = velmora::Lirado::Model::ViewState;

namespace lirado::test
{
namespace
{
class ExportMenuTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        writeSettingsFile();
        startApplication();
        ASSERT_TRUE (waitForMainView());
        ASSERT_TRUE (pumpMessagesUntil ([this] { return exportButton().isEnabled(); }));
    }

    ViewState& viewState() { return app->getModel().getFile().viewState; }
    velmora::Lirado::EllipsisMenuButton& exportButton() { return *app->getTopBar().getExportButton(); }

    /** Clicks the export button and waits until the menu has unfolded. */
    EllipsisMenu* openMenu()
    {
        click (exportButton());
        EllipsisMenu* menu = nullptr;
        pumpMessagesUntil ([&] {
            menu = findOverlay<EllipsisMenu>();
            return menu != nullptr && ! menu->isCurrentlyBlockedByAnotherModalComponent() && menu->getHeight() == menu->getPreferredHeight()
                   && juce::Desktop::getInstance().getAnimator().isAnimating (menu) == false;
        });
        return menu;
    }

    /** Entries and separators of the menu, by display text. */
    static EllipsisMenu::Entry& entry (EllipsisMenu& menu, const juce::String& text)
    {
        auto* found = menu.findEntry (text);
        EXPECT_NE (found, nullptr) << text;
        return *found;
    }

    /** Indices of the items whose separators are visible. */
    static juce::Array<int> visibleSeparators (EllipsisMenu& menu)
    {
        juce::Array<int> indices;
        const auto& items = menu.getItems();
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (dynamic_cast<velmora::Lirado::SeparatorLine*> (items[i].get()) != nullptr && items[i]->isVisible())
                indices.add ((int) i);
        }
        return indices;
    }

    bool waitForClosedMenu()
    {
        return pumpMessagesUntil ([this] { return findOverlay<EllipsisMenu>() == nullptr; });
    }
};

TEST_F (ExportMenuTest, HeightFollowsTheFormulaAsEntriesExpandAndCollapse)
{
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);

    // 42 + 5 entries x 36 + 4 separators x 3.
    constexpr int collapsed = 42 + 5 * 36 + 4 * 3;
    EXPECT_EQ (menu->getHeight(), collapsed);
    EXPECT_EQ (menu->getWidth(), 223);
    const auto bar = app->getTopBar().getScreenBounds();
    EXPECT_EQ (menu->getScreenBounds().getTopLeft(), juce::Point<int> (bar.getRight() - 223, bar.getBottom()));
    EXPECT_EQ (menu->getHeader().label.getText(), "Export");
    // Items: Project, |, Audio loop, |, MIDI notes, |, MIDI chords, |, Lead sheet.
    EXPECT_EQ (visibleSeparators (*menu), (juce::Array<int> { 1, 3, 5, 7 }));

    const struct
    {
        const char* clicked;
        int expectedHeight;
        juce::Array<int> separators;
    } steps[] = {
        { "MIDI notes", collapsed + 3 * 39, { 1, 3, 7 } },
        { "MIDI chords", collapsed + 2 * 39, { 1, 3, 5 } },
        { "Lead sheet", collapsed + 2 * 39, { 1, 3, 5, 7 } },
        { "Lead sheet", collapsed, { 1, 3, 5, 7 } },
    };

    for (const auto& step : steps)
    {
        click (entry (*menu, step.clicked).getMainButton());
        EXPECT_EQ (menu->getHeight(), step.expectedHeight) << step.clicked;
        EXPECT_EQ (menu->getPreferredHeight(), step.expectedHeight) << step.clicked;
        EXPECT_EQ (visibleSeparators (*menu), step.separators) << step.clicked;
        // Expanding never closes the menu.
        EXPECT_EQ (findOverlay<EllipsisMenu>(), menu);
    }

    // One entry at most is expanded, and its sub-entries show below its row.
    click (entry (*menu, "MIDI notes").getMainButton());
    auto& notes = entry (*menu, "MIDI notes");
    EXPECT_TRUE (notes.isExpanded());
    EXPECT_FALSE (entry (*menu, "MIDI chords").isExpanded());
    EXPECT_TRUE (notes.getExpandIcon().getToggleState());
    ASSERT_EQ (notes.getNumSubEntries(), 3);
    EXPECT_EQ (notes.getHeight(), 36 + 3 * 39);
    EXPECT_EQ (notes.getSubButton (0).getBounds(), juce::Rectangle<int> (40, 36, 223 - 60, 39));
    EXPECT_EQ (notes.getMainButton().getBounds(), juce::Rectangle<int> (30, 0, 223 - 50, 36));
}

TEST_F (ExportMenuTest, PlainAndSubEntriesRunTheirCommandAndCloseTheMenu)
{
    const struct
    {
        const char* parent;
        int subIndex;
        int command;
    } cases[] = {
        { "Project", -1, velmora::Lirado::CommandUtils::exportProject },
        { "Audio loop", -1, velmora::Lirado::CommandUtils::exportLoop },
        { "MIDI notes", 2, velmora::Lirado::CommandUtils::exportLoopNotesToMidiAndOpen },
        { "MIDI chords", 1, velmora::Lirado::CommandUtils::exportLoopChordsToMidi },
        { "Lead sheet", 0, velmora::Lirado::CommandUtils::exportSongLeadSheet },
    };

    // The project, audio-loop and note exports need a ready song.
    openTestSong (app->getModel());
    pumpMessagesFor (20);

    for (const auto& c : cases)
    {
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr) << c.parent;
        EXPECT_TRUE (viewState().isExportMenuShowing.get());
        EXPECT_TRUE (exportButton().getToggleState());
        lirado::test::CallLog::clearLog();

        auto& e = entry (*menu, c.parent);

        if (c.subIndex >= 0)
        {
            click (e.getMainButton());
            click (e.getSubButton (c.subIndex));
        }
        else
        {
            click (e.getMainButton());
        }

        EXPECT_TRUE (pumpMessagesUntil ([&] { return logLinesStartingWith ("perform").contains ("perform " + juce::String (c.command)); }))
            << c.parent;
        EXPECT_TRUE (waitForClosedMenu()) << c.parent;
        EXPECT_FALSE (viewState().isExportMenuShowing.get());
        EXPECT_FALSE (exportButton().getToggleState());
    }
}

TEST_F (ExportMenuTest, SongLibraryHasOneEntryAndThePreferencesNone)
{
    viewState().mainWindowContent = ViewState::MainWindowContent::libraryView;
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getHeader().label.getText(), "Selected project");
    ASSERT_EQ (menu->getItems().size(), 1u);
    EXPECT_EQ (entry (*menu, "Remove").getMainButton().getCommandID(), velmora::Lirado::CommandUtils::deleteSelectedLibraryItem);
    EXPECT_EQ (menu->getHeight(), 42 + 36);
    menu->hide (false);
    ASSERT_TRUE (waitForClosedMenu());

    viewState().mainWindowContent = ViewState::MainWindowContent::preferencesView;
    EXPECT_FALSE (exportButton().isEnabled());
    click (exportButton());
    pumpMessagesFor (30);
    EXPECT_EQ (findOverlay<EllipsisMenu>(), nullptr);
}

TEST_F (ExportMenuTest, EscapeFoldsTheMenuKeyboard)
{
    ASSERT_TRUE (focusMainWindow());
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The menu's container takes the keyboard focus when shown; the window must still have it.
    ASSERT_TRUE (focusMainWindow());
    // The focus moves through the X server, which a loaded machine can keep waiting for seconds.
    ASSERT_TRUE (lirado::test::waitForKeyboardFocus (*menu->getParentComponent(), false));

    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_FALSE (exportButton().getToggleState());

    // It folds back up into the top bar before it goes. How far the fold has got when we look depends on
    // the machine's load, so wait until it is either lower or gone; while it is still there it must only
    // ever get lower.
    const auto heightWhenEscaped = menu->getHeight();
    auto lowestSeen = heightWhenEscaped;
    pumpMessagesUntil ([this, &lowestSeen, heightWhenEscaped]
    {
        auto* stillThere = findOverlay<EllipsisMenu>();
        if (stillThere == nullptr)
            return true;
        EXPECT_LE (stillThere->getHeight(), lowestSeen);
        lowestSeen = std::min (lowestSeen, stillThere->getHeight());
        return lowestSeen < heightWhenEscaped;
    });

    EXPECT_TRUE (waitForClosedMenu());
}

TEST_F (ExportMenuTest, ClickBesideTheMenuFoldsIt)
{
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    click (*app->getMainWindow().getContentComponent(), { 100, 400 });
    EXPECT_FALSE (viewState().isExportMenuShowing.get());
    EXPECT_TRUE (waitForClosedMenu());
    EXPECT_FALSE (exportButton().getToggleState());
}

//==============================================================================
class TopBarTest : public FrameFixture
{
};

TEST_F (TopBarTest, LayoutWithAndWithoutSubtitle)
{
    writeSettingsFile();
    startApplication();
    auto& bar = app->getTopBar();
    auto& metadata = app->getModel().getFile().metadata;

    // Buttons of 27 x 27, centred in the 32-pixel bar, 7 pixels in from the ends.
    EXPECT_EQ (bar.getMainMenuButton()->getBounds(), juce::Rectangle<int> (7, 2, 27, 27).withY ((32 - 27) / 2));
    EXPECT_EQ (bar.getExportButton()->getRight(), bar.getWidth() - 7);
    EXPECT_EQ (bar.getFullscreenButton()->getRight() + 7 + 10 + 7, bar.getExportButton()->getX());
    EXPECT_EQ (bar.getHelpButton()->getRight() + 7 + 10 + 7, bar.getFullscreenButton()->getX());

    // The logo's right edge meets its box, which ends 15 pixels (plus the help button's margin)
    // before the help button.
    EXPECT_EQ (bar.getAboutButton()->getRight() + 15 + 7, bar.getHelpButton()->getX());
    EXPECT_EQ (bar.getAboutButton()->getWidth(), 136);
    EXPECT_EQ (bar.getAboutButton()->getHeight(), 18);

    metadata.trackName = "Morning Tide";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar.getTitleLabel()->getText() == "Morning Tide"; }));
    EXPECT_EQ (bar.getSubtitleLabel()->getHeight(), 0);
    EXPECT_EQ (bar.getTitleLabel()->getHeight(), 32 - 6);

    metadata.artist = "Anna Vale";
    metadata.album = "Harbour Lights";
    EXPECT_EQ (bar.getSubtitleLabel()->getText(), "Anna Vale - Harbour Lights");
    EXPECT_EQ (bar.getTitleLabel()->getHeight(), 13);
    EXPECT_EQ (bar.getSubtitleLabel()->getHeight(), 13);
}
} // namespace
} // namespace lirado::test
