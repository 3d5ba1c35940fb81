#pragma once

#include "appearance/IconButton.h"
#include "controllers/BookmarkController.h"
#include "controllers/ControllerHost.h"
#include "kit/AlternatingList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::MainView
{
/** One row of the bookmarks list: a star and the bookmark's name, larger while selected; a single
    click on the selected row edits the name in place. [message thread] */
class BookmarksListItem : public velmora::AlternatingList::ListItem
{
public:
    /** A row showing and editing `value`, on an even or odd row. [allocates] */
    BookmarksListItem (const juce::Value& value, bool isEvenRow);

    void setSelected (bool shouldBeSelected) override;
    void setEditable (bool shouldBeEditable) override;

    /** The parts, for tests. */
    juce::Label& getLabel() noexcept { return label; }
    juce::Button& getStar() noexcept { return star; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void updateLabel();
    void updateColours();

    juce::Label label;
    Appearance::IconButton star;
};

/** The bookmarks tab of the sidebar's info page: the song's bookmarks in model order. A click
    recalls a bookmark through the bookmark controller, the row of the current bookmark is
    highlighted and a second click on it renames it (one undo step; an empty or unchanged name
    changes nothing). Without a bookmark controller the list only shows the names.
    [message thread] */
class BookmarksList : public juce::Component,
                      private Model::Bookmarks::Listener,
                      private BookmarkController::Listener,
                      private velmora::AlternatingList::ItemSource
{
public:
    /** A list of `application`'s bookmarks, which must outlive it. [allocates] */
    explicit BookmarksList (ControllerHost& application);
    ~BookmarksList() override;

    /** The list, for layouts and tests. */
    velmora::AlternatingList& getList() noexcept { return list; }

    void resized() override;

private:
    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool isItemEditable (int) override { return true; }
    bool allowsMultipleSelection() override { return false; }
    void selectionChanged (juce::Range<int> rows) override;
    std::unique_ptr<velmora::AlternatingList::ListItem> createListItem (const juce::Value& value, bool isEven) override;

    void bookmarkAdded (Model::Bookmark&) override { itemsChanged(); }
    void bookmarkRemoved (const Model::Bookmark*) override { itemsChanged(); }
    void bookmarkListChanged() override { itemsChanged(); }
    void selectedBookmarkChanged (Model::Bookmark*) override { itemStatesChanged(); }

    Model::Bookmarks& bookmarks();

    ControllerHost& application;
    BookmarkController* controller = nullptr;
    velmora::AlternatingList list;

    JUCE_DECLARE_NON_COPYABLE (BookmarksList)
};
} // namespace velmora::Lirado::Features::MainView
