/*
 * Keeps how the user looks at a song in two separate value trees: the document's node, whose
 * properties carry the undo manager, and a private node for the window's values, which carry none.
 * Loading goes through copyFrom, which filters out the window's keys before it touches the
 * document and then realigns the previews, while reset brings both trees back to a new song's
 * view. The selected library entry is in neither tree, so its changes reach callers through the
 * listener list. The conversions at the end turn the enums into the texts that the trees hold and
 * back.
 */
#include "model/ViewState.h"

#include "model/ListenerCalls.h"
#include "model/StateIdentifiers.h"

#include <algorithm>

namespace velmora::Lirado::Model
{
namespace
{
using velmora::MusicTheory::Frequency;
using TimeRange = juce::Range<juce::RelativeTime>;
using FrequencyRange = juce::Range<Frequency>;

// The window's values never enter the undo history: their properties get no undo manager.
juce::UndoManager* const noUndo = nullptr;
} // namespace

// The base class takes over `viewStateNode` by move, so the properties bind to getTree() and not
// to the parameter, which is empty by then. Which tree a property gets decides whether it belongs
// to the document; one bound to `transientValues` must also be listed in isTransientProperty.
ViewState::ViewState (juce::ValueTree viewStateNode, juce::UndoManager* undo)
    : ModelObject (std::move (viewStateNode), undo),
      transientValues (StateIDs::viewStateTransientValues),
      loopViewContent (getTree(), StateIDs::loopViewContent, undo, LoopViewContent::none),
      isOverviewExpanded (getTree(), StateIDs::isOverviewExpanded, undo, false, true),
      isFocusExpanded (getTree(), StateIDs::isFocusExpanded, undo, true, true),
      zoomBounds (getTree(), StateIDs::zoomBounds, undo, TimeRange()),
      zoomStepSize (getTree(), StateIDs::zoomStepSize, undo, ZoomStepSize::none),
      selectedLoopBounds (getTree(), StateIDs::selectedLoopBounds, undo, velmora::Optional<TimeRange>()),
      spectrogramRange (getTree(), StateIDs::spectrogramRange, undo, FrequencyRange()),
      areChordsVisible (getTree(), StateIDs::areChordsVisible, undo, true, true),
      isInDetailedHelpMode (getTree(), StateIDs::isInDetailedHelpMode, undo, false),
      isProjectSidebarShowing (getTree(), StateIDs::isProjectSidebarShowing, undo, false, true),
      isProjectSidebarEditPageShowing (getTree(), StateIDs::isProjectSidebarEditPageShowing, undo, false, true),
      mainWindowContent (transientValues, StateIDs::mainWindowContent, noUndo, MainWindowContent::none),
      isAutoScrollingInPlayToEndMode (transientValues, StateIDs::isAutoScrollingInPlayToEndMode, noUndo, false),
      zoomBoundsPreview (transientValues, StateIDs::zoomBoundsPreview, noUndo, TimeRange()),
      spectrogramRangePreview (transientValues, StateIDs::spectrogramRangePreview, noUndo, FrequencyRange()),
      isMainMenuShowing (transientValues, StateIDs::isMainMenuShowing, noUndo, false),
      isMixerMenuShowing (transientValues, StateIDs::isMixerMenuShowing, noUndo, false),
      isExportMenuShowing (transientValues, StateIDs::isExportMenuShowing, noUndo, false),
      isInFullscreenMode (transientValues, StateIDs::isInFullscreenMode, noUndo, false, true),
      isZoomBoundsPreviewShowing (transientValues, StateIDs::isZoomBoundsPreviewShowing, noUndo, false),
      helpMode (transientValues, StateIDs::helpMode, noUndo, HelpMode::none),
      pauseAfterLoop (transientValues, StateIDs::pauseAfterLoop, noUndo, juce::RelativeTime()),
      isPauseAfterLoopEnabled (transientValues, StateIDs::isPauseAfterLoopEnabled, noUndo, false),
      isPluginWindowShown (transientValues, StateIDs::isPluginWindowShown, noUndo, false),
      pluginWindowShowsSettings (transientValues, StateIDs::pluginWindowShowsSettings, noUndo, false)
{
}

ViewState::~ViewState() = default;

bool ViewState::isTransientProperty (const juce::Identifier& property)
{
    // These keys must match the properties bound to `transientValues` in the constructor. If one
    // were missing here, copyFrom would let a file's value for it into the document node, where it
    // would be saved again.
    static const juce::Identifier transientKeys[] {
        StateIDs::mainWindowContent, StateIDs::isAutoScrollingInPlayToEndMode, StateIDs::zoomBoundsPreview,
        StateIDs::spectrogramRangePreview, StateIDs::isMainMenuShowing, StateIDs::isMixerMenuShowing,
        StateIDs::isExportMenuShowing, StateIDs::isInFullscreenMode, StateIDs::isZoomBoundsPreviewShowing,
        StateIDs::helpMode, StateIDs::pauseAfterLoop, StateIDs::isPauseAfterLoopEnabled,
        StateIDs::isPluginWindowShown, StateIDs::pluginWindowShowsSettings
    };

    return std::find (std::begin (transientKeys), std::end (transientKeys), property) != std::end (transientKeys);
}

TimeRange ViewState::getLoop() const
{
    return chooseLoop (selectedLoopBounds.get(), zoomBounds.get());
}

// With the range [0 s, 30 s], the selection [4 s, 8 s] gives [4 s, 8 s], while [4 s, 4 s] or no
// selection gives [0 s, 30 s]. The result has no length when the range has none either.
TimeRange ViewState::chooseLoop (const velmora::Optional<TimeRange>& selection, TimeRange range)
{
    // A selection without length only marks where playback stopped: the range is the loop then.
    if (selection.hasValue() && selection.getValue().getEnd() > selection.getValue().getStart())
        return selection.getValue();

    return range;
}

// Begins no undo transaction of its own, so the changes to stored properties join the one the
// caller has open.
void ViewState::reset()
{
    loopViewContent.resetToDefault();
    isOverviewExpanded.resetToDefault();
    isFocusExpanded.resetToDefault();
    zoomBounds.resetToDefault();
    zoomStepSize.resetToDefault();
    spectrogramRange.resetToDefault();
    areChordsVisible.resetToDefault();
    zoomBoundsPreview.resetToDefault();

    // Must come after spectrogramRange is reset, or the preview would take the previous song's
    // range.
    spectrogramRangePreview = spectrogramRange.get();

    selectedLoopBounds.resetToDefault();
    isMainMenuShowing.resetToDefault();
    isProjectSidebarShowing.resetToDefault();
    isProjectSidebarEditPageShowing.resetToDefault();
    isMixerMenuShowing.resetToDefault();
    isExportMenuShowing.resetToDefault();
    isZoomBoundsPreviewShowing.resetToDefault();
    helpMode.resetToDefault();
    isInDetailedHelpMode.resetToDefault();

    // Assigned directly, because setSelectedLibraryItem would call the listeners.
    selectedLibraryItem = LibraryItem();
}

void ViewState::copyFrom (const juce::ValueTree& storedViewState)
{
    // Stays invalid when the given node is invalid; copyPropertiesFrom then removes every property
    // of the target.
    juce::ValueTree stored;

    if (storedViewState.isValid())
    {
        // A file may carry window values under the stored node (written by hand or by another
        // program); they must not be taken into the document and saved again.
        stored = juce::ValueTree (storedViewState.getType());
        // A ValueTree is a shared reference, so the filtering works on a copy and leaves the
        // caller's node as it was. The scratch copy needs no undo, and the stored node's children
        // are not taken over.
        stored.copyPropertiesFrom (storedViewState, nullptr);

        // Counts down because removing a property moves the later ones to lower indices.
        for (int i = stored.getNumProperties(); --i >= 0;)
            if (const auto key = stored.getPropertyName (i); isTransientProperty (key))
                stored.removeProperty (key, nullptr);
    }

    // Also removes properties that the stored node lacks, so nothing of the previous view remains
    // merely because a file omits it.
    getTree().copyPropertiesFrom (stored, getUndoManager());

    // Read after the copy, to get the loaded ranges. The previews have no undo manager, so undoing
    // the load does not by itself take them back.
    zoomBoundsPreview = zoomBounds.get();
    spectrogramRangePreview = spectrogramRange.get();
}

void ViewState::setSelectedLibraryItem (const LibraryItem& item)
{
    // Stored before the calls, so that a listener asking getSelectedLibraryItem() gets the new
    // entry.
    selectedLibraryItem = item;
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.selectedLibraryItemChanged(); });
}

