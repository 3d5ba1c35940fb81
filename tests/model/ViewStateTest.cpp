/*
 * Exercises ViewState, which keeps some values as properties on a node handed to it and the
 * window's transient values on a separate node. The tests check what a fresh node contains, how
 * values are written as text, which writes can be undone, and what reset and copyFrom change, keep
 * and report, including the order of the reports. Small listeners turn callbacks into string logs
 * that are compared with expected sequences. A last test checks the initial spectrogram range
 * computed from a song's tuning.
 */
#include "StateTestSupport.h"

#include "model/InitialSpectrogramRange.h"
#include "model/StateIdentifiers.h"
#include "model/ViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using velmora::Lirado::LibraryItem;
using velmora::Lirado::Model::ViewState;
using velmora::MusicTheory::Frequency;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::propertiesOf;
using TimeRange = juce::Range<juce::RelativeTime>;
using FrequencyRange = juce::Range<Frequency>;

// Properties compared as text, so a stored bool reads "0" or "1". Besides describing a new node,
// this is the state that reset and loading an invalid tree must return to, which is why several
// tests compare against it. Optional values such as zoomBounds must not show up in the map.
const std::map<std::string, std::string> newViewState {
    { "isOverviewExpanded", "0" },      { "isFocusExpanded", "1" },
    { "areChordsVisible", "1" },        { "isProjectSidebarShowing", "0" },
    { "isProjectSidebarEditPageShowing", "0" },
};

TimeRange seconds (double start, double end)
{
    return { juce::RelativeTime (start), juce::RelativeTime (end) };
}

FrequencyRange hertz (double low, double high)
{
    return { Frequency (low), Frequency (high) };
}

class LoggingViewListener : public ViewState::Listener
{
public:
    void selectedLibraryItemChanged() override { log.push_back ("selected"); }
    void libraryItemDeleted (const juce::String& id) override { log.push_back ("deleted:" + id.toStdString()); }

    // Both callbacks write to one log, so their relative order can be checked as well as their
    // number.
    std::vector<std::string> log;
};

// Sets every value of the window to something other than its default.
void changeEveryTransientValue (ViewState& viewState)
{
    // Each value has to differ from its default, or the reset tests could not tell a value that
    // was reset from one that was never touched. A new transient property belongs here too, and in
    // the ViewPropertyLog constructor.
    viewState.mainWindowContent = ViewState::MainWindowContent::libraryView;
    viewState.isAutoScrollingInPlayToEndMode = true;
    viewState.zoomBoundsPreview = seconds (1.0, 2.0);
    viewState.spectrogramRangePreview = hertz (100.0, 400.0);
    viewState.isMainMenuShowing = true;
    viewState.isMixerMenuShowing = true;
    viewState.isExportMenuShowing = true;
    viewState.isInFullscreenMode = true;
    viewState.isZoomBoundsPreviewShowing = true;
    viewState.helpMode = ViewState::HelpMode::overlay;
    viewState.pauseAfterLoop = juce::RelativeTime (2.0);
    viewState.isPauseAfterLoopEnabled = true;
    viewState.isPluginWindowShown = true;
    viewState.pluginWindowShowsSettings = true;
}

// A fresh fixture is made for each test, so no node or history carries over. Each ViewState is a
// local of the test body and is therefore destroyed before the node and undo manager it was given.
struct ViewStateTest : ::testing::Test
{
    juce::ValueTree node { IDs::VIEWSTATE };
    juce::UndoManager undo;
};

TEST_F (ViewStateTest, NewNodeHoldsOnlyTheFiveAlwaysPresentPropertiesAndDefaultsRead)
{
    ViewState viewState (node, &undo);

    // Comparing the whole map also fails on an extra property, so a default that gets written
    // eagerly is caught here.
    EXPECT_EQ (propertiesOf (node), newViewState);
    EXPECT_EQ (node.getNumChildren(), 0);
    EXPECT_FALSE (node.getParent().isValid());
    // Writing the five defaults during construction must not become a step the user could undo.
    EXPECT_FALSE (undo.canUndo());

    EXPECT_EQ (viewState.loopViewContent.get(), ViewState::LoopViewContent::none);
    EXPECT_EQ (viewState.zoomStepSize.get(), ViewState::ZoomStepSize::none);
    EXPECT_FALSE (viewState.selectedLoopBounds.get().hasValue());
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::none);
    EXPECT_FALSE (viewState.isInFullscreenMode.get());
    EXPECT_TRUE (viewState.getSelectedLibraryItem().id.isEmpty());

    // The window's values live on a node of their own.
    EXPECT_EQ (viewState.isInFullscreenMode.getNodeType(), IDs::viewStateTransientValues);
    EXPECT_EQ (viewState.mainWindowContent.getNodeType(), IDs::viewStateTransientValues);
}

