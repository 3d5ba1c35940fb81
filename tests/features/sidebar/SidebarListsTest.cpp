/*
 * Checks the bookmarks list and the sections list of the sidebar, mainly through the loop held in
 * the view state's zoom bounds. Selection runs both ways: a click on a row writes the loop, and
 * the selected rows are those whose times match the loop. The tests therefore set the loop to test
 * selection, and click to test the loop. Renaming is checked in the model, in the undo history
 * and, after pumping the message loop, in the row labels. Both fixtures build on the shared
 * sidebar fixture, and the sections one adds three more sections before it creates its view.
 */
#include "SidebarTestSupport.h"

#include "features/mainview/BookmarksList.h"
#include "features/mainview/SectionsList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace sidebar_test;
using velmora::Lirado::Model::Section;

//==============================================================================
struct BookmarksList : SidebarFixture
{
    BookmarksList() { showOnDesktop (view, { 0, 0, 238, 300 }); }

    velmora::AlternatingList& list() { return view.getList(); }
    // The row is looked up on each call because adding or removing bookmarks rebuilds the rows, so
    // a kept reference could go stale. The cast to a reference throws if the row is missing or of
    // another type, which fails the test.
    MV::BookmarksListItem& row (int index) { return dynamic_cast<MV::BookmarksListItem&> (*list().getList().getRow (index)); }

    MV::BookmarksList view { host };
};

TEST_F (BookmarksList, TheSelectedRowIsTheBookmarkWhoseStartAndLengthAreTheLoop)
{
    // Both start and length must match: 8 to 24 shares only Riff's start and 8.5 to 16.5 only its
    // length of 8 seconds, so neither selects a row. The last case repeats Hook to show that
    // selection returns after a loop without a match.
    const struct
    {
        TimeSpan loop;
        std::vector<int> selected;
    } cases[] = {
        { seconds (8.0, 16.0), { 0 } },   // Riff
        { seconds (40.0, 44.0), { 1 } },  // Hook
        { seconds (8.0, 24.0), {} },      // starts with Riff, longer
        { seconds (8.5, 16.5), {} },      // as long as Riff, later
        { seconds (40.0, 44.0), { 1 } },
    };

    ASSERT_EQ (list().getList().getNumRows(), 2);
    EXPECT_EQ (row (0).getLabel().getText(), "Riff");
    EXPECT_EQ (row (1).getLabel().getText(), "Hook");

    for (const auto& c : cases)
    {
        file().viewState.zoomBounds = c.loop;
        EXPECT_EQ (selectedRows (list()), c.selected) << c.loop.getStart().inSeconds() << " .. " << c.loop.getEnd().inSeconds();
    }
}

TEST_F (BookmarksList, AClickRecallsTheBookmarkAndASecondClickOnTheSelectedRowEditsItsName)
{
    // The first click only recalls the bookmark: the loop becomes 40 to 44, which selects the row
    // and enlarges its font from 18 to 22. Editing starts only when the clicked row is already
    // selected.
    click (view, rowCentre (view, list(), 1));

    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (40.0, 44.0));
    EXPECT_EQ (selectedRows (list()), std::vector<int> { 1 });
    EXPECT_FALSE (row (1).getLabel().isBeingEdited());
    EXPECT_EQ (row (1).getLabel().getFont().getHeight(), 22.0f);
    EXPECT_EQ (row (0).getLabel().getFont().getHeight(), 18.0f);

    click (view, rowCentre (view, list(), 1));
    EXPECT_TRUE (row (1).getLabel().isBeingEdited());
    EXPECT_EQ (selectedRows (list()), std::vector<int> { 1 });

    // Typing and Return rename the bookmark.
    row (1).getLabel().getCurrentTextEditor()->setText ("Solo", false);
    // The argument false keeps the typed text; true would discard it and leave the old name.
    row (1).getLabel().hideEditor (false);
    EXPECT_EQ (file().bookmarks[1]->label.get(), "Solo");
}

TEST_F (BookmarksList, ShiftClickSelectsTheClickedRowOnly)
{
    file().viewState.zoomBounds = seconds (8.0, 16.0);
    ASSERT_EQ (selectedRows (list()), std::vector<int> { 0 });

    // With Riff selected, a range selection would loop from 8 to 44. Here the loop must be just
    // Hook's 40 to 44, unlike in the sections list, where shift extends the selection.
    click (view, rowCentre (view, list(), 1), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));

    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (40.0, 44.0));
    EXPECT_EQ (selectedRows (list()), std::vector<int> { 1 });
}