// A selected entry with this `id` stays selected until setSelectedLibraryItem or reset replaces
// it.
void ViewState::notifyLibraryItemDeleted (const juce::String& id)
{
    velmora::callListenersLastFirst (listeners, [&id] (Listener& listener) { listener.libraryItemDeleted (id); });
}

// The list holds plain pointers and owns nothing: a listener must be removed before it is
// destroyed. As duplicates are refused, one removeListener is enough.
void ViewState::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ViewState::removeListener (Listener* listener)
{
    // Does nothing when the listener is not in the list.
    listeners.removeFirstMatchingValue (listener);
}
} // namespace velmora::Lirado::Model

namespace velmora
{
using Lirado::Model::ViewState;

namespace
{
// Texts by enumerator number; enumerator 0 is written as an empty value and read back from one.
const std::initializer_list<const char*> loopViewContentTexts { "none", "waveform", "pianoRoll" };
// The order must follow the enum: ZoomStepSize::fourBar is 2 and so takes the third text. Moving
// or renaming a text changes how values in saved projects are read.
const std::initializer_list<const char*> zoomStepSizeTexts { "none", "part", "fourBar", "bar", "beat" };
const std::initializer_list<const char*> mainWindowContentTexts { "none", "mainView", "libraryView", "preferencesView" };
const std::initializer_list<const char*> helpModeTexts { "none", "onlyAutoTooltips", "overlay" };
} // namespace

juce::var StoredForm<ViewState::LoopViewContent>::toVar (ViewState::LoopViewContent value)
{
    return writeEnumerationText (static_cast<int> (value), loopViewContentTexts);
}

ViewState::LoopViewContent StoredForm<ViewState::LoopViewContent>::fromVar (const juce::var& stored)
{
    // The number is cast unchecked, so the positions in the list and the enumerators must agree:
    // "pianoRoll" is at position 2, which becomes LoopViewContent::pianoRoll.
    return static_cast<ViewState::LoopViewContent> (readEnumerationText (stored, loopViewContentTexts));
}

juce::var StoredForm<ViewState::ZoomStepSize>::toVar (ViewState::ZoomStepSize value)
{
    return writeEnumerationText (static_cast<int> (value), zoomStepSizeTexts);
}

ViewState::ZoomStepSize StoredForm<ViewState::ZoomStepSize>::fromVar (const juce::var& stored)
{
    return static_cast<ViewState::ZoomStepSize> (readEnumerationText (stored, zoomStepSizeTexts));
}

// mainWindowContent lives on the window's own node, so its text stays out of the project; it needs
// this form because a value tree holds juce::var values.
juce::var StoredForm<ViewState::MainWindowContent>::toVar (ViewState::MainWindowContent value)
{
    return writeEnumerationText (static_cast<int> (value), mainWindowContentTexts);
}

ViewState::MainWindowContent StoredForm<ViewState::MainWindowContent>::fromVar (const juce::var& stored)
{
    return static_cast<ViewState::MainWindowContent> (readEnumerationText (stored, mainWindowContentTexts));
}

juce::var StoredForm<ViewState::HelpMode>::toVar (ViewState::HelpMode value)
{
    return writeEnumerationText (static_cast<int> (value), helpModeTexts);
}

ViewState::HelpMode StoredForm<ViewState::HelpMode>::fromVar (const juce::var& stored)
{
    return static_cast<ViewState::HelpMode> (readEnumerationText (stored, helpModeTexts));
}
} // namespace velmora