TEST_F (ViewStateTest, EnumerationsAreStoredAsTextWithNoneAsAnEmptyValue)
{
    ViewState viewState (node, &undo);

    struct Case
    {
        // A closure per row lets one table cover properties of different enumeration types.
        std::function<void()> write;
        juce::Identifier key;
        const char* stored; // nullptr: an empty value
    };

    // The rows run in order on one ViewState. The none row follows waveform on purpose: it shows
    // that an existing text is cleared, not just that an unset property reads as empty.
    const Case cases[] {
        { [&] { viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll; }, IDs::loopViewContent, "pianoRoll" },
        { [&] { viewState.loopViewContent = ViewState::LoopViewContent::waveform; }, IDs::loopViewContent, "waveform" },
        { [&] { viewState.loopViewContent = ViewState::LoopViewContent::none; }, IDs::loopViewContent, nullptr },
        { [&] { viewState.zoomStepSize = ViewState::ZoomStepSize::fourBar; }, IDs::zoomStepSize, "fourBar" },
        { [&] { viewState.zoomStepSize = ViewState::ZoomStepSize::beat; }, IDs::zoomStepSize, "beat" },
    };

    for (const auto& c : cases)
    {
        c.write();
        const auto& stored = node.getProperty (c.key);

        // getProperty also returns a void var for a property that is absent, so this accepts a
        // removed property as well as one holding an empty value.
        if (c.stored == nullptr)
            EXPECT_TRUE (stored.isVoid()) << c.key.toString();
        else
            EXPECT_EQ (stored.toString(), juce::String (c.stored));
    }

    using MainForm = velmora::StoredForm<ViewState::MainWindowContent>;
    using HelpForm = velmora::StoredForm<ViewState::HelpMode>;
    // Reading has to cope with text that matches no enumerator: "settings" and a void var both
    // become none. Matching is case-sensitive, so "Bar" also gives none, while "bar" is accepted
    // in the loading test further down.
    EXPECT_EQ (MainForm::fromVar ("preferencesView"), ViewState::MainWindowContent::preferencesView);
    EXPECT_EQ (MainForm::fromVar ("settings"), ViewState::MainWindowContent::none);
    EXPECT_EQ (HelpForm::fromVar ("onlyAutoTooltips"), ViewState::HelpMode::onlyAutoTooltips);
    EXPECT_EQ (HelpForm::fromVar (juce::var()), ViewState::HelpMode::none);
    EXPECT_EQ (velmora::StoredForm<ViewState::ZoomStepSize>::fromVar ("Bar"), ViewState::ZoomStepSize::none);
}

TEST_F (ViewStateTest, TransientValuesNeverEnterTheUndoHistoryOrTheStoredNode)
{
    ViewState viewState (node, &undo);

    // Opening a transaction adds nothing by itself, so canUndo can only turn true below if one of
    // the transient writes recorded an action.
    undo.beginNewTransaction();
    changeEveryTransientValue (viewState);

    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (propertiesOf (node), newViewState);

    // Stored values do go through the history, and undoing them leaves the window alone.
    undo.beginNewTransaction();
    // The default is true, so writing false makes a real change for undo to revert.
    viewState.areChordsVisible = false;
    undo.undo();
    EXPECT_TRUE (viewState.areChordsVisible.get());
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::libraryView);
    EXPECT_TRUE (viewState.isInFullscreenMode.get());
}

