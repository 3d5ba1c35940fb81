// The plug-in page in the preferences and in the plug-in window's settings overlay, over a known list
// of descriptions of the zam-plugins bundles: the "No plug-in" entry, formats told apart, a stored
// path in another letter case, choices stored on the page or through OK, Cancel, the guarded close
// callback, the way to the full page, and the heights of both forms.
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "model/Model.h"
#include "overlays/SelectPluginOverlay.h"
#include "overlays/preferences/PluginSettings.h"
#include "plugins/PluginController.h"

using namespace velmora::Lirado::Features::Preferences;
using velmora::Lirado::SelectPluginOverlay;

namespace lirado::test
{
namespace
{
// The ids come from the name alone, so the VST and the VST3 of "ZamComp" share both ids and differ
// only in format and path: "/usr/lib/lxvst/ZamComp.so" against "/usr/lib/vst3/ZamComp.vst3". Any
// format other than "VST3" gets the first kind of path.
juce::PluginDescription makeDescription (const juce::String& name, const juce::String& format)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = format;
    description.manufacturerName = "Zam";
    description.category = "Fx";
    description.fileOrIdentifier = format == "VST3" ? "/usr/lib/vst3/" + name + ".vst3" : "/usr/lib/lxvst/" + name + ".so";
    description.uniqueId = name.hashCode();
    description.deprecatedUid = name.hashCode();
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

class PluginSettingsTest : public PreferencesFixture
{
protected:
    velmora::Lirado::PluginController& plugins() { return *app->getController<velmora::Lirado::PluginController>(); }
    velmora::Lirado::Model::Settings& settings() { return app->getModel().getSettings(); }

    /** Makes the known list hold exactly `descriptions`. */
    void setKnownPlugins (const juce::Array<juce::PluginDescription>& descriptions)
    {
        // The scan result is merged into the list, so the list is emptied first; otherwise
        // plug-ins from an earlier call in the same test could stay beside the new ones.
        plugins().getKnownPluginList().clear();
        juce::KnownPluginList list;
        for (const auto& description : descriptions)
            list.addType (description);
        plugins().mergeScanResult (list);
        // A KnownPluginList reports changes through posted messages, so an open page hears of the
        // new list only once messages are pumped.
        pumpMessagesFor (20);
    }

    // Goes by index, in the order shown, while the tests select by item id. With "No plug-in" as
    // id 1, the entry at index 1 has id 2.
    static juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // Builds one of the two forms: true gives the preferences page, false the form used in the
    // plug-in window. The caller owns the page and the window is handed only its address. The
    // height comes from the page itself, so no row is cut off.
    std::unique_ptr<PluginSettings> makePage (bool preferencesPage)
    {
        auto page = std::make_unique<PluginSettings> (*app, preferencesPage, [this] { ++selectionChanges; }, makeServices().chooseFile);
        page->setSize (900, page->getContentHeight());
        showInWindow (*page);
        return page;
    }

    /** The project's plug-in as the engine state holds it, or nothing. */
    std::optional<juce::PluginDescription> projectPlugin()
    {
        // Nothing is returned only when there is no state at all. A state for "No plug-in" still
        // yields a description, one with an empty name, and the overlay tests depend on that
        // difference.
        const auto state = app->getModel().getFile().engineState.pluginState.get();
        if (! state.hasValue())
            return std::nullopt;
        return state.getValue().getPluginDescription();
    }

