#include "controllers/BookmarkController.h"

#include "controllers/FocusController.h"
#include "library/BarRangeText.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;

/** The loop that recalling `bookmark` plays: the loop drawn in its snapshot when that has a length
    (a bookmark of an older file kept the view there and its drawn loop only in the snapshot), else
    its time and length. */
TimeRange getLoopOf (const Model::Bookmark& bookmark)
{
    return Model::ViewState::chooseLoop (bookmark.selectedLoopBounds.get(),
                                         TimeRange (bookmark.timestamp.get(), bookmark.timestamp.get() + bookmark.length.get()));
}

bool matchesLoop (const Model::Bookmark& bookmark, TimeRange loop)
{
    const auto own = getLoopOf (bookmark);
    return own.getStart() == loop.getStart() && own.getEnd() - own.getStart() == loop.getEnd() - loop.getStart();
}
} // namespace

BookmarkController::BookmarkController (ControllerHost& host)
    : ControllerBase (host)
{
    auto& file = model.getFile();
    auto& view = file.viewState;
    auto& engine = file.engineState;
    auto& focus = engine.focus;

    listenTo (view.zoomBounds);
    listenTo (view.selectedLoopBounds, view.loopViewContent, view.isFocusExpanded, view.zoomStepSize, view.spectrogramRange,
              view.areChordsVisible);
    listenTo (engine.pauseAfterLoop, engine.isMetronomeEnabled, engine.metronomeResolution, engine.numPrerollBars,
              engine.repeatPreroll, engine.tempo, engine.transpose, engine.octaveUp, engine.pluginState);
    listenTo (focus.state, focus.frequencyRange, focus.azimuthRange);

    file.addListener (this);
    bookmarks().addListener (this);
}

BookmarkController::~BookmarkController()
{
    bookmarks().removeListener (this);
    model.getFile().removeListener (this);
}

void BookmarkController::addListener (Listener* listener)
{
    listeners.add (listener);
}

void BookmarkController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
Model::Bookmark* BookmarkController::findBookmarkForLoop()
{
    const auto loop = model.getFile().viewState.getLoop();

    for (auto* bookmark : bookmarks())
        if (matchesLoop (*bookmark, loop))
            return bookmark;

    return nullptr;
}

void BookmarkController::updateSelectedBookmark()
{
    selectedBookmark = findBookmarkForLoop();
}

juce::String BookmarkController::makeBookmarkName (const Model::Grid& barLines, int firstBarNumber, TimeRange loop)
{
    // Counted as the export names and lead sheets count them, so that a loop is named alike everywhere.
    const auto [first, last] = findBarsOfRange (barLines, loop);

    if (first == last)
        return "Bar " + juce::String (firstBarNumber + first);

    return "Bars " + juce::String (firstBarNumber + first) + " to " + juce::String (firstBarNumber + last);
}

double BookmarkController::makeTempoFactor (double playbackBpm, double songBpm)
{
    // A song without tempo has no factor to keep: 1 plays it as it is, and recalls 0 (its own speed).
    if (! std::isfinite (songBpm) || songBpm == 0.0)
        return 1.0;

    const auto factor = playbackBpm / songBpm;
    return std::isfinite (factor) ? factor : 1.0;
}

double BookmarkController::readTempoFactor (double storedFactor)
{
    return std::isfinite (storedFactor) ? storedFactor : 1.0;
}

double BookmarkController::getCurrentTempoFactor()
{
    auto& file = model.getFile();
    return makeTempoFactor (file.engineState.tempo.get().getBpm(), file.analysis.tempo.get().getBpm());
}

//==============================================================================
void BookmarkController::leaveBookmark (Model::Bookmark* bookmark)
{
    if (bookmark == nullptr || ! model.getSettings().updateAllParametersOfSelectedBookmark.get())
        return;

    listeners.call ([bookmark] (Listener& listener) { listener.bookmarkAboutToBeLeft (*bookmark); });

    // A listener may have changed the list; store only into a bookmark it still holds.
    if (bookmarks().indexOf (bookmark) >= 0)
        bookmark->pluginState = model.getFile().engineState.pluginState.get();
}