TEST_F (ViewStateTest, ResetKeepsTheWindowStateAndClearsTheSelectionSilently)
{
    ViewState viewState (node, &undo);
    changeEveryTransientValue (viewState);
    viewState.zoomBounds = seconds (10.0, 20.0);
    viewState.spectrogramRange = hertz (80.0, 2000.0);
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (seconds (11.0, 12.0));
    viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll;
    viewState.isInDetailedHelpMode = true;
    viewState.setSelectedLibraryItem (LibraryItem { "song-1" });

    LoggingViewListener listener;
    // Registered only after the setup, because setSelectedLibraryItem does notify and would put
    // "selected" in the log. From here on an entry could only come from reset.
    viewState.addListener (&listener);
    viewState.reset();

    // The ranges, loop bounds, loop content and detailed help flag written above must leave no
    // entry behind, and the always-present five must be back at their defaults.
    EXPECT_EQ (propertiesOf (node), newViewState);
    EXPECT_TRUE (listener.log.empty()) << "clearing the selection tells nobody";
    EXPECT_TRUE (viewState.getSelectedLibraryItem().id.isEmpty());

    // Reset: menus, previews, help mode.
    EXPECT_FALSE (viewState.isMainMenuShowing.get());
    EXPECT_FALSE (viewState.isMixerMenuShowing.get());
    EXPECT_FALSE (viewState.isExportMenuShowing.get());
    EXPECT_FALSE (viewState.isZoomBoundsPreviewShowing.get());
    EXPECT_EQ (viewState.helpMode.get(), ViewState::HelpMode::none);
    // The preview was 1 s to 2 s and the stored bounds 10 s to 20 s; after reset the preview is
    // the empty range, so it keeps neither.
    EXPECT_EQ (viewState.zoomBoundsPreview.get(), TimeRange());
    EXPECT_EQ (viewState.spectrogramRangePreview.get(), FrequencyRange()) << "follows the reset spectrogram range";

    // Kept from song to song.
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::libraryView);
    EXPECT_TRUE (viewState.isAutoScrollingInPlayToEndMode.get());
    EXPECT_TRUE (viewState.isInFullscreenMode.get());
    EXPECT_EQ (viewState.pauseAfterLoop.get(), juce::RelativeTime (2.0));
    EXPECT_TRUE (viewState.isPauseAfterLoopEnabled.get());
    EXPECT_TRUE (viewState.isPluginWindowShown.get());
    EXPECT_TRUE (viewState.pluginWindowShowsSettings.get());

    // The listener is declared after viewState and so is destroyed first; unregistering keeps
    // viewState from holding a pointer to a dead object.
    viewState.removeListener (&listener);
}