    int selectionChanges = 0;
};

TEST_F (PluginSettingsTest, EmptyKnownListOffersOnlyNoPlugin)
{
    setKnownPlugins ({});

    // Both forms must start on id 1, the fixed entry, when the list is empty and no plug-in is
    // stored.
    for (const bool preferencesPage : { true, false })
    {
        auto page = makePage (preferencesPage);
        EXPECT_EQ (itemTexts (page->getPluginBox()), juce::StringArray ("No plug-in")) << preferencesPage;
        EXPECT_EQ (page->getPluginBox().getSelectedId(), 1) << preferencesPage;
        EXPECT_EQ (page->getPluginBox().getText(), "No plug-in");
    }
}

TEST_F (PluginSettingsTest, FormatsAreToldApartAndAStoredPathInAnotherCaseIsTicked)
{
    setKnownPlugins ({ makeDescription ("ZamComp", "VST"), makeDescription ("ZamComp", "VST3"), makeDescription ("ZamDelay", "VST3") });
    auto stored = makeDescription ("ZamComp", "VST3");
    // Only the path changes, to "/USR/LIB/VST3/ZAMCOMP.VST3"; name, format and ids stay. The match
    // must therefore ignore letter case in the path, yet still pick the VST3 entry (id 3) and not
    // the VST one (id 2).
    stored.fileOrIdentifier = stored.fileOrIdentifier.toUpperCase();
    settings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (stored);

    auto page = makePage (true);
    EXPECT_EQ (itemTexts (page->getPluginBox()), (juce::StringArray { "No plug-in", "ZamComp (VST)", "ZamComp (VST3)", "ZamDelay (VST3)" }));
    EXPECT_EQ (page->getPluginBox().getSelectedId(), 3);
    // The search path row takes 144 of these 356 px. The overlay's form hides that row and is 180
    // px high.
    EXPECT_EQ (page->getContentHeight(), 356);
    EXPECT_EQ (page->getSearchPathRow().getHeight(), 144);
    EXPECT_TRUE (page->getWindowPinningRow().isVisible());
    EXPECT_TRUE (page->getStartupSearchRow().isVisible());
    saveComponentSnapshot (*page, "plugin-settings-page.png");

    // A stored plug-in the list no longer knows leaves the box without a selection.
    settings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (makeDescription ("ZamGate", "VST3"));
    // A JUCE combo box answers id 0 when nothing is selected. The page follows the setting, so the
    // test pumps messages until the box has caught up. The count of 4 below shows that the missing
    // plug-in was not added as an entry.
    EXPECT_TRUE (pumpUntil ([&] { return page->getPluginBox().getSelectedId() == 0; }));
    EXPECT_EQ (page->getPluginBox().getNumItems(), 4);
}

TEST_F (PluginSettingsTest, PreferencesViewStoresTheChoiceAtOnce)
{
    setKnownPlugins ({ makeDescription ("ZamComp", "VST3"), makeDescription ("ZamDelay", "VST3") });
    auto& view = openPreferences();
    view.showPluginSettings();
    auto& page = view.getContent()->getPluginSettings();
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getContentHeight(), 356);

    // With a synchronous notification the page's handler has run before this call returns, so the
    // setting can be read on the next line without pumping. Id 3 is the second plug-in, after "No
    // plug-in" (1) and ZamComp (2).
    page.getPluginBox().setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (settings().defaultPluginDescription.get().hasValue());
    EXPECT_EQ (settings().defaultPluginDescription.get().getValue().name, "ZamDelay");
    EXPECT_TRUE (pumpUntil ([&] { return page.getPluginBox().getSelectedId() == 3; }));

    // "No plug-in" leaves no default at all.
    page.getPluginBox().setSelectedId (1, juce::sendNotificationSync);
    // Here "No plug-in" clears the optional. In the project the same choice is stored as a state
    // with an empty description.
    EXPECT_FALSE (settings().defaultPluginDescription.get().hasValue());

    // A new known list refills the box and keeps the stored choice.
    page.getPluginBox().setSelectedId (2, juce::sendNotificationSync);
    // ZamAutoSat takes the place before ZamComp, so ZamComp moves from id 2 to id 3. Keeping the
    // old id would silently select ZamAutoSat, which is why the check below compares the text.
    setKnownPlugins ({ makeDescription ("ZamAutoSat", "VST3"), makeDescription ("ZamComp", "VST3"), makeDescription ("ZamDelay", "VST3") });
    EXPECT_EQ (itemTexts (page.getPluginBox()), (juce::StringArray { "No plug-in", "ZamAutoSat (VST3)", "ZamComp (VST3)", "ZamDelay (VST3)" }));
    EXPECT_EQ (page.getPluginBox().getText(), "ZamComp (VST3)");
}

// Runs the overlay with a callback that only counts, so closing does not destroy it. A test can go
// on using the overlay after a close and decides itself when it goes.
class SelectPluginOverlayTest : public PluginSettingsTest
{
protected:
    /** Counts the calls and keeps the project's plug-in as it stood when the overlay closed. */
    std::function<void()> makeCloseCallback()
    {
        return [this]
        {
            ++closes;
            // Read inside the callback, because a look at the project after the close could not
            // tell whether the plug-in was stored before or after it.
            pluginAtClose = projectPlugin();
        };
    }

