#pragma once

#include "model/Bookmark.h"
#include "model/TimestampedModelObjectList.h"

#include <memory>

namespace velmora::Lirado::Model
{
/** The bookmarks of the song: the "BOOKMARK" children of the "BOOKMARKS" node, ordered by time
    and, for equal times, by length. Saved with the project.

    The list's own addBookmark and remove tell the listeners through bookmarkAdded and
    bookmarkRemoved; bookmarks that come or go by undo, redo or loading are announced through
    bookmarkListChanged instead. Nobody keeps a Bookmark pointer across a change of the list.
    [message thread only] */
class Bookmarks final : public velmora::TimestampedModelObjectList<Bookmark>
{
public:
    /** Told about changes of the bookmarks. */
    class Listener
    {
    public:
        /** `property` of `bookmark` changed (after the list has moved the bookmark to its place
            when its time changed). [message thread] */
        virtual void bookmarkPropertyChanged (Bookmark& bookmark, velmora::ModelPropertySpec& property)
        {
            juce::ignoreUnused (bookmark, property);
        }

        /** addBookmark inserted `bookmark` (the list's own object). [message thread] */
        virtual void bookmarkAdded (Bookmark& bookmark) { juce::ignoreUnused (bookmark); }

        /** remove took `bookmark` out of the list. The list no longer holds it; the object stays
            readable during this call only and is deleted right after it. [message thread] */
        virtual void bookmarkRemoved (const Bookmark* bookmark) { juce::ignoreUnused (bookmark); }

        /** Bookmarks were added, removed or reordered by undo, redo, loading or a direct edit of
            the tree; the list already mirrors the tree. Called once per change. [message thread] */
        virtual void bookmarkListChanged() {}

    protected:
        ~Listener() = default;
    };

    /** Wraps the "BOOKMARKS" node and every "BOOKMARK" child in it, in child order. Writes
        nothing but missing timestamps of the bookmarks, outside the undo history.
        [message thread; allocates] */
    Bookmarks (juce::ValueTree bookmarksNode, juce::UndoManager* undoManager);

    /** Deletes every bookmark object, last first. */
    ~Bookmarks() override;

    /** Inserts a new bookmark at `time` with `length` and `label`, as one step of the undo history:
        after every bookmark that starts earlier, and after every bookmark that starts at the same
        time with a length not greater than `length`. Tells the listeners through bookmarkAdded.
        Returns the list's object for it (valid until the list next changes), or null when none was
        made. [message thread; allocates] */
    Bookmark* addBookmark (const juce::RelativeTime& time, const juce::RelativeTime& length, const juce::String& label);

    /** Removes `bookmark` from the list through the undo history, then tells the listeners through
        bookmarkRemoved; the object is deleted after that. A bookmark the list does not hold is
        ignored. [message thread] */
    void remove (Bookmark* bookmark) override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

protected:
    Bookmark* createObject (const juce::ValueTree& child) override;
    void deleteObject (Bookmark* bookmark) override;
    void childPropertyChanged (Bookmark* bookmark, const juce::Identifier& property) override;
    void objectListChanged() override;

private:
    juce::Array<Listener*> listeners;

    // The bookmark that remove is taking out: its deletion waits until the listeners have heard.
    const Bookmark* bookmarkBeingRemoved = nullptr;
    std::unique_ptr<Bookmark> removedBookmark;
};
} // namespace velmora::Lirado::Model