// Records the order in which view-state properties report their changes.
class ViewPropertyLog : public velmora::ModelPropertyListener
{
public:
    explicit ViewPropertyLog (ViewState& v)
    {
        // Registration order differs from the order the reset test expects: selectedLoopBounds is
        // registered sixth but reported tenth. The log therefore reflects the order in which the
        // values change, not the order of these arguments.
        listenTo (v.loopViewContent, v.isOverviewExpanded, v.isFocusExpanded, v.zoomBounds, v.zoomStepSize,
                  v.selectedLoopBounds, v.spectrogramRange, v.areChordsVisible, v.isInDetailedHelpMode,
                  v.isProjectSidebarShowing, v.isProjectSidebarEditPageShowing);
        listenTo (v.mainWindowContent, v.isAutoScrollingInPlayToEndMode, v.zoomBoundsPreview, v.spectrogramRangePreview,
                  v.isMainMenuShowing, v.isMixerMenuShowing, v.isExportMenuShowing, v.isInFullscreenMode,
                  v.isZoomBoundsPreviewShowing, v.helpMode, v.pauseAfterLoop, v.isPauseAfterLoopEnabled,
                  v.isPluginWindowShown, v.pluginWindowShowsSettings);
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override { log.add (property); }

    state_test::PropertyLog log;
};

TEST_F (ViewStateTest, ResetReportsChangesInItsFixedOrder)
{
    ViewState viewState (node, &undo);
    changeEveryTransientValue (viewState);
    // All eleven stored properties are moved off their defaults, since the test expects a report
    // for each of them. That is why isFocusExpanded and areChordsVisible, which default to true,
    // are set to false.
    viewState.loopViewContent = ViewState::LoopViewContent::waveform;
    viewState.isOverviewExpanded = true;
    viewState.isFocusExpanded = false;
    viewState.zoomBounds = seconds (1.0, 3.0);
    viewState.zoomStepSize = ViewState::ZoomStepSize::beat;
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (seconds (1.0, 2.0));
    viewState.spectrogramRange = hertz (30.0, 3000.0);
    viewState.areChordsVisible = false;
    viewState.isInDetailedHelpMode = true;
    viewState.isProjectSidebarShowing = true;
    viewState.isProjectSidebarEditPageShowing = true;

    // Created after the setup writes so that the log begins with the first change made by reset.
    ViewPropertyLog changes (viewState);
    viewState.reset();

    // Eighteen reports: the eleven stored properties plus seven transient ones. The other seven
    // transient values, such as mainWindowContent and pauseAfterLoop, are listened to as well, so
    // the exact comparison also proves that reset leaves them unreported.
    EXPECT_EQ (changes.log.names, (std::vector<std::string> {
                                      "loopViewContent", "isOverviewExpanded", "isFocusExpanded", "zoomBounds", "zoomStepSize",
                                      "spectrogramRange", "areChordsVisible", "zoomBoundsPreview", "spectrogramRangePreview",
                                      "selectedLoopBounds", "isMainMenuShowing", "isProjectSidebarShowing",
                                      "isProjectSidebarEditPageShowing", "isMixerMenuShowing", "isExportMenuShowing",
                                      "isZoomBoundsPreviewShowing", "helpMode", "isInDetailedHelpMode" }));

    // Loading: the stored properties first, then the two previews.
    juce::ValueTree stored (IDs::VIEWSTATE);
    stored.setProperty (IDs::zoomBounds, velmora::StoredForm<TimeRange>::toVar (seconds (5.0, 9.0)), nullptr);
    stored.setProperty (IDs::spectrogramRange, velmora::StoredForm<FrequencyRange>::toVar (hertz (40.0, 400.0)), nullptr);
    // The same listener stays attached, so the names logged by reset are dropped before counting
    // those from loading.
    changes.log.names.clear();
    viewState.copyFrom (stored);

    // Two loaded ranges, five always-present properties that the stored node lacks (removed and
    // written back), then the previews.
    EXPECT_EQ (changes.log.names.size(), 9u);
    // Only the last two positions are pinned; the order among the seven stored reports before them
    // is left open.
    EXPECT_EQ (std::vector<std::string> (changes.log.names.end() - 2, changes.log.names.end()),
               (std::vector<std::string> { "zoomBoundsPreview", "spectrogramRangePreview" }));
}

TEST_F (ViewStateTest, CopyFromPointsThePreviewsAtTheLoadedRanges)
{
    ViewState viewState (node, &undo);
    // Both previews start at ranges unlike the ones loaded below, so finding the loaded values in
    // them shows that copyFrom moved them.
    viewState.zoomBoundsPreview = seconds (1.0, 2.0);
    viewState.spectrogramRangePreview = hertz (1.0, 2.0);

    juce::ValueTree stored (IDs::VIEWSTATE);
    stored.setProperty (IDs::zoomBounds, velmora::StoredForm<TimeRange>::toVar (seconds (30.0, 45.0)), nullptr);
    stored.setProperty (IDs::spectrogramRange, velmora::StoredForm<FrequencyRange>::toVar (hertz (60.0, 5000.0)), nullptr);
    stored.setProperty (IDs::zoomStepSize, "bar", nullptr);
    viewState.copyFrom (stored);

    EXPECT_EQ (viewState.zoomBounds.get(), seconds (30.0, 45.0));
    EXPECT_EQ (viewState.zoomBoundsPreview.get(), seconds (30.0, 45.0));
    EXPECT_EQ (viewState.spectrogramRangePreview.get(), hertz (60.0, 5000.0));
    EXPECT_EQ (viewState.zoomStepSize.get(), ViewState::ZoomStepSize::bar);
    EXPECT_TRUE (viewState.isFocusExpanded.get()) << "always-present properties the file lacks come back with their default";

    // An invalid tree counts as a state with no properties: the loaded ranges and zoom step
    // disappear and the five defaults return.
    viewState.copyFrom (juce::ValueTree());
    EXPECT_EQ (propertiesOf (node), newViewState);
}

TEST_F (ViewStateTest, WindowValuesCarriedByAFileAreNotTakenIn)
{
    ViewState viewState (node, &undo);
    // The opposite of the false carried by the stored node below, so a value that is still true
    // afterwards shows the node's one was ignored.
    viewState.isInFullscreenMode = true;

    juce::ValueTree stored (IDs::VIEWSTATE);
    stored.setProperty (IDs::mainWindowContent, "preferencesView", nullptr);
    stored.setProperty (IDs::isInFullscreenMode, false, nullptr);
    stored.setProperty (IDs::helpMode, "overlay", nullptr);
    // The one stored property among the window values; its arrival proves that copyFrom did take
    // in the rest of the node.
    stored.setProperty (IDs::areChordsVisible, false, nullptr);
    viewState.copyFrom (stored);

    EXPECT_FALSE (viewState.areChordsVisible.get());
    // Ignoring the window values is not enough: they must not be copied onto the stored node
    // either, where they would be kept with it.
    EXPECT_FALSE (node.hasProperty (IDs::mainWindowContent));
    EXPECT_FALSE (node.hasProperty (IDs::isInFullscreenMode));
    EXPECT_FALSE (node.hasProperty (IDs::helpMode));
    EXPECT_TRUE (viewState.isInFullscreenMode.get());
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::none);
}

