// The preferences view: the six groups and their heights, collapsing and expanding, the jumps to the
// plug-in and the audio group, Escape, and the round trip through the application: open by command, switch a
// setting, re-bind a shortcut, leave, find both in the settings file and the shortcut again after a
// new start. Pictures of the view in both themes.
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "features/CommandIds.h"
#include "model/Model.h"

using namespace velmora::Lirado::Features::Preferences;
using ColourTheme = velmora::Lirado::Model::Settings::ColourTheme;
using ViewState = velmora::Lirado::Model::ViewState;

namespace lirado::test
{
namespace
{
class PreferencesViewTest : public PreferencesFixture
{
protected:
    // Adds up all pages, collapsed or not, so the sum matches the column only while every group is
    // expanded.
    static int sumOfPageHeights (Content& content)
    {
        int sum = 0;
        for (int i = 0; i < Content::numGroups; ++i)
            sum += content.getPage (i).getContentHeight();
        return sum;
    }
};

TEST_F (PreferencesViewTest, AFreshViewShowsEveryGroupAndCollapsingRestoresExactly)
{
    auto& content = *openPreferences().getContent();

    EXPECT_EQ (content.getPage (Content::generalGroup).getContentHeight(), 660);
    EXPECT_EQ (content.getPage (Content::defaultAppsGroup).getContentHeight(), 120);
    EXPECT_EQ (content.getPage (Content::projectLibraryGroup).getContentHeight(), 180);
    EXPECT_EQ (content.getPage (Content::pluginGroup).getContentHeight(), 356);
    // The system's devices are in use: the device rows are hidden.
    EXPECT_EQ (content.getPage (Content::audioGroup).getContentHeight(), 120);

    const auto fresh = content.getHeight();
    // The 276 px are what the six groups take without their pages, 46 px each.
    EXPECT_EQ (fresh, 276 + sumOfPageHeights (content));

    for (int i = 0; i < Content::numGroups; ++i)
    {
        EXPECT_TRUE (content.getHeader (i).isExpanded()) << i;
        EXPECT_TRUE (content.getPage (i).isVisible()) << i;
    }

    EXPECT_EQ (content.getHeader (Content::generalGroup).getTitleLabel().getText(), "GENERAL SETTINGS");

    click (content.getHeader (Content::generalGroup).getCollapseButton());
    // Only the page's 660 px go; the group's own 46 px stay, as its header is still shown.
    EXPECT_EQ (content.getHeight(), fresh - 660);
    EXPECT_FALSE (content.getPage (Content::generalGroup).isVisible());

    // Starts at 1 because the general group, just collapsed, has index 0.
    for (int i = 1; i < Content::numGroups; ++i)
        EXPECT_TRUE (content.getHeader (i).isExpanded()) << i;

    // The default-apps header moved up by the general page's height: above it now stand two groups
    // and the plug-in page.
    EXPECT_EQ (content.getHeader (Content::defaultAppsGroup).getY(), 10 + 2 * 46 + 356);

    click (content.getHeader (Content::generalGroup).getCollapseButton());
    EXPECT_EQ (content.getHeight(), fresh);
    EXPECT_TRUE (content.getPage (Content::generalGroup).isVisible());
    // The page comes back to the same place, 10 px in from either side, which the total height
    // alone would not show.
    EXPECT_EQ (content.getPage (Content::generalGroup).getBounds(), juce::Rectangle<int> (10, 40, content.getWidth() - 20, 660));
}

TEST_F (PreferencesViewTest, ShowPluginSettingsLeavesOnlyThePluginGroupOpenWithItsHeaderAtTheTop)
{
    auto& view = openPreferences();
    auto& content = *view.getContent();
    auto& viewport = *view.getViewport();

    // Short enough that the collapsed column still scrolls.
    view.setSize (900, 200);
    // The view starts scrolled elsewhere and with one group already collapsed, so the jump has to
    // set the position itself and must not toggle that group open again.
    viewport.setViewPosition (0, 400);
    click (content.getHeader (Content::defaultAppsGroup).getCollapseButton());

    view.showPluginSettings();

    for (int i = 0; i < Content::numGroups; ++i)
        EXPECT_EQ (content.getHeader (i).isExpanded(), i == Content::pluginGroup) << i;

    // All six groups at 46 px and the one open page make 632 px. The plug-in header then stands at
    // 10 + 46 = 56, and a view 200 px high can scroll that far; in a view taller than the column
    // the position would stay 0.
    EXPECT_EQ (content.getHeight(), 276 + 356);
    EXPECT_GT (content.getHeader (Content::pluginGroup).getY(), 0);
    EXPECT_EQ (viewport.getViewPositionY(), content.getHeader (Content::pluginGroup).getY());

    // Before initialise it does nothing.
    MainWindowContent empty;
    EXPECT_NO_THROW (empty.showPluginSettings());
    EXPECT_EQ (empty.getContent(), nullptr);
}

TEST_F (PreferencesViewTest, ShowAudioSettingsExpandsTheAudioGroupWithItsHeaderAtTheTop)
{
    auto& view = openPreferences();
    auto& content = *view.getContent();
    auto& viewport = *view.getViewport();
    view.setSize (900, 400);
    // Below the view: collapsed as a click would.
    content.getHeader (Content::audioGroup).getCollapseButton().setToggleState (false, juce::sendNotification);
    ASSERT_FALSE (content.getHeader (Content::audioGroup).isExpanded());
    const auto heightCollapsed = content.getHeight();

    view.showAudioSettings();

    // The other groups stay as they were; the audio page shows in the viewport.
    for (int i = 0; i < Content::numGroups; ++i)
        EXPECT_TRUE (content.getHeader (i).isExpanded()) << i;

    // Exactly one page was added, so no other group was opened or closed on the way.
    EXPECT_EQ (content.getHeight(), heightCollapsed + content.getPage (Content::audioGroup).getContentHeight());
    EXPECT_EQ (viewport.getViewPositionY(), content.getHeader (Content::audioGroup).getY());
    const auto shown = viewport.getViewArea();
    // Only the page's top line has to be inside the view. Asking for the whole page would tie the
    // test to the audio page's height.
    EXPECT_TRUE (shown.contains (content.getPage (Content::audioGroup).getBounds().withHeight (1))) << shown.toString();

    MainWindowContent empty;
    EXPECT_NO_THROW (empty.showAudioSettings());
}

TEST_F (PreferencesViewTest, EscapeReturnsToTheViewShownBeforeKeyboard)
{
    auto& viewState = app->getModel().getFile().viewState;
    ASSERT_TRUE (focusMainWindow());

    // Two different starting views, so that a fixed way back to either one would fail.
    for (const auto previous : { ViewState::MainWindowContent::libraryView, ViewState::MainWindowContent::mainView })
    {
        viewState.mainWindowContent = previous;
        auto& view = openPreferences();
        // The focus moves through the X server, which a loaded machine can keep waiting for seconds.
        ASSERT_TRUE (lirado::test::waitForKeyboardFocus (view, true));

        for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        {
            // Escape with a modifier held must not leave the view. It goes through the window's
            // peer, so it takes the same route through the keyboard focus as a real key.
            app->getMainWindow().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0));
            EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::preferencesView) << modifier;
        }

        EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
        EXPECT_EQ (viewState.mainWindowContent.get(), previous);
    }
}

TEST_F (PreferencesViewTest, CollapsingAKeyboardCategoryShrinksTheViewBySixtyPerRow)
{
    auto& content = *openPreferences().getContent();
    auto& keyboard = content.getKeyboardSettings();
    const auto before = content.getHeight();
    // Counted before the collapse, as the expected loss is 60 px for each row: 5 rows would take
    // 300 px. Without rows the height check would pass with nothing hidden, hence the assertion
    // below.
    const auto rows = (int) keyboard.getRows ("View").size();
    ASSERT_GT (rows, 0);

    auto* header = keyboard.getCategoryHeader ("View");
    ASSERT_NE (header, nullptr);
    // The click is posted, so the header changes only while messages are pumped, and the height is
    // read after that.
    header->getCollapseButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! header->isExpanded(); }));
    EXPECT_EQ (content.getHeight(), before - 60 * rows);
    for (auto* row : keyboard.getRows ("View"))
        EXPECT_FALSE (row->isVisible());

    header->getCollapseButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return header->isExpanded(); }));
    EXPECT_EQ (content.getHeight(), before);
}

TEST_F (PreferencesViewTest, TheWheelScrollsThePageOverAControlUntilTheControlIsClicked)
{
    ASSERT_TRUE (focusMainWindow());
    auto& view = openPreferences();
    auto& content = *view.getContent();
    auto& viewport = *view.getViewport();

    // "Note level when scrubbing", the last row of the general page, and the plug-in search path list,
    // given more folders than its 144 px show so that it could scroll itself.
    auto& fader = content.getGeneralSettings().getNoteLevelRow().getFader();
    auto& pathRow = content.getPluginSettings().getSearchPathRow().getValue();
    // The semicolons separate nine folders.
    pathRow.setSearchPath (juce::FileSearchPath ("/usr/lib/vst;/usr/lib/lxvst;/usr/local/lib/vst;/usr/local/lib/lxvst;/opt/vst;"
                                                 "/usr/lib/vst3;/usr/local/lib/vst3;/opt/vst3;/srv/vst3"));
    auto& pathList = pathRow.list;
    // Without this overflow the list could not scroll at all, and finding it unmoved under the
    // wheel would prove nothing.
    ASSERT_GT (pathList.getList().getHeight(), pathList.getHeight());

    const struct
    {
        const char* name;
        juce::Component& control;
        // What the wheel would change in the control itself.
        std::function<double()> reading;
        // The fader has to hold the focus itself, while for the list a focused child counts as
        // well.
        std::function<bool()> hasFocus;
        // The sign matters for the list: standing at its top it can only move down, which takes a
        // negative delta.
        float deltaOnceClicked;
    } cases[] = {
        { "fader", fader, [&fader] { return fader.getValue(); }, [&fader] { return fader.hasKeyboardFocus (false); }, 0.5f },
        { "search path list", pathList, [&pathList] { return (double) pathList.getViewport().getViewPositionY(); },
          [&pathList] { return pathList.hasKeyboardFocus (true); }, -0.5f },
    };

    auto& window = app->getMainWindow();
    auto* peer = window.getPeer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The control in the middle of the visible page, with room to scroll either way.
        const auto controlInContent = content.getLocalArea (&c.control, c.control.getLocalBounds());
        // Centres the control: with its centre at 900 in a viewport 600 px high the view moves to
        // 600. A control near the top would give a negative position, which is held at 0.
        viewport.setViewPosition (0, juce::jmax (0, controlInContent.getCentreY() - viewport.getHeight() / 2));
        pumpMessagesFor (20);
        // The wheel is sent to the control's centre, so the control must really be on screen
        // there; otherwise the event would reach something else.
        ASSERT_TRUE (viewport.getViewArea().contains (controlInContent));

        const auto wheelOverControl = [&] (float deltaY) {
            // The peer takes positions relative to the window, not to the control or the scrolled
            // page.
            const auto at = window.getLocalPoint (&c.control, c.control.getLocalBounds().getCentre()).toFloat();
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = deltaY;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
            pumpMessagesFor (20);
        };

        const auto value = c.reading();
        const auto position = viewport.getViewPositionY();
        wheelOverControl (-0.5f);
        EXPECT_EQ (c.reading(), value) << "scrolling past the control leaves it";
        EXPECT_GT (viewport.getViewPositionY(), position) << "the page scrolls instead";

        // Clicked, the control has the focus and takes the wheel.
        click (c.control);
        // Taking the wheel depends on the focus, so the test waits for the focus before it scrolls
        // again.
        ASSERT_TRUE (pumpUntil (c.hasFocus));
        // Read again after the click, so that a change made by the click itself is not taken for
        // one made by the wheel.
        const auto clicked = c.reading();
        const auto scrolled = viewport.getViewPositionY();
        wheelOverControl (c.deltaOnceClicked);
        EXPECT_NE (c.reading(), clicked);
        // The page must stay still now; otherwise one turn of the wheel would move both the
        // control and the page.
        EXPECT_EQ (viewport.getViewPositionY(), scrolled);
    }
}

