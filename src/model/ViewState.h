#pragma once

#include "model/LibraryItem.h"
#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"

namespace velmora::Lirado::Model
{
/** How the user looks at the open song. The stored part lives on the "VIEWSTATE" node and is saved
    with the project: loop-view content, zoom range and step size, selected loop, spectrogram range
    and the expanded panels. The state of the window (main content, open menus, full screen, help
    mode, previews, the plug-in window, the loop-pause editor) lives on a node of its own that is
    never attached to the document: it is never saved, loaded or copied with a project, and its
    changes never enter the undo history. The song-library entry selected in the library view is a
    plain member. Callers listen to the properties directly. [message thread only] */
class ViewState : public velmora::ModelObject
{
public:
    /** What the loop view shows. Stored as "waveform" / "pianoRoll"; `none` as an empty value. */
    enum class LoopViewContent
    {
        none = 0,
        waveform = 1,
        pianoRoll = 2
    };

    /** The step by which the zoom range moves. Stored as "part" / "fourBar" / "bar" / "beat";
        `none` as an empty value. */
    enum class ZoomStepSize
    {
        none = 0,
        part = 1,
        fourBar = 2,
        bar = 3,
        beat = 4
    };

    /** The content of the main window. Stored as "mainView" / "libraryView" / "preferencesView";
        `none` as an empty value. */
    enum class MainWindowContent
    {
        none = 0,
        mainView = 1,
        libraryView = 2,
        preferencesView = 3
    };

    /** The help mode. Stored as "onlyAutoTooltips" / "overlay"; `none` as an empty value. */
    enum class HelpMode
    {
        none = 0,
        onlyAutoTooltips = 1,
        overlay = 2
    };

    /** Told about the library selection (property changes go to property listeners). */
    class Listener
    {
    public:
        /** setSelectedLibraryItem was called (also with the same item). [message thread] */
        virtual void selectedLibraryItemChanged() {}

        /** The library deleted the entry `id`. [message thread] */
        virtual void libraryItemDeleted (const juce::String& id) { juce::ignoreUnused (id); }

    protected:
        ~Listener() = default;
    };

    /** Binds the stored properties to `viewStateNode` and the window's properties to a new node of
        its own; properties that always stay in their node are written when missing, outside the
        undo history. [message thread; allocates] */
    ViewState (juce::ValueTree viewStateNode, juce::UndoManager* undoManager);

    ~ViewState() override;

    /** Back to a new song's view: the stored properties and the menus, previews and help mode take
        their defaults (stored ones through the undo history), the spectrogram preview follows the
        spectrogram range, and the library selection is cleared without telling the listeners. The
        main content, full screen, auto-scrolling, the loop-pause editor and the plug-in window keep
        their values. [message thread] */
    void reset();

    /** Takes over the properties of a stored "VIEWSTATE" node through the undo history (an invalid
        node removes them all; keys of the window's own values that a file may carry are left
        out), then points the previews at the loaded zoom range and spectrogram range.
        [message thread; allocates] */
    void copyFrom (const juce::ValueTree& storedViewState);

    /** The library entry selected in the library view (empty id: none). [message thread] */
    const LibraryItem& getSelectedLibraryItem() const noexcept { return selectedLibraryItem; }

    /** Copies `item` and always tells the listeners, the last registered first. [message thread;
        allocates] */
    void setSelectedLibraryItem (const LibraryItem& item);

    /** Tells the listeners, the last registered first, that the library deleted the entry `id`.
        Changes nothing. [message thread] */
    void notifyLibraryItemDeleted (const juce::String& id);

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** True when `property` is one of the window's values that are never saved. [any thread] */
    static bool isTransientProperty (const juce::Identifier& property);

    /** The loop that plays while looping, which the bookmarks and the exports of the loop mean: the
        loop drawn on the bar strip (`selectedLoopBounds`) when it has a length, else the visible range
        (`zoomBounds`). [message thread] */
    juce::Range<juce::RelativeTime> getLoop() const;
    /** The loop that plays with the drawn loop `selection` over `range`: the selection when it has a
        length (one without marks only where playback stopped), else `range`. */
    static juce::Range<juce::RelativeTime> chooseLoop (const velmora::Optional<juce::Range<juce::RelativeTime>>& selection,
                                                       juce::Range<juce::RelativeTime> range);

private:
    // Declared before the properties that live on it.
    juce::ValueTree transientValues;

public:
    //==============================================================================
    // Stored with the project.

    /** What the loop view shows. Default none. */
    velmora::ModelProperty<LoopViewContent> loopViewContent;

    /** The waveform overview is expanded. Default false, always present in the node. */
    velmora::ModelProperty<bool> isOverviewExpanded;

