/*
 * Keeps bookmarks sorted by start and then by length, and tells listeners about each kind of
 * change. Adding fills in a temporary bookmark, puts its node into the tree and reports the object
 * the list holds for it. Removing sets aside the object that would otherwise be deleted, so that
 * it outlives the listener calls. Changes the list did not start itself arrive through
 * objectListChanged.
 */
#include "model/Bookmarks.h"

#include "model/ListenerCalls.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
Bookmarks::Bookmarks (juce::ValueTree bookmarksNode, juce::UndoManager* undo)
    : TimestampedModelObjectList<Bookmark> (std::move (bookmarksNode), StateIDs::BOOKMARK, undo)
{
    initialiseObjects();
}

Bookmarks::~Bookmarks()
{
    deleteAllObjects();
}

Bookmark* Bookmarks::addBookmark (const juce::RelativeTime& time, const juce::RelativeTime& length, const juce::String& label)
{
    // Has no undo manager: only moving the finished node into the list can enter the history, so
    // the separate writes to length, label and time leave no steps.
    Bookmark prepared (juce::ValueTree (StateIDs::BOOKMARK), nullptr);
    prepared.length = length;
    prepared.label = label;

    auto& listNode = getTree();
    // Stays -1 when no bookmark sorts later, which makes addChild append.
    int insertionIndex = -1;

    for (auto* bookmark : *this)
    {
        const auto start = bookmark->timestamp.get();

        // With bookmarks at 10 s of lengths 2 s and 5 s, a new one at 10 s of 3 s passes the first
        // (2 > 3 fails) and stops at the second (5 > 3). An exact tie is passed over, so the
        // newcomer goes last among equals.
        if (start > time || (start == time && bookmark->length.get() > length))
        {
            // The index is looked up in the tree, not counted in the list, because addChild
            // expects a position among the node's children.
            insertionIndex = listNode.indexOf (nodeOf (*bookmark));
            break;
        }
    }

    prepared.timestamp = time;

    Bookmark* added = nullptr;

    {
        const ScopedOwnOperation own (*this);
        auto node = nodeOf (prepared);
        auto* undo = getUndoManagerForWrite();

        if (auto parent = node.getParent(); parent.isValid())
            parent.removeChild (node, undo);

        listNode.addChild (node, insertionIndex, undo);
        // `prepared` dies on return, so listeners and the caller get the list's own object
        // instead.
        added = findObjectFor (node);
    }

    if (added != nullptr)
        velmora::callListenersLastFirst (listeners, [added] (Listener& listener) { listener.bookmarkAdded (*added); });

    return added;
}

void Bookmarks::remove (Bookmark* bookmark)
{
    if (bookmark == nullptr || indexOf (bookmark) < 0)
        return;

    std::unique_ptr<Bookmark> removed;

    {
        const juce::ScopedValueSetter<const Bookmark*> holdBack (bookmarkBeingRemoved, bookmark);
        TimestampedModelObjectList<Bookmark>::remove (bookmark);
        // Empties the member before the listeners run, so a remove called from a listener finds it
        // free.
        removed = std::move (removedBookmark);
    }

    if (removed == nullptr)
        return;

    // Listeners hear of the removal once the list no longer holds the bookmark, while the object
    // still exists, so the pointer they get never points at freed memory.
    velmora::callListenersLastFirst (listeners, [&removed] (Listener& listener) { listener.bookmarkRemoved (removed.get()); });
}

void Bookmarks::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Bookmarks::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

Bookmark* Bookmarks::createObject (const juce::ValueTree& child)
{
    return new Bookmark (child, getUndoManager());
}

void Bookmarks::deleteObject (Bookmark* bookmark)
{
    // Only the bookmark that remove is taking out is kept for the listeners; others are deleted at
    // once.
    if (bookmark != nullptr && bookmark == bookmarkBeingRemoved)
        removedBookmark.reset (bookmark);
    else
        delete bookmark;
}

void Bookmarks::childPropertyChanged (Bookmark* bookmark, const juce::Identifier& property)
{
    TimestampedModelObjectList<Bookmark>::childPropertyChanged (bookmark, property);

    // The reordering above only moves nodes, so the object is still the list's.
    velmora::ModelPropertySpec changedProperty (nodeOf (*bookmark), property);
    velmora::callListenersLastFirst (listeners, [bookmark, &changedProperty] (Listener& listener) { listener.bookmarkPropertyChanged (*bookmark, changedProperty); });
}

void Bookmarks::objectListChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.bookmarkListChanged(); });
}
} // namespace velmora::Lirado::Model
