/*
 * Builds one song's engine, view, edit and bookmark state on a single tree, sets stored and
 * window-only values alike, then writes the tree to bytes and parses it again. The parsed tree is
 * searched for keys that must not be in it, and is then loaded into a second, empty song to see
 * which values return and which stay at their defaults. The state objects and the tree share the
 * same nodes, so a value set through a member shows up in the saved bytes if it is stored under
 * the file node.
 */
#include "model/Bookmarks.h"
#include "model/EditState.h"
#include "model/EngineState.h"
#include "model/StateIdentifiers.h"
#include "model/ViewState.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The song's state parts together under one document node, saved the way a project is written (the
// binary stream form of the node) and read back.
namespace
{
using namespace velmora::Lirado::Model;
namespace IDs = StateIDs;

const juce::Identifier FILE { "FILE" };

// The state of one song document, each part on its child of "FILE".
struct SongState
{
    // The child nodes are created with a null undo manager, so undoing can't remove a node that a
    // state object still refers to. Later changes made through the members go to `undo`.
    SongState (juce::ValueTree fileNode, juce::UndoManager* undo)
        : engineState (fileNode.getOrCreateChildWithName (IDs::ENGINESTATE, nullptr), undo),
          viewState (fileNode.getOrCreateChildWithName (IDs::VIEWSTATE, nullptr), undo),
          editState (fileNode.getOrCreateChildWithName (IDs::EDITSTATE, nullptr), undo),
          bookmarks (fileNode.getOrCreateChildWithName (IDs::BOOKMARKS, nullptr), undo)
    {
    }

    // `liveFile` must be the node this object was built on: the bookmarks are replaced directly in
    // the tree, not through the `bookmarks` member, which has to pick them up from its node.
    void load (const juce::ValueTree& stored, juce::UndoManager* undo, juce::ValueTree& liveFile)
    {
        engineState.copyFrom (stored.getChildWithName (IDs::ENGINESTATE));
        viewState.copyFrom (stored.getChildWithName (IDs::VIEWSTATE));
        editState.copyFrom (stored.getChildWithName (IDs::EDITSTATE));

        auto liveBookmarks = liveFile.getChildWithName (IDs::BOOKMARKS);
        liveBookmarks.removeAllChildren (undo);

        // A tree node can have only one parent, so each bookmark is copied. Appending the stored
        // child itself would take it out of `stored` while the loop is walking over it.
        for (const auto& child : stored.getChildWithName (IDs::BOOKMARKS))
            liveBookmarks.appendChild (child.createCopy(), undo);
    }

    EngineState engineState;
    ViewState viewState;
    EditState editState;
    Bookmarks bookmarks;
};

// Recurses through the whole subtree and drops the position of each name, so a key counts as saved
// wherever it is found.
void collectKeys (const juce::ValueTree& node, std::set<std::string>& keys, std::set<std::string>& types)
{
    types.insert (node.getType().toString().toStdString());

    for (int i = 0; i < node.getNumProperties(); ++i)
        keys.insert (node.getPropertyName (i).toString().toStdString());

    for (const auto& child : node)
        collectKeys (child, keys, types);
}

// Going through bytes leaves only what the tree really holds, with no link to the live state
// objects.
juce::ValueTree saveAndReadBack (const juce::ValueTree& fileNode)
{
    juce::MemoryOutputStream out;
    fileNode.writeToStream (out);
    return juce::ValueTree::readFromData (out.getData(), out.getDataSize());
}

TEST (StateDocumentTest, NoTransientKeyReachesASavedDocumentAndStoredValuesRoundTrip)
{
    juce::UndoManager undo;
    juce::ValueTree fileNode (FILE);
    SongState song (fileNode, &undo);

    // Everything the user can change, stored or not.
    auto& view = song.viewState;
    view.mainWindowContent = ViewState::MainWindowContent::mainView;
    view.isAutoScrollingInPlayToEndMode = true;
    view.zoomBoundsPreview = juce::Range<juce::RelativeTime> (juce::RelativeTime (1.0), juce::RelativeTime (2.0));
    view.spectrogramRangePreview = juce::Range<velmora::MusicTheory::Frequency> (velmora::MusicTheory::Frequency (90.0), velmora::MusicTheory::Frequency (900.0));
    view.isMainMenuShowing = true;
    view.isMixerMenuShowing = true;
    view.isExportMenuShowing = true;
    view.isInFullscreenMode = true;
    view.isZoomBoundsPreviewShowing = true;
    view.helpMode = ViewState::HelpMode::onlyAutoTooltips;
    // Differs from the engine's 0.5 set below, so that the value found in the saved document tells
    // which of the two was stored.
    view.pauseAfterLoop = juce::RelativeTime (1.5);
    view.isPauseAfterLoopEnabled = true;
    view.isPluginWindowShown = true;
    view.pluginWindowShowsSettings = true;
    view.setSelectedLibraryItem (velmora::Lirado::LibraryItem { "song-42" });
    view.zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (20.0), juce::RelativeTime (28.0));
    view.loopViewContent = ViewState::LoopViewContent::waveform;