TEST_F (BookmarksList, RenamingIsOneUndoStepAndEmptyOrUnchangedNamesChangeNothing)
{
    // A copied juce::Value still refers to the same source, so assigning to it changes the label's
    // text without opening an editor.
    auto value = row (0).getLabel().getTextValue();

    for (const auto* ignored : { "", "Riff" })
    {
        value = juce::String (ignored);
        EXPECT_EQ (file().bookmarks[0]->label.get(), "Riff") << ignored;
        EXPECT_FALSE (context.undoManager.canUndo()) << ignored;
    }

    value = juce::String ("Intro riff");
    EXPECT_EQ (file().bookmarks[0]->label.get(), "Intro riff");

    ASSERT_TRUE (context.undoManager.undo());
    // An empty history after a single undo proves that the rename took exactly one step.
    EXPECT_FALSE (context.undoManager.canUndo());
    EXPECT_EQ (file().bookmarks[0]->label.get(), "Riff");
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (row (0).getLabel().getText(), "Riff");

    ASSERT_TRUE (context.undoManager.redo());
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (row (0).getLabel().getText(), "Intro riff");
}

TEST_F (BookmarksList, AddingOrRemovingABookmarkRebuildsTheRows)
{
    // At 20 seconds the new bookmark falls between Riff at 8 and Hook at 40, so it must appear as
    // row 1 and push Hook to row 2.
    auto* added = file().bookmarks.addBookmark (juce::RelativeTime (20.0), juce::RelativeTime (2.0), "Fill");
    ASSERT_EQ (list().getList().getNumRows(), 3);
    EXPECT_EQ (row (1).getLabel().getText(), "Fill");

    file().viewState.zoomBounds = seconds (20.0, 22.0);
    EXPECT_EQ (selectedRows (list()), std::vector<int> { 1 });

    file().bookmarks.remove (added);
    ASSERT_EQ (list().getList().getNumRows(), 2);
    EXPECT_EQ (row (1).getLabel().getText(), "Hook");
    // The loop was last set to 20 to 22, which matches neither remaining bookmark. Hook, now back
    // in row 1, must not inherit the selection from the removed row.
    EXPECT_TRUE (selectedRows (list()).empty());
}

//==============================================================================
/** Six sections: Intro 0 s, A 8 s, Verse 16 s, B 24 s, C 32 s, Chorus 40 s (to the song's end at
    60 s). */
struct SectionsList : SidebarFixture
{
    SectionsList()
    {
        auto& sections = file().analysis.sections;
        sections.addSection (juce::RelativeTime (8.0), 3, "A");
        sections.addSection (juce::RelativeTime (24.0), 4, "B");
        sections.addSection (juce::RelativeTime (32.0), 5, "C");
        // The grids are brought up to date before the view is created, so that it starts with all
        // six sections.
        file().updateGrids();
        // Adding sections is itself an edit. The flag is reset and the history cleared last, so
        // that tests can take a later undo step as their own.
        sections.wasModified = false;
        context.undoManager.clearUndoHistory();

        view = std::make_unique<MV::SectionsList> (host);
        showOnDesktop (*view, { 0, 0, 238, 400 });
    }

    velmora::AlternatingList& list() { return view->getList(); }
    juce::Label& label (int index)
    {
        return dynamic_cast<velmora::detail::DefaultListItem&> (*list().getList().getRow (index)).getLabel();
    }

    // Reads the names from the model, not from the rows, so they can be checked independently of
    // the display.
    std::vector<juce::String> sectionLabels()
    {
        std::vector<juce::String> result;
        for (auto* section : file().analysis.sections)
            result.push_back (section->label.get());
        return result;
    }

    std::unique_ptr<MV::SectionsList> view;
};

TEST_F (SectionsList, TheRowsOfTheSectionsThatMakeUpTheLoopAreSelected)
{
    // A loop selects rows only if it runs exactly from one section's start to another's end. 16 to
    // 40 covers Verse, B and C, but 16 to 38 selects nothing, although Verse and B lie wholly
    // inside it.
    const struct
    {
        TimeSpan loop;
        std::vector<int> selected;
    } cases[] = {
        { seconds (16.0, 40.0), { 2, 3, 4 } }, // start of Verse to end of C
        { seconds (16.0, 38.0), {} },          // ends inside C
        { seconds (8.0, 16.0), { 1 } },
        { seconds (40.0, 60.0), { 5 } },
        { seconds (0.0, 60.0), { 0, 1, 2, 3, 4, 5 } },
    };

    ASSERT_EQ (list().getList().getNumRows(), 6);

    for (const auto& c : cases)
    {
        file().viewState.zoomBounds = c.loop;
        EXPECT_EQ (selectedRows (list()), c.selected) << c.loop.getStart().inSeconds() << " .. " << c.loop.getEnd().inSeconds();
    }
}

