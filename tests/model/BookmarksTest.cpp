/*
 * Pins the bookmark list to its tree node: sorted by time and then length, with one child node per
 * bookmark in the same order. Tests change the list or the node and compare labels read from the
 * objects with labels read from the node. A logging listener records what a call said and what the
 * list looked like at that moment, so the log shows the order of events as well as their number.
 * Direct edits report the bookmark concerned, while undo, redo and loading are reported just as
 * list changes.
 */
#include "StateTestSupport.h"

#include "model/Bookmarks.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using velmora::Lirado::Model::Bookmark;
using velmora::Lirado::Model::Bookmarks;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::propertiesOf;

juce::RelativeTime s (double seconds)
{
    return juce::RelativeTime (seconds);
}

// Each bookmark as "label@start/length", in list order.
std::vector<std::string> describe (const Bookmarks& bookmarks)
{
    std::vector<std::string> result;

    // A whole number of seconds prints without decimals here, so 5.0 and 2.0 become @5/2.
    for (auto* bookmark : bookmarks)
        result.push_back (bookmark->label.get().toStdString() + "@" + juce::String (bookmark->timestamp.get().inSeconds()).toStdString()
                          + "/" + juce::String (bookmark->length.get().inSeconds()).toStdString());

    return result;
}

// The labels of the "BOOKMARK" children, in node order (the list must mirror them).
std::vector<std::string> nodeLabels (const juce::ValueTree& listNode)
{
    std::vector<std::string> result;

    for (const auto& child : listNode)
        result.push_back (child.getProperty (IDs::label).toString().toStdString());

    return result;
}

// Read from the objects. Compared with nodeLabels, it catches a list whose order has drifted from
// that of its node.
std::vector<std::string> labelsOf (const Bookmarks& bookmarks)
{
    std::vector<std::string> result;

    for (auto* bookmark : bookmarks)
        result.push_back (bookmark->label.get().toStdString());

    return result;
}

// Looks up the bookmark's position during a call about it, so the log entry tells whether the list
// had already been updated by then. The name in front of each entry shows the order in which
// several listeners were told.
class LoggingBookmarksListener : public Bookmarks::Listener
{
public:
    LoggingBookmarksListener (Bookmarks& listToWatch, std::string listenerName, std::vector<std::string>& callLog)
        : bookmarks (listToWatch), name (std::move (listenerName)), log (callLog)
    {
    }

    // For an edit of the time the position is the new one, for example A.timestamp at 1.
    void bookmarkPropertyChanged (Bookmark& bookmark, velmora::ModelPropertySpec& property) override
    {
        add ("property:" + bookmark.label.get().toStdString() + "." + property.getName().toString().toStdString()
             + " at " + std::to_string (bookmarks.indexOf (&bookmark)));
    }

    void bookmarkAdded (Bookmark& bookmark) override
    {
        add ("added:" + bookmark.label.get().toStdString() + " at " + std::to_string (bookmarks.indexOf (&bookmark)));
    }

    // A negative indexOf means the list has let go of the bookmark; the label is read from the
    // object, which must therefore live until the call returns.
    void bookmarkRemoved (const Bookmark* bookmark) override
    {
        // The list no longer holds it, and the object is still readable.
        add ("removed:" + bookmark->label.get().toStdString() + (bookmarks.indexOf (bookmark) < 0 ? " (gone)" : " (still listed)"));
    }

    void bookmarkListChanged() override { add ("listChanged"); }

private:
    void add (const std::string& event) { log.push_back (name + ":" + event); }

    Bookmarks& bookmarks;
    std::string name;
    std::vector<std::string>& log;
};

struct BookmarksTest : ::testing::Test
{
    juce::ValueTree node { IDs::BOOKMARKS };
    juce::UndoManager undo;
};