    song.engineState.setPlaying (true);
    song.engineState.setPlayPosition (juce::RelativeTime (21.0));
    song.engineState.setScrubbing (true);
    song.engineState.setAuditionedNoteNumber (61);
    song.engineState.transpose = -2;
    song.engineState.pauseAfterLoop = juce::RelativeTime (0.5);
    song.engineState.focus.state = Focus::State::enabled;
    song.editState.isInNoteEditMode = true;
    song.bookmarks.addBookmark (juce::RelativeTime (20.0), juce::RelativeTime (8.0), "solo");

    const auto saved = saveAndReadBack (fileNode);
    // An invalid tree has no properties or children, so without this stop the checks for absent
    // keys would pass on a failed save.
    ASSERT_TRUE (saved.isValid());

    std::set<std::string> keys, types;
    collectKeys (saved, keys, types);

    const char* neverSaved[] {
        "mainWindowContent", "isAutoScrollingInPlayToEndMode", "zoomBoundsPreview", "spectrogramRangePreview",
        "isMainMenuShowing", "isMixerMenuShowing", "isExportMenuShowing", "isInFullscreenMode",
        "isZoomBoundsPreviewShowing", "helpMode", "isPauseAfterLoopEnabled", "isPluginWindowShown",
        "pluginWindowShowsSettings", "playing", "playPosition", "scrubbing", "auditionedNoteNumber",
        "engineData", "selectedLibraryItem", "id",
    };

    for (const auto* key : neverSaved)
        EXPECT_EQ (keys.count (key), 0u) << key;

    EXPECT_EQ (types.count ("viewStateTransientValues"), 0u);
    EXPECT_EQ (types.count ("MIXER"), 0u) << "the mixer belongs to the settings, not to a song";

    // The one key shared by a stored and a window value stays where it belongs.
    EXPECT_EQ (static_cast<double> (saved.getChildWithName (IDs::ENGINESTATE).getProperty (IDs::pauseAfterLoop)), 0.5);
    EXPECT_FALSE (saved.getChildWithName (IDs::VIEWSTATE).hasProperty (IDs::pauseAfterLoop));

    // Reading the saved document into another song brings back the stored values only.
    juce::UndoManager otherUndo;
    juce::ValueTree otherFile (FILE);
    SongState other (otherFile, &otherUndo);
    other.load (saved, &otherUndo, otherFile);

    EXPECT_EQ (other.viewState.zoomBounds.get(), view.zoomBounds.get());
    // The preview isn't stored, so it follows the loaded zoom bounds, 20 to 28 s, and not the 1 to
    // 2 s set in the first song.
    EXPECT_EQ (other.viewState.zoomBoundsPreview.get(), view.zoomBounds.get());
    EXPECT_EQ (other.viewState.loopViewContent.get(), ViewState::LoopViewContent::waveform);
    EXPECT_EQ (other.viewState.mainWindowContent.get(), ViewState::MainWindowContent::none);
    EXPECT_FALSE (other.viewState.isInFullscreenMode.get());
    EXPECT_TRUE (other.viewState.getSelectedLibraryItem().id.isEmpty());
    EXPECT_EQ (other.engineState.transpose.get(), -2);
    EXPECT_EQ (other.engineState.focus.state.get(), Focus::State::enabled);
    EXPECT_FALSE (other.engineState.isPlaying());
    EXPECT_EQ (other.engineState.getPlayPosition().inSeconds(), 0.0);
    EXPECT_TRUE (other.editState.isInNoteEditMode.get());
    // Stops here on a wrong count, as the next lines index the first bookmark.
    ASSERT_EQ (other.bookmarks.size(), 1);
    EXPECT_EQ (other.bookmarks[0]->label.get(), "solo");
    EXPECT_EQ (other.bookmarks[0]->length.get(), juce::RelativeTime (8.0));
}
} // namespace