    // The caller owns the overlay while the window shows it, so a test that ends with the overlay
    // still shown clears the window's content first.
    std::unique_ptr<SelectPluginOverlay> makeOverlay()
    {
        auto overlay = std::make_unique<SelectPluginOverlay> (*app, makeCloseCallback());
        overlay->setSize (900, 600);
        showInWindow (*overlay);
        return overlay;
    }

    int closes = 0;
    std::optional<juce::PluginDescription> pluginAtClose;
};

TEST_F (SelectPluginOverlayTest, NoPluginThenOkStoresAnEmptyStateBeforeTheClose)
{
    setKnownPlugins ({ makeDescription ("ZamComp", "VST3") });
    // The state holds five bytes, so that the size of 0 checked at the end proves that the old
    // data was dropped along with the plug-in.
    app->getModel().getFile().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
        velmora::Lirado::Model::PluginState (makeDescription ("ZamComp", "VST3"), juce::MemoryBlock ("state", 5)));

    auto overlay = makeOverlay();
    auto& page = overlay->getPage();
    EXPECT_EQ (page.getContentHeight(), 180);
    EXPECT_EQ (overlay->getTitleLabel().getText(), "PLUG-IN SETUP");
    EXPECT_EQ (page.getPluginRow().getLabel().getText(), "INPUT PLUG-IN");
    EXPECT_EQ (page.getPluginBox().getSelectedId(), 2);
    // The box already stands on the project's plug-in, and OK stays disabled until a choice is
    // made in the box.
    EXPECT_FALSE (overlay->getOkButton().isEnabled());
    EXPECT_FALSE (page.getChangeWarning().isVisible());
    EXPECT_FALSE (page.getSearchPathRow().isVisible());

    page.getPluginBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (overlay->getOkButton().isEnabled());
    EXPECT_TRUE (page.getChangeWarning().isVisible());
    saveComponentSnapshot (*overlay, "select-plugin-overlay-changed.png");

    // Back to the project's plug-in: no warning, OK stays enabled.
    page.getPluginBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (page.getChangeWarning().isVisible());
    EXPECT_TRUE (overlay->getOkButton().isEnabled());

    page.getPluginBox().setSelectedId (1, juce::sendNotificationSync);
    // triggerClick posts the click, so nothing has happened yet when it returns; the wait below
    // lets both the click and the close run.
    overlay->getOkButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return closes == 1; }));
    // The empty state is stored before the close callback runs.
    ASSERT_TRUE (pluginAtClose.has_value());
    // The value is present but its name is empty: the project holds a state that says "no
    // plug-in", not a missing state.
    EXPECT_TRUE (pluginAtClose->name.isEmpty());
    EXPECT_EQ (app->getModel().getFile().engineState.pluginState.get().getValue().getState().getSize(), 0u);
    // Takes the overlay out of the window before the local pointer destroys it at the end of the
    // test.
    app->getMainWindow().setContent (nullptr);
}