void BookmarkController::selectBookmark (Model::Bookmark& bookmark)
{
    // The document learns of the plug-in's knobs only when asked. Done first: a selected bookmark
    // that follows every change takes the plug-in as it sounds, and without it the recalled setting
    // could look unchanged to the plug-in controller and would not be restored.
    app.storeLiveInputPluginState();

    // The bookmark may go while it is being recalled (a listener, a reaction to the new loop): read
    // what the recall needs first.
    const auto start = bookmark.timestamp.get();
    auto length = bookmark.length.get();

    // Every bookmark the program makes holds a loop. One stored without a length (edited by hand, or
    // damaged) moves the view to its place with the view's own length: an empty loop would leave
    // nothing to see or hear.
    if (! (length.inSeconds() > 0.0))
        length = model.getFile().viewState.zoomBounds.get().getLength();
    const auto selection = bookmark.selectedLoopBounds.get();
    const auto pluginState = bookmark.pluginState.get();
    const auto isFocusExpanded = bookmark.isFocusExpanded.get();
    const auto zoomStepSize = bookmark.zoomStepSize.get();
    const auto spectrogramRange = bookmark.spectrogramRange.get();
    const auto areChordsVisible = bookmark.areChordsVisible.get();
    const auto pauseAfterLoop = bookmark.pauseAfterLoop.get();
    const auto isMetronomeEnabled = bookmark.isMetronomeEnabled.get();
    const auto metronomeResolution = bookmark.metronomeResolution.get();
    const auto numPrerollBars = bookmark.numPrerollBars.get();
    const auto repeatPreroll = bookmark.repeatPreroll.get();
    const auto tempoFactor = readTempoFactor (bookmark.tempoFactor.get());
    const auto transpose = bookmark.transpose.get();
    const auto octaveUp = bookmark.octaveUp.get();
    const auto focusState = bookmark.focusState.get();
    const auto focusFrequencyRange = bookmark.focusFrequencyRange.get();
    const auto focusAzimuthRange = bookmark.focusAzimuthRange.get();

    app.beginUndoTransaction ("Recall bookmark");

    leaveBookmark (selectedBookmark);

    {
        const juce::ScopedValueSetter<bool> selecting (isSelectingBookmark, true);
        auto& file = model.getFile();
        auto& view = file.viewState;
        auto& engine = file.engineState;

        file.editState.isInNoteEditMode = false;
        view.zoomBounds = TimeRange (start, start + length);
        view.selectedLoopBounds = selection;

        if (model.getSettings().restoreAllParametersWhenLoadingBookmark.get())
        {
            // A bookmark without plug-in settings (made before the plug-in changed, or in an older
            // file) leaves the song's plug-in and its settings as they are.
            if (pluginState.hasValue())
                engine.pluginState = pluginState;

            view.isFocusExpanded = isFocusExpanded;
            view.zoomStepSize = zoomStepSize;
            view.spectrogramRange = spectrogramRange;
            view.areChordsVisible = areChordsVisible;
            engine.pauseAfterLoop = pauseAfterLoop;
            engine.isMetronomeEnabled = isMetronomeEnabled;
            engine.metronomeResolution = metronomeResolution;
            engine.numPrerollBars = numPrerollBars;
            engine.repeatPreroll = repeatPreroll;
            // A song without tempo keeps 0, its own speed; the property keeps any other tempo in range.
            const auto bpm = file.analysis.tempo.get().getBpm() * tempoFactor;
            engine.tempo = Model::Tempo (std::isfinite (bpm) ? bpm : 0.0);
            engine.transpose = transpose;
            engine.octaveUp = octaveUp;
            engine.focus.state = focusState;

            if (auto* focusController = app.getController<FocusController>())
                focusController->setFocusRanges (focusFrequencyRange, focusAzimuthRange);
        }

        selectedBookmark = findBookmarkForLoop();
    }

    auto* selected = selectedBookmark;
    listeners.call ([selected] (Listener& listener) { listener.selectedBookmarkChanged (selected); });
}

void BookmarkController::toggleBookmarkForLoop()
{
    auto& file = model.getFile();
    app.beginUndoTransaction ("Toggle bookmark");

    if (auto* existing = findBookmarkForLoop())
    {
        bookmarks().remove (existing);
        selectedBookmark = findBookmarkForLoop();
        return;
    }

    // The snapshot takes the plug-in as it sounds now, not as it was when the document last heard of it.
    app.storeLiveInputPluginState();
    // The loop that plays: a loop drawn inside the view is bookmarked with its own time and length.
    const auto loop = file.viewState.getLoop();
    const auto& barLines = file.grids.getGrid (Model::Grid::Resolution::bar, Model::Grid::TupletMode::straight, 0, 1);
    const auto name = makeBookmarkName (barLines, file.analysis.beats.firstBarNumber.get(), loop);

    const auto isTaken = [this] (const juce::String& candidate)
    {
        for (auto* bookmark : bookmarks())
            if (bookmark->label.get() == candidate)
                return true;

        return false;
    };

    auto label = name;

    for (int n = 2; isTaken (label); ++n)
        label = name + " (" + juce::String (n) + ")";

    auto* added = bookmarks().addBookmark (loop.getStart(), loop.getEnd() - loop.getStart(), label);

    if (added != nullptr)
        storeSnapshot (*added);

    // The snapshot's writes leave the list as it is, so `added` is still the list's object.
    selectedBookmark = added;
}