TEST_F (ViewStateTest, LibrarySelectionAndDeletionNotifyEveryCallLastRegisteredFirst)
{
    ViewState viewState (node, &undo);
    LoggingViewListener first, second;
    std::vector<std::string> order;

    struct OrderListener : ViewState::Listener
    {
        // Both instances append to the same vector by reference, which makes the order between
        // listeners visible; separate logs would only show that each was called.
        OrderListener (std::string n, std::vector<std::string>& o) : name (std::move (n)), log (o) {}
        void selectedLibraryItemChanged() override { log.push_back (name); }
        std::string name;
        std::vector<std::string>& log;
    } a ("a", order), b ("b", order);

    viewState.addListener (&first);
    viewState.addListener (&a);
    viewState.addListener (&b);

    // The same item is selected twice on purpose: each call notifies, even when the selection
    // stays the same.
    viewState.setSelectedLibraryItem (LibraryItem { "song-7" });
    viewState.setSelectedLibraryItem (LibraryItem { "song-7" });
    viewState.notifyLibraryItemDeleted ("song-3");

    EXPECT_EQ (first.log, (std::vector<std::string> { "selected", "selected", "deleted:song-3" }));
    // Two selections give two rounds of "b" then "a". The deletion adds nothing here because
    // OrderListener does not override libraryItemDeleted.
    EXPECT_EQ (order, (std::vector<std::string> { "b", "a", "b", "a" }));
    EXPECT_EQ (viewState.getSelectedLibraryItem().id, "song-7") << "a deletion notice changes nothing";

    viewState.removeListener (&first);
    viewState.removeListener (&a);
    viewState.removeListener (&b);
}

TEST (InitialSpectrogramRange, FromAQuarterToneBelowC2ToAQuarterToneAboveC5AtTheSongsTuning)
{
    // C2 - 50 cents is MIDI 35.5, C5 + 50 cents is MIDI 72.5.
    const auto hz = [] (double a4, double midi) { return a4 * std::pow (2.0, (midi - 69.0) / 12.0); };
    struct Case
    {
        double tuning;
        double expectedA4;
    };

    // A tuning of zero or below falls back to 440 Hz. For 440 the range is about 63.54 Hz to
    // 538.58 Hz; for 432 it scales down to about 62.39 Hz to 528.79 Hz.
    for (const auto c : { Case { 440.0, 440.0 }, Case { 432.0, 432.0 }, Case { 0.0, 440.0 }, Case { -5.0, 440.0 } })
    {
        // Adds the tuning to any failure message, since the checks below are the same for each
        // case.
        SCOPED_TRACE (c.tuning);
        const auto range = velmora::Lirado::Model::getInitialSpectrogramRange (Frequency (c.tuning));
        EXPECT_NEAR (range.getStart().getHz(), hz (c.expectedA4, 35.5), 1.0e-9);
        EXPECT_NEAR (range.getEnd().getHz(), hz (c.expectedA4, 72.5), 1.0e-9);
    }
}
} // namespace