    /** The focus panel is expanded. Default true, always present in the node. */
    velmora::ModelProperty<bool> isFocusExpanded;

    /** The visible time range. Default [0 s, 0 s]. */
    velmora::ModelProperty<juce::Range<juce::RelativeTime>> zoomBounds;

    /** The step by which the zoom range moves. Default none. */
    velmora::ModelProperty<ZoomStepSize> zoomStepSize;

    /** The loop selected on the time line, if any. Default empty. */
    velmora::ModelProperty<velmora::Optional<juce::Range<juce::RelativeTime>>> selectedLoopBounds;

    /** The frequency range of the spectrogram. Default [0 Hz, 0 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> spectrogramRange;

    /** The chord bar is visible. Default true, always present in the node. */
    velmora::ModelProperty<bool> areChordsVisible;

    /** Detailed help is shown. Default false. */
    velmora::ModelProperty<bool> isInDetailedHelpMode;

    /** The project sidebar is open. Default false, always present in the node. */
    velmora::ModelProperty<bool> isProjectSidebarShowing;

    /** The project sidebar shows its edit page. Default false, always present in the node. */
    velmora::ModelProperty<bool> isProjectSidebarEditPageShowing;

    //==============================================================================
    // The window's own values: never saved, never undone.

    /** The content of the main window. Default none. */
    velmora::ModelProperty<MainWindowContent> mainWindowContent;

    /** The time line scrolls along while playing to the end. Default false. */
    velmora::ModelProperty<bool> isAutoScrollingInPlayToEndMode;

    /** The zoom range being previewed while the user drags. Default [0 s, 0 s]. */
    velmora::ModelProperty<juce::Range<juce::RelativeTime>> zoomBoundsPreview;

    /** The spectrogram range being previewed. Default [0 Hz, 0 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> spectrogramRangePreview;

    /** The main menu is open. Default false. */
    velmora::ModelProperty<bool> isMainMenuShowing;

    /** The mixer menu is open. Default false. */
    velmora::ModelProperty<bool> isMixerMenuShowing;

    /** The export menu is open. Default false. */
    velmora::ModelProperty<bool> isExportMenuShowing;

    /** The window is in full-screen mode. Default false, always present in its node. */
    velmora::ModelProperty<bool> isInFullscreenMode;

    /** The zoom preview is shown. Default false. */
    velmora::ModelProperty<bool> isZoomBoundsPreviewShowing;

    /** The help mode. Default none. */
    velmora::ModelProperty<HelpMode> helpMode;

    /** The loop-pause editor's pause (not the engine state's stored pause). Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> pauseAfterLoop;

    /** The loop-pause editor's switch. Default false. */
    velmora::ModelProperty<bool> isPauseAfterLoopEnabled;

    /** The plug-in window is shown. Default false. */
    velmora::ModelProperty<bool> isPluginWindowShown;

    /** The plug-in window shows its settings. Default false. */
    velmora::ModelProperty<bool> pluginWindowShowsSettings;

private:
    juce::Array<Listener*> listeners;
    LibraryItem selectedLibraryItem;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** LoopViewContent as "waveform" / "pianoRoll"; `none` as an empty value; unknown text reads none. */
template <>
struct StoredForm<Lirado::Model::ViewState::LoopViewContent>
{
    static juce::var toVar (Lirado::Model::ViewState::LoopViewContent value);
    static Lirado::Model::ViewState::LoopViewContent fromVar (const juce::var& stored);
};

/** ZoomStepSize as "part" / "fourBar" / "bar" / "beat"; `none` as an empty value. */
template <>
struct StoredForm<Lirado::Model::ViewState::ZoomStepSize>
{
    static juce::var toVar (Lirado::Model::ViewState::ZoomStepSize value);
    static Lirado::Model::ViewState::ZoomStepSize fromVar (const juce::var& stored);
};

/** MainWindowContent as "mainView" / "libraryView" / "preferencesView"; `none` as an empty value. */
template <>
struct StoredForm<Lirado::Model::ViewState::MainWindowContent>
{
    static juce::var toVar (Lirado::Model::ViewState::MainWindowContent value);
    static Lirado::Model::ViewState::MainWindowContent fromVar (const juce::var& stored);
};

/** HelpMode as "onlyAutoTooltips" / "overlay"; `none` as an empty value. */
template <>
struct StoredForm<Lirado::Model::ViewState::HelpMode>
{
    static juce::var toVar (Lirado::Model::ViewState::HelpMode value);
    static Lirado::Model::ViewState::HelpMode fromVar (const juce::var& stored);
};
} // namespace velmora