TEST_F (BookmarksTest, OrderedByTimeThenLengthWithEqualBookmarksInOrderOfAdding)
{
    struct Step
    {
        double time, length;
        const char* label;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> adds;
        std::vector<std::string> expected;
    };

    // In the first case c ties with a at 10 s and goes in front because its length 2 is less than
    // 4. In the fourth, d goes behind a, its equal, but before the longer b and c, although it was
    // added last.
    const Case cases[] {
        { "times then lengths", { { 10, 4, "a" }, { 5, 2, "b" }, { 10, 2, "c" } }, { "b@5/2", "c@10/2", "a@10/4" } },
        { "equal time and length go after", { { 3, 1, "a" }, { 3, 1, "b" }, { 3, 1, "c" } }, { "a@3/1", "b@3/1", "c@3/1" } },
        { "shorter goes before longer at the same time", { { 3, 5, "a" }, { 3, 1, "b" }, { 3, 3, "c" } }, { "b@3/1", "c@3/3", "a@3/5" } },
        { "a longer one after every equal-time shorter one", { { 3, 1, "a" }, { 3, 2, "b" }, { 3, 2, "c" }, { 3, 1, "d" } },
          { "a@3/1", "d@3/1", "b@3/2", "c@3/2" } },
        { "first and last", { { 5, 1, "a" }, { 0, 0, "b" }, { 90, 0, "c" } }, { "b@0/0", "a@5/1", "c@90/0" } },
    };

    for (const auto& c : cases)
    {
        // A new node for each case, so that no bookmarks carry over.
        juce::ValueTree listNode (IDs::BOOKMARKS);
        Bookmarks bookmarks (listNode, &undo);

        for (const auto& step : c.adds)
            ASSERT_NE (bookmarks.addBookmark (s (step.time), s (step.length), step.label), nullptr);

        EXPECT_EQ (describe (bookmarks), c.expected) << c.what;
        EXPECT_EQ (nodeLabels (listNode), labelsOf (bookmarks)) << c.what;
    }
}

TEST_F (BookmarksTest, AddIsOneUndoStepAndUndoRedoRestoreWithoutAddedOrRemovedCalls)
{
    Bookmarks bookmarks (node, &undo);
    std::vector<std::string> log;
    LoggingBookmarksListener listener (bookmarks, "l", log);
    bookmarks.addListener (&listener);

    undo.beginNewTransaction();
    bookmarks.addBookmark (s (4.0), s (2.0), "verse");
    undo.beginNewTransaction();
    bookmarks.addBookmark (s (1.0), s (2.0), "intro");
    // Starting a transaction records nothing by itself; it only closes the one before.
    undo.beginNewTransaction();

    // Both land at 0: verse into the empty list, intro before it because 1.0 is earlier than 4.0.
    EXPECT_EQ (log, (std::vector<std::string> { "l:added:verse at 0", "l:added:intro at 0" }));
    log.clear();

    undo.undo();
    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "verse" }));
    undo.undo();
    EXPECT_TRUE (bookmarks.isEmpty());
    EXPECT_FALSE (undo.canUndo()) << "each add was exactly one step";

    undo.redo();
    undo.redo();
    EXPECT_EQ (describe (bookmarks), (std::vector<std::string> { "intro@1/2", "verse@4/2" }));
    EXPECT_EQ (nodeLabels (node), labelsOf (bookmarks));
    // Two undos and two redos make four calls.
    EXPECT_EQ (log, (std::vector<std::string> (4, "l:listChanged"))) << "undo and redo are announced only as list changes";

    bookmarks.removeListener (&listener);
}