TEST_F (SelectPluginOverlayTest, CancelStoresNothingAndAGoneOverlayCallsNothing)
{
    setKnownPlugins ({ makeDescription ("ZamComp", "VST3"), makeDescription ("ZamDelay", "VST3") });
    app->getModel().getFile().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
        velmora::Lirado::Model::PluginState (makeDescription ("ZamComp", "VST3"), juce::MemoryBlock()));

    auto overlay = makeOverlay();
    // ZamDelay is chosen but not confirmed, so both checks below must still find ZamComp: at the
    // moment of the close and afterwards.
    overlay->getPage().getPluginBox().setSelectedId (3, juce::sendNotificationSync);
    overlay->getCancelButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return closes == 1; }));
    ASSERT_TRUE (pluginAtClose.has_value());
    EXPECT_EQ (pluginAtClose->name, "ZamComp");
    EXPECT_EQ (projectPlugin()->name, "ZamComp");

    // OK, then the overlay goes before the posted close runs.
    overlay->getPage().getPluginBox().setSelectedId (3, juce::sendNotificationSync);
    // Calling onClick directly runs the handler now, so the choice is stored while the close is
    // still waiting in the message queue. triggerClick would post the click itself, and the
    // overlay would be gone before the handler ran.
    overlay->getOkButton().onClick();
    app->getMainWindow().setContent (nullptr);
    overlay.reset();
    // Gives the posted close its chance to run. The count must stay at the 1 left by Cancel, while
    // the project already holds ZamDelay: losing the overlay cancels the callback, not the stored
    // choice.
    pumpMessagesFor (50);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (projectPlugin()->name, "ZamDelay");
}

TEST_F (SelectPluginOverlayTest, SettingsButtonOpensThePluginGroupAndClosesTheWindow)
{
    // Set to true first, so that the false checked below can only come from the button.
    app->getModel().getFile().viewState.isPluginWindowShown = true;
    auto overlay = makeOverlay();
    auto& button = overlay->getPage().getSettingsButton();
    EXPECT_TRUE (button.isVisible());
    EXPECT_GT (button.getWidth(), 0);
    button.onClick();

    // This is the application's own view, not a page built by the fixture, so the test covers the
    // whole way from the overlay's button to the preferences feature.
    auto& view = getApplicationView();
    EXPECT_TRUE (pumpUntil ([&] { return view.isShowing(); }));
    EXPECT_FALSE (app->getModel().getFile().viewState.isPluginWindowShown.get());
    auto& content = *view.getContent();
    // The general group is checked too, since it is open in a fresh view: the button must collapse
    // the others and not merely expand the plug-in group.
    EXPECT_TRUE (content.getHeader (Content::pluginGroup).isExpanded());
    EXPECT_FALSE (content.getHeader (Content::generalGroup).isExpanded());
}

TEST_F (SelectPluginOverlayTest, OkOnTheProjectsOwnPluginKeepsItsState)
{
    setKnownPlugins ({ makeDescription ("ZamComp", "VST3"), makeDescription ("ZamDelay", "VST3") });
    app->getModel().getFile().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
        velmora::Lirado::Model::PluginState (makeDescription ("ZamComp", "VST3"), juce::MemoryBlock ("state", 5)));
    auto& viewState = app->getModel().getFile().viewState;
    viewState.isPluginWindowShown = true;
    viewState.pluginWindowShowsSettings = true;

    // Another plug-in chosen, then the project's own again: OK is enabled and changes nothing.
    auto overlay = makeOverlay();
    // Selecting id 2 straight away would be no change, as the box already stands there, and OK
    // would stay disabled. The detour over id 3 enables it.
    overlay->getPage().getPluginBox().setSelectedId (3, juce::sendNotificationSync);
    overlay->getPage().getPluginBox().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (overlay->getOkButton().isEnabled());
    overlay->getOkButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return closes == 1; }));

    const auto stored = app->getModel().getFile().engineState.pluginState.get();
    ASSERT_TRUE (stored.hasValue());
    EXPECT_EQ (stored.getValue().getPluginDescription().name, "ZamComp");
    // The name alone would also match a newly made state of the same plug-in. Comparing the five
    // bytes shows that the project's own state was left in place.
    EXPECT_EQ (stored.getValue().getState(), juce::MemoryBlock ("state", 5));
    app->getMainWindow().setContent (nullptr);
}
} // namespace
} // namespace lirado::test