void BookmarkController::storeSnapshot (Model::Bookmark& bookmark)
{
    auto& file = model.getFile();
    auto& view = file.viewState;
    auto& engine = file.engineState;
    auto& focus = engine.focus;

    bookmark.selectedLoopBounds = view.selectedLoopBounds.get();
    bookmark.loopViewContent = view.loopViewContent.get();
    bookmark.isFocusExpanded = view.isFocusExpanded.get();
    bookmark.zoomStepSize = view.zoomStepSize.get();
    bookmark.spectrogramRange = view.spectrogramRange.get();
    bookmark.areChordsVisible = view.areChordsVisible.get();
    bookmark.pauseAfterLoop = engine.pauseAfterLoop.get();
    bookmark.isMetronomeEnabled = engine.isMetronomeEnabled.get();
    bookmark.metronomeResolution = engine.metronomeResolution.get();
    bookmark.numPrerollBars = engine.numPrerollBars.get();
    bookmark.repeatPreroll = engine.repeatPreroll.get();
    bookmark.tempoFactor = getCurrentTempoFactor();
    bookmark.transpose = engine.transpose.get();
    bookmark.octaveUp = engine.octaveUp.get();
    bookmark.pluginState = engine.pluginState.get();
    bookmark.focusState = focus.state.get();
    bookmark.focusFrequencyRange = focus.frequencyRange.get();
    bookmark.focusAzimuthRange = focus.azimuthRange.get();
}

void BookmarkController::clearPluginStates()
{
    // The list stays as it is: resetting a property neither adds nor removes bookmarks.
    for (auto* bookmark : bookmarks())
        bookmark->pluginState.resetToDefault();
}

//==============================================================================
void BookmarkController::fileClosing()
{
    updateSelectedBookmark();
}

void BookmarkController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    if (isSelectingBookmark)
        return;

    auto& file = model.getFile();
    auto& view = file.viewState;
    // An undo or redo puts every bookmark back as that step left it, in the same step; what the
    // document passes through meanwhile (a playback tempo back before the song's tempo is) is no
    // change of the user's to copy.
    const auto isUndoingOrRedoing = app.getUndoManager().isPerformingUndoRedo();

    // Both make the loop that plays: a loop drawn in the view, or the view without one.
    if (property == view.zoomBounds || property == view.selectedLoopBounds)
    {
        auto* previous = selectedBookmark;
        selectedBookmark = findBookmarkForLoop();

        if (selectedBookmark != previous)
        {
            if (! isUndoingOrRedoing)
                leaveBookmark (previous);

            auto* selected = selectedBookmark;
            listeners.call ([selected] (Listener& listener) { listener.selectedBookmarkChanged (selected); });
            return;
        }

        // The same loop plays (a selection without length marks where playback stopped): the
        // bookmark keeps the selection as it is now.
        if (selectedBookmark != nullptr && property == view.selectedLoopBounds)
            selectedBookmark->selectedLoopBounds = view.selectedLoopBounds.get();

        return;
    }

    if (selectedBookmark == nullptr || isUndoingOrRedoing)
        return;

    if (! model.getSettings().updateAllParametersOfSelectedBookmark.get())
        return;

    copyIntoBookmark (*selectedBookmark, property);
}

void BookmarkController::copyIntoBookmark (Model::Bookmark& bookmark, velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();
    auto& view = file.viewState;
    auto& engine = file.engineState;
    auto& focus = engine.focus;

    if (property == view.loopViewContent)
        bookmark.loopViewContent = view.loopViewContent.get();
    else if (property == view.isFocusExpanded)
        bookmark.isFocusExpanded = view.isFocusExpanded.get();
    else if (property == view.zoomStepSize)
        bookmark.zoomStepSize = view.zoomStepSize.get();
    else if (property == view.spectrogramRange)
        bookmark.spectrogramRange = view.spectrogramRange.get();
    else if (property == view.areChordsVisible)
        bookmark.areChordsVisible = view.areChordsVisible.get();
    else if (property == engine.pauseAfterLoop)
        bookmark.pauseAfterLoop = engine.pauseAfterLoop.get();
    else if (property == engine.isMetronomeEnabled)
        bookmark.isMetronomeEnabled = engine.isMetronomeEnabled.get();
    else if (property == engine.metronomeResolution)
        bookmark.metronomeResolution = engine.metronomeResolution.get();
    else if (property == engine.numPrerollBars)
        bookmark.numPrerollBars = engine.numPrerollBars.get();
    else if (property == engine.repeatPreroll)
        bookmark.repeatPreroll = engine.repeatPreroll.get();
    else if (property == engine.tempo)
        bookmark.tempoFactor = getCurrentTempoFactor();
    else if (property == engine.transpose)
        bookmark.transpose = engine.transpose.get();
    else if (property == engine.octaveUp)
        bookmark.octaveUp = engine.octaveUp.get();
    else if (property == engine.pluginState)
        bookmark.pluginState = engine.pluginState.get();
    else if (property == focus.state)
        bookmark.focusState = focus.state.get();
    else if (property == focus.frequencyRange)
        bookmark.focusFrequencyRange = focus.frequencyRange.get();
    else if (property == focus.azimuthRange)
        bookmark.focusAzimuthRange = focus.azimuthRange.get();
}
} // namespace velmora::Lirado