TEST_F (BookmarksTest, RemovalIsReportedAfterTheListNoLongerHoldsTheBookmark)
{
    Bookmarks bookmarks (node, &undo);
    bookmarks.addBookmark (s (1.0), s (1.0), "a");
    bookmarks.addBookmark (s (2.0), s (1.0), "b");
    bookmarks.addBookmark (s (3.0), s (1.0), "c");

    std::vector<std::string> log;
    LoggingBookmarksListener first (bookmarks, "1", log), second (bookmarks, "2", log);
    bookmarks.addListener (&first);
    bookmarks.addListener (&second);

    // The handles on a node count its users; the bookmark object holds some while it exists.
    const auto removedNode = node.getChild (1);

    // Takes the count while the removal is being told, for the comparison after remove has
    // returned.
    struct LifeCheck : Bookmarks::Listener
    {
        void bookmarkRemoved (const Bookmark*) override { handlesDuringCall = node.getReferenceCount(); }
        juce::ValueTree node;
        int handlesDuringCall = 0;
    } lifeCheck;
    // This handle and removedNode exist at both readings, so they cancel out, and a drop in the
    // count comes from the bookmark object going away.
    lifeCheck.node = removedNode;
    bookmarks.addListener (&lifeCheck);

    undo.beginNewTransaction();
    bookmarks.remove (bookmarks[1]);

    // The last registered is told first, and both find the bookmark already gone from the list.
    EXPECT_EQ (log, (std::vector<std::string> { "2:removed:b (gone)", "1:removed:b (gone)" }));
    EXPECT_GT (lifeCheck.handlesDuringCall, removedNode.getReferenceCount()) << "the object still existed during the call and is gone after it";
    bookmarks.removeListener (&lifeCheck);
    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ (nodeLabels (node), labelsOf (bookmarks));

    // A bookmark the list does not hold is ignored.
    log.clear();
    // Has a node of its own that is in no list.
    Bookmark stranger (juce::ValueTree (IDs::BOOKMARK), nullptr);
    bookmarks.remove (&stranger);
    bookmarks.remove (nullptr);
    EXPECT_TRUE (log.empty());

    // The undo puts b back between a and c and is told as a list change, not as an add.
    undo.undo();
    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ (log, (std::vector<std::string> { "2:listChanged", "1:listChanged" }));

    bookmarks.removeListener (&first);
    bookmarks.removeListener (&second);
}

TEST_F (BookmarksTest, RemovingEveryBookmarkOneByOneReportsEachOnce)
{
    Bookmarks bookmarks (node, &undo);

    for (int i = 0; i < 3; ++i)
        bookmarks.addBookmark (s (i), s (1.0), juce::String (i));

    std::vector<std::string> log;
    LoggingBookmarksListener listener (bookmarks, "l", log);
    bookmarks.addListener (&listener);

    // As the document's reset does: from a copy of the list taken before the first removal.
    const std::vector<Bookmark*> all (bookmarks.begin(), bookmarks.end());

    // Walking the list itself would skip entries, since each removal shifts those behind it.
    for (auto* bookmark : all)
        bookmarks.remove (bookmark);

    EXPECT_TRUE (bookmarks.isEmpty());
    EXPECT_EQ (log, (std::vector<std::string> { "l:removed:0 (gone)", "l:removed:1 (gone)", "l:removed:2 (gone)" }));

    bookmarks.removeListener (&listener);
}

TEST_F (BookmarksTest, PropertyChangesAreReportedAfterTheBookmarkIsInItsPlace)
{
    Bookmarks bookmarks (node, &undo);
    bookmarks.addBookmark (s (1.0), s (1.0), "a");
    bookmarks.addBookmark (s (2.0), s (1.0), "b");
    bookmarks.addBookmark (s (3.0), s (1.0), "c");

    std::vector<std::string> log;
    LoggingBookmarksListener listener (bookmarks, "l", log);
    bookmarks.addListener (&listener);

    // Only time and length decide the order, so the list stays as it is.
    bookmarks[0]->label = "A";
    EXPECT_EQ (log, (std::vector<std::string> { "l:property:A.label at 0" })) << "a label change does not move it";

    log.clear();
    // From 1.0 to 2.5 the bookmark passes b at 2.0 and stays before c at 3.0. The call comes after
    // the move and is the only one: no list change is told.
    bookmarks[0]->timestamp = s (2.5);
    EXPECT_EQ (log, (std::vector<std::string> { "l:property:A.timestamp at 1" }));
    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "b", "A", "c" }));
    EXPECT_EQ (nodeLabels (node), labelsOf (bookmarks));

    bookmarks.removeListener (&listener);
}