TEST_F (SectionsList, AClickLoopsASectionAndAShiftClickTheRunUpToTheClickedRow)
{
    click (*view, rowCentre (*view, list(), 2));
    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (16.0, 24.0));
    EXPECT_EQ (selectedRows (list()), std::vector<int> { 2 });

    // Shift keeps the selected Verse as the start and takes the end of C, giving 16 to 40. The
    // next click goes the other way: Intro's start at 0 is joined to the end of the last selected
    // row, still 40.
    click (*view, rowCentre (*view, list(), 4), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (16.0, 40.0));
    EXPECT_EQ (selectedRows (list()), (std::vector<int> { 2, 3, 4 }));

    // Backwards: from the clicked row up to the last selected one.
    click (*view, rowCentre (*view, list(), 0), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (0.0, 40.0));
}

TEST_F (SectionsList, RenamingMarksTheSectionModifiedBeforeTheLabelInOneUndoStep)
{
    // Records the order in which the two properties change, which the final values alone could not
    // show. Other properties are ignored.
    struct Recorder : velmora::Lirado::Model::Sections::Listener
    {
        void sectionPropertyChanged (Section& section, velmora::ModelPropertySpec& property) override
        {
            if (property == section.wasModified)
                changes.push_back ("wasModified");
            else if (property == section.label)
                changes.push_back ("label");
        }
        std::vector<std::string> changes;
    } recorder;

    auto value = label (2).getTextValue();
    auto& sections = file().analysis.sections;
    sections.addListener (&recorder);

    // An empty name and the current name must cause neither a notification nor an undo step.
    for (const auto* ignored : { "", "Verse" })
        value = juce::String (ignored);

    EXPECT_TRUE (recorder.changes.empty());
    EXPECT_FALSE (context.undoManager.canUndo());

    value = juce::String ("Bridge");
    // Removed before the undo below, so the recorder holds only the rename's changes, and before
    // this local object goes out of scope.
    sections.removeListener (&recorder);

    EXPECT_EQ (recorder.changes, (std::vector<std::string> { "wasModified", "label" }));
    EXPECT_TRUE (sections[2]->wasModified.get());
    EXPECT_EQ (sections[2]->label.get(), "Bridge");

    ASSERT_TRUE (context.undoManager.undo());
    // One undo must take back both the flag and the name and leave nothing more to undo.
    EXPECT_FALSE (context.undoManager.canUndo());
    EXPECT_FALSE (sections[2]->wasModified.get());
    EXPECT_EQ (sections[2]->label.get(), "Verse");
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (label (2).getText(), "Verse");
}

TEST_F (SectionsList, CreateNewSectionNamesSectionsFromTwoSeparateLoopsNewAndNewTwo)
{
    // The two loops lie apart, 2 to 6 inside Intro and 50 to 54 inside Chorus, so the second name
    // clashes with the first only by its text and gets the suffix.
    file().viewState.zoomBounds = seconds (2.0, 6.0);
    view->getCreateSectionButton().triggerClick();
    // triggerClick() posts the click instead of running it at once, so the messages must be
    // handled before the loop is moved for the next section.
    lirado::test::pumpMessagesFor (20);

    file().viewState.zoomBounds = seconds (50.0, 54.0);
    view->getCreateSectionButton().triggerClick();
    lirado::test::pumpMessagesFor (20);

    const auto labels = sectionLabels();
    EXPECT_EQ (std::count (labels.begin(), labels.end(), "New"), 1);
    EXPECT_EQ (std::count (labels.begin(), labels.end(), "New (2)"), 1);
    // Compared with the model's size and not a fixed number, so the check does not depend on how
    // many sections each creation adds.
    EXPECT_EQ (list().getList().getNumRows(), file().analysis.sections.size());

    // The rows follow the list; once the section grid is up to date the new section's row is selected.
    const auto selected = selectedRows (list());
    // The loop is still 50 to 54, so exactly one row may match, and it must be the section created
    // last.
    ASSERT_EQ (selected.size(), 1u);
    EXPECT_EQ (label (selected[0]).getText(), "New (2)");
}

TEST_F (SectionsList, ClosingTheSongRebuildsTheRows)
{
    ASSERT_EQ (list().getList().getNumRows(), 6);
    file().clear();
    // No messages are pumped after clear(), so the rows must be rebuilt during the call. The check
    // against zero also rules out a model and a list that both kept their old sections.
    EXPECT_EQ (list().getList().getNumRows(), file().analysis.sections.size());
    EXPECT_EQ (list().getList().getNumRows(), 0);

    // Help region over the button lets clicks through.
    EXPECT_FALSE (interceptsClicks (view->getCreateSectionHelpRegion()));
    EXPECT_EQ (view->getCreateSectionHelpRegion().getBounds(), view->getCreateSectionButton().getBounds());
}
} // namespace