TEST_F (PreferencesViewTest, RoundTripThroughTheApplicationKeyboard)
{
    constexpr int commandId = velmora::Lirado::CommandUtils::openFileFromDisk;
    const juce::KeyPress newKey ('k', juce::ModifierKeys::ctrlModifier, 0);
    auto& settings = app->getModel().getSettings();
    auto& viewState = app->getModel().getFile().viewState;
    ASSERT_TRUE (focusMainWindow());

    // Kept so that Escape can be checked to lead back to exactly this view.
    const auto before = viewState.mainWindowContent.get();
    auto& view = openPreferences();
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::preferencesView);
    auto& content = *view.getContent();

    // A switch, clicked.
    ASSERT_FALSE (settings.followPlayCursorOnStepSizeChange.get());
    // The cast is to a reference, so it throws if row 1 of the general page is no longer a switch.
    // Adding a row above it means changing this index.
    auto& toggle = dynamic_cast<ToggleSetting&> (content.getGeneralSettings().getRow (1));
    click (toggle.getButton());
    EXPECT_TRUE (settings.followPlayCursorOnStepSizeChange.get());

    // A shortcut, added through the popup with a real key press.
    auto* row = content.getKeyboardSettings().findRow (commandId);
    ASSERT_NE (row, nullptr);
    // The row's position is relative to the keyboard page, so the page's own position is added.
    // Taking off 100 leaves the row 100 px below the top edge, where it can be clicked.
    view.getViewport()->setViewPosition (0, row->getY() + content.getKeyboardSettings().getY() - 100);
    pumpMessagesFor (20);
    click (row->getValue().getAddButton());
    using EditOverlay = KeyboardSettings::CommandComponent::ValueComponent::EditOverlay;
    auto* popup = waitForOverlay<EditOverlay>();
    ASSERT_NE (popup, nullptr);
    // The key goes to whatever has the focus. Sent too early it would miss the popup.
    ASSERT_TRUE (pumpUntil ([popup] { return popup->hasKeyboardFocus (true); }));
    EXPECT_TRUE (app->getMainWindow().getPeer()->handleKeyPress (newKey));
    EXPECT_EQ (popup->getPressedKey(), newKey);
    click (popup->getOkButton());
    ASSERT_TRUE (pumpUntil ([this] { return findOverlays<EditOverlay>().isEmpty(); }));
    EXPECT_TRUE (app->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId).contains (newKey));
    // One shortcut was there before and one was added, so 2 entries show that the new key did not
    // replace the old one.
    ASSERT_TRUE (pumpUntil ([row] { return row->getValue().getNumKeyEntries() == 2; }));
    saveMainWindow ("PreferencesView-keyboard-light.png");

    // Escape leaves; leaving writes the settings file.
    view.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&view] { return view.hasKeyboardFocus (true); }));
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_EQ (viewState.mainWindowContent.get(), before);

    {
        juce::UndoManager undo;
        // A second model reads the file, so the checks see what was stored and not what the
        // running application holds in memory.
        velmora::Lirado::Model::Model stored (&undo);
        // The file is written on the settings controller's thread: the window does not wait for it.
        ASSERT_TRUE (pumpUntil ([&stored]
                                {
                                    // A successful load is not enough, because a settings file has
                                    // existed since the start. Only the switched value tells the
                                    // new file from that one, so the file is loaded again until it
                                    // shows.
                                    return stored.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), stored.getMixer())
                                           && stored.getSettings().followPlayCursorOnStepSizeChange.get();
                                }))
            << "leaving the preferences did not write the settings";
        const auto xml = stored.getSettings().keyPressMapping.get().createXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("KEYMAPPINGS"));
        // A single child means that only the added key was stored. The shortcut the command
        // already had is not repeated in the file.
        ASSERT_EQ (xml->getNumChildElements(), 1) << xml->toString();
        auto* mapping = xml->getChildElement (0);
        EXPECT_TRUE (mapping->hasTagName ("MAPPING"));
        // JUCE writes command ids in hexadecimal: an id of 26 is stored as "1a", which a decimal
        // read would take for 1.
        EXPECT_EQ (mapping->getStringAttribute ("commandId").getHexValue32(), commandId);
        EXPECT_EQ (juce::KeyPress::createFromDescription (mapping->getStringAttribute ("key")), newKey);
    }

    // Copied before the stop, for comparison with the next run. The references taken above belong
    // to the application that is about to stop, so the last checks go through app again.
    const auto expected = app->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    stopApplication();
    startApplication();
    EXPECT_EQ (app->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId), expected);
    EXPECT_TRUE (app->getModel().getSettings().followPlayCursorOnStepSizeChange.get());
}

TEST_F (PreferencesViewTest, PicturesInBothThemes)
{
    openPreferences();
    saveMainWindow ("PreferencesView-light.png");

    // The dark theme comes with a new start and a fresh settings file, so the view has to be
    // opened and fetched anew.
    restart (ColourTheme::dark);
    auto& view = openPreferences();
    saveMainWindow ("PreferencesView-dark.png");
    // Leaves 200 px above the library group's header, so the picture also shows the end of what
    // stands before it.
    view.getViewport()->setViewPosition (0, view.getContent()->getHeader (Content::projectLibraryGroup).getY() - 200);
    saveMainWindow ("PreferencesView-dark-lower.png");
}
} // namespace
} // namespace lirado::test