TEST_F (BookmarksTest, NewBookmarkNodeHoldsOnlyWhatDiffersFromTheDefaults)
{
    Bookmarks bookmarks (node, &undo);
    // A length of 0 is the default, so only the time ends up in the node; the next bookmark
    // differs in all three and stores them.
    bookmarks.addBookmark (s (7.5), s (0.0), "");
    bookmarks.addBookmark (s (8.0), s (2.0), "chorus");

    EXPECT_EQ (propertiesOf (node.getChild (0)), (std::map<std::string, std::string> { { "timestamp", "7.5" } }));
    EXPECT_EQ (propertiesOf (node.getChild (1)),
               (std::map<std::string, std::string> { { "timestamp", "8.0" }, { "length", "2.0" }, { "label", "chorus" } }));

    // The snapshot's own defaults, not those of the live objects it copies.
    const auto& bookmark = *bookmarks[0];
    EXPECT_FALSE (bookmark.isFocusExpanded.get());
    EXPECT_FALSE (bookmark.areChordsVisible.get());
    EXPECT_EQ (bookmark.metronomeResolution.get(), velmora::Lirado::Model::Grid::Point::Type::none);
    EXPECT_EQ (bookmark.focusAzimuthRange.get(), juce::Range<double>());
    EXPECT_EQ (bookmark.focusState.get(), velmora::Lirado::Model::Focus::State::disabled);
    EXPECT_EQ (bookmark.tempoFactor.get(), 0.0);

    // The property already reads none without being stored, so this assignment has nothing to
    // write.
    bookmarks[1]->metronomeResolution = velmora::Lirado::Model::Grid::Point::Type::none;
    EXPECT_FALSE (node.getChild (1).hasProperty (IDs::metronomeResolution)) << "writing the default of an unwritten property writes nothing";
}

TEST_F (BookmarksTest, ExistingBookmarksAreMirroredAtConstructionAndLoadingTellsOnlyListChanges)
{
    {
        // The list ends with this block, but its nodes stay in the tree for the next list to pick
        // up.
        Bookmarks bookmarks (node, &undo);
        bookmarks.addBookmark (s (1.0), s (1.0), "a");
        bookmarks.addBookmark (s (2.0), s (1.0), "b");
    }

    // Objects are built for the two children already there, before any listener can be registered.
    Bookmarks bookmarks (node, &undo);
    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "a", "b" }));

    std::vector<std::string> log;
    LoggingBookmarksListener listener (bookmarks, "l", log);
    bookmarks.addListener (&listener);

    // A project load: every child removed, stored copies appended, through the undo history.
    juce::ValueTree stored (IDs::BOOKMARKS);
    // Has no length, as a stored bookmark may lack properties that equal their defaults.
    juce::ValueTree storedBookmark (IDs::BOOKMARK);
    storedBookmark.setProperty (velmora::Lirado::Model::IDs::timestamp, 9.0, nullptr);
    storedBookmark.setProperty (IDs::label, "loaded", nullptr);
    stored.appendChild (storedBookmark, nullptr);

    node.removeAllChildren (&undo);
    // Copied because a tree node can have only one parent, and these still belong to stored.
    for (const auto& child : stored)
        node.appendChild (child.createCopy(), &undo);

    EXPECT_EQ (labelsOf (bookmarks), (std::vector<std::string> { "loaded" }));
    // Two removals and one append, a call for each child.
    EXPECT_EQ (log, (std::vector<std::string> (3, "l:listChanged")));

    bookmarks.removeListener (&listener);
}
} // namespace
