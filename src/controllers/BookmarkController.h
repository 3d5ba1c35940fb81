#pragma once

#include "controllers/ControllerBase.h"
#include "controllers/ControllerListenerList.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
/** The bookmarks of the loop: creates and removes the bookmark of the current loop, recalls a
    bookmark (its loop, its selection and, when the settings ask for it, every setting it holds),
    keeps track of the bookmark whose loop is the current loop (the selected bookmark) and keeps
    that bookmark's snapshot up to date while the user changes settings.

    The loop is the one that plays (ViewState::getLoop: a loop drawn in the view, else the view). A
    bookmark stores that loop's time and length, and matches the loop when the loop its recall plays
    (the drawn loop of its snapshot when that has a length, else its time and length) equals the
    loop exactly. The selected bookmark is looked up again whenever the loop or the list of bookmarks
    changes, whatever changed it (toggle, undo, redo, loading, the document reset), so it never
    refers to a bookmark that has gone.
    A toggle and a recall are one undo step each. [message thread] */
class BookmarkController : public ControllerBase,
                           private velmora::ModelPropertyListener,
                           private Model::File::Listener,
                           private Model::Bookmarks::Listener
{
public:
    /** Told about the selected bookmark. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After a recall, and after a change of the loop changed the selected bookmark (null:
            none). */
        virtual void selectedBookmarkChanged (Model::Bookmark* bookmark) { juce::ignoreUnused (bookmark); }

        /** `bookmark` stops being selected and is about to store the engine state's plug-in state:
            a listener may write the live-input plug-in's current state there first. */
        virtual void bookmarkAboutToBeLeft (Model::Bookmark& bookmark) { juce::ignoreUnused (bookmark); }
    };

    /** Listens to the loop, to every value a bookmark keeps, to the document and to the bookmarks. */
    explicit BookmarkController (ControllerHost& host);
    ~BookmarkController() override;

    /** Registers `listener` (ignored when null or already registered). */
    void addListener (Listener* listener);
    /** Unregisters `listener`. */
    void removeListener (Listener* listener);

    /** The first bookmark, in list order, whose loop is the current loop; null when none. */
    Model::Bookmark* findBookmarkForLoop();

    /** The bookmark of the current loop, as last evaluated; null when none. */
    Model::Bookmark* getSelectedBookmark() const noexcept { return selectedBookmark; }

    /** Looks the selected bookmark up again, telling nobody. */
    void updateSelectedBookmark();

    /** Recalls `bookmark`: leaves the selected one, sets the loop and the selection inside it and,
        with the setting "restore all parameters" on, every setting the bookmark holds except the
        loop view's content (a bookmark without plug-in settings leaves the song's plug-in); then selects the bookmark of the new loop and tells the listeners.
        One undo step. */
    void selectBookmark (Model::Bookmark& bookmark);

    /** Removes the bookmark of the loop when there is one, else creates one with the loop's time and
        length, named after the bars it covers ("Bar 3", "Bars 3 to 4", made unique with " (2)",
        " (3)", ...), with a snapshot of the current settings. One undo step; the listeners are not
        told. */
    void toggleBookmarkForLoop();

    /** Brings every bookmark's plug-in state back to its default (the live-input plug-in was
        replaced). The selected bookmark stays. */
    void clearPluginStates();

    /** The name of a loop from the bar grid `barLines` (bar lines, ascending) with bar numbers from
        `firstBarNumber`: "Bar n" when the loop lies in one bar, else "Bars n to m", the bars counted
        by findBarsOfRange (an eighth of a bar beside a bar line still counts as on it). */
    static juce::String makeBookmarkName (const Model::Grid& barLines, int firstBarNumber, juce::Range<juce::RelativeTime> loop);

    /** Playback tempo over song tempo, for storing in a bookmark: 1 for a song without tempo (0 bpm
        or not finite) or a factor that would not be finite. */
    static double makeTempoFactor (double playbackBpm, double songBpm);

    /** A stored tempo factor as a recall uses it: one that is not finite reads as 1. */
    static double readTempoFactor (double storedFactor);

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileClosing() override;
    void bookmarkAdded (Model::Bookmark&) override { updateSelectedBookmark(); }
    void bookmarkRemoved (const Model::Bookmark*) override { updateSelectedBookmark(); }
    void bookmarkListChanged() override { updateSelectedBookmark(); }

    void leaveBookmark (Model::Bookmark* bookmark);
    void storeSnapshot (Model::Bookmark& bookmark);
    void copyIntoBookmark (Model::Bookmark& bookmark, velmora::ModelPropertySpec& property);
    double getCurrentTempoFactor();
    Model::Bookmarks& bookmarks() { return model.getFile().bookmarks; }

    // Never refers to a bookmark the list no longer holds: every change of the list looks it up again.
    Model::Bookmark* selectedBookmark = nullptr;
    bool isSelectingBookmark = false;
    ControllerListenerList<Listener> listeners;
};
} // namespace velmora::Lirado
