// Renders the application's buttons, switches, combo box popup, lists, spinner and icons in the
// light and the dark theme to "appearance-gallery-light.png" and "appearance-gallery-dark.png" in
// the test output folder, for people to look at.
#include "appearance/AppearanceFunctions.h"
#include "appearance/ColourScheme.h"
#include "appearance/ComboBoxLookAndFeel.h"
#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "appearance/TextButtons.h"
#include "kit/AlternatingList.h"
#include "kit/ColoredBox.h"
#include "kit/Spinner.h"

#include "MessagePump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

using namespace velmora::Lirado::Appearance;

namespace
{
// Feeds the list four fixed rows. Copies of a juce::Value share one underlying source, so an edit
// made through a returned Value also reaches the element in the array. getReference needs an index
// from 0 to 3.
class ListSource : public velmora::AlternatingList::ItemSource
{
public:
    int getNumItems() override { return values.size(); }
    juce::Value getItemValue (int index) override { return values.getReference (index); }
    // Row 1, "Chorus", stays selected whatever the user clicks, because selectionChanged stores
    // nothing. The picture therefore has one selected row beside plain ones.
    bool isItemSelected (int index) override { return index == 1; }
    bool isItemEditable (int) override { return true; }
    bool allowsMultipleSelection() override { return true; }
    void selectionChanged (juce::Range<int>) override {}

    juce::Array<juce::Value> values { juce::Value ("Verse"), juce::Value ("Chorus"), juce::Value ("Bridge"), juce::Value ("Outro") };
};

// Lays out the icons like words in a paragraph. paint owns the position and the height of the
// current row, and each drawIcon call advances them through its reference parameters.
class IconSheet : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        int x = 4, y = 4, rowHeight = 0;
// Expands to one drawIcon call for each entry of the list, in list order. The slots are read at
// paint time, so the sheet shows whichever set selectIconSet chose last.
#define LIRADO_ICON(member, name, widthInPixels, heightInPixels) drawIcon (g, ThemeIcons.member, x, y, rowHeight);
#include "appearance/IconList.inc"
#undef LIRADO_ICON
    }

private:
    void drawIcon (juce::Graphics& g, const char* svg, int& x, int& y, int& rowHeight)
    {
        auto drawable = createDrawableFromIcon (svg);
        // An icon without a usable drawable is skipped before the position moves, so it leaves no
        // gap.
        if (drawable == nullptr)
            return;

        auto bounds = drawable->getDrawableBounds();
        // Wide artwork is shrunk to 60 pixels with its proportions kept: 120 x 40 becomes 60 x 20.
        if (bounds.getWidth() > 60.0f)
            bounds = bounds.withSize (60.0f, 60.0f * bounds.getHeight() / bounds.getWidth());

        // Starts a new row when the icon would cross the right margin. At a width of 880 the limit
        // is 876, so a 60-pixel icon at x = 820 would end at 880 and wraps.
        if (x + (int) bounds.getWidth() > getWidth() - 4)
        {
            x = 4;
            y += rowHeight + 6;
            rowHeight = 0;
        }

        // Only the size of the bounds is used here. The artwork's own origin is dropped in favour
        // of the running position.
        drawable->drawWithin (g, { (float) x, (float) y, bounds.getWidth(), bounds.getHeight() }, juce::RectanglePlacement::centred, 1.0f);
        x += (int) bounds.getWidth() + 6;
        // The tallest icon of a row decides how far down the next row starts.
        rowHeight = juce::jmax (rowHeight, (int) bounds.getHeight());
    }
};

// Shows the widgets side by side, many of them in both their off and on states. The icon buttons
// read ThemeIcons in their member initialisers, so selectIconSet has to run before a Gallery is
// constructed.
class Gallery : public velmora::ColoredBox
{
public:
    explicit Gallery (int theme) : velmora::ColoredBox (0x3000036), comboLookAndFeel (&combo, theme == darkTheme, theme == darkTheme)
    {
        // The combo box gets a look-and-feel of its own, so the scheme has to be applied to that
        // object as well as to the default one.
        applyColourScheme (theme, comboLookAndFeel);

        bottomBar.setButtonText ("Library");
        bottomBarOn.setButtonText ("Song");
        bottomBarOn.setToggleState (true, juce::dontSendNotification);
        overlay.setButtonText ("OK");
        overlayDisabled.setButtonText ("Cancel");
        overlayDisabled.setEnabled (false);
        sidebar.setButtonText ("Sections");
        sidebarOn.setButtonText ("Bookmarks");
        sidebarOn.setToggleState (true, juce::dontSendNotification);
        settings.setButtonText ("Audio");
        settingsOn.setButtonText ("Display");
        settingsOn.setToggleState (true, juce::dontSendNotification);
        inward.setButtonText ("Export");
        inwardOn.setButtonText ("Loop");
        inwardOn.setToggleState (true, juce::dontSendNotification);
        edit.setButtonText ("Draw");
        editOn.setButtonText ("Select");
        editOn.setToggleState (true, juce::dontSendNotification);
        switchOn.setToggleState (true, juce::dontSendNotification);
        rightBarOn.setToggleState (true, juce::dontSendNotification);
        rightBarAccentOn.setToggleState (true, juce::dontSendNotification);

        // Children are painted in the order they are added, so each backdrop has to come before
        // the widgets that lie on it.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &bottomBarBackdrop, &bottomBar, &bottomBarOn, &overlay, &overlayDisabled, &sidebar, &sidebarOn, &settings, &settingsOn,
                 &inward, &inwardOn, &edit, &editOn, &switchOff, &switchOn, &topBarBackdrop, &menuButton, &rightBarOn, &rightBarAccentOn,
                 &combo, &list, &spinnerBackdrop, &spinner, &icons })
            addAndMakeVisible (c);

        combo.setLookAndFeel (&comboLookAndFeel);
        // This lookup goes through the look-and-feel set on the line above. In the other order it
        // would not find this scheme's colour.
        combo.setColour (juce::ComboBox::textColourId, combo.findColour (0x3000001));
        // Item ids count from 1, since JUCE keeps 0 for "nothing selected". "Bars" gets id 4 and
        // is disabled below, while id 2, "Eighth notes", is selected.
        combo.addItemList ({ "Quarter notes", "Eighth notes", "Sixteenth notes", "Bars" }, 1);
        combo.setItemEnabled (4, false);
        combo.setSelectedId (2, juce::dontSendNotification);

        list.setItemSource (&listSource);
        for (int i = 0; i < 6; ++i)
            spinner.addItem (i + 1, juce::String (1 << i));
        spinner.setSelectedIndex (2);

        // Triggers resized(), which places the children. The window later takes its size from this
        // one.
        setSize (900, 620);
    }

    ~Gallery() override
    {
        // Members are destroyed in reverse order, so comboLookAndFeel goes before combo. The popup
        // is closed and the pointer cleared first, or the combo box would be left pointing at a
        // destroyed object.
        combo.hidePopup();
        combo.setLookAndFeel (nullptr);
        list.setItemSource (nullptr);
    }

    void resized() override
    {
        // Places components of equal size with gaps of 10 pixels. Four of width 120 starting at x
        // = 10 land at 10, 140, 270 and 400.
        auto row = [] (std::initializer_list<juce::Component*> components, int x, int y, int w, int h)
        {
            for (auto* c : components)
            {
                c->setBounds (x, y, w, h);
                x += w + 10;
            }
        };
        row ({ &bottomBar, &bottomBarOn, &overlay, &overlayDisabled }, 10, 10, 120, 40);
        // Spans the first two buttons of the row and the gap between them: 120 + 10 + 120 = 250.
        bottomBarBackdrop.setBounds (10, 10, 250, 40);
        row ({ &sidebar, &sidebarOn, &settings, &settingsOn }, 10, 60, 120, 36);
        row ({ &inward, &inwardOn, &edit, &editOn }, 10, 106, 120, 36);
        row ({ &switchOff, &switchOn }, 10, 152, 90, 30);
        row ({ &menuButton, &rightBarOn, &rightBarAccentOn }, 220, 152, 44, 44);
        // Copies the menu button's bounds, so it has to follow the row that positions that button.
        topBarBackdrop.setBounds (menuButton.getBounds());
        combo.setBounds (540, 10, 220, 36);
        list.setBounds (10, 210, 240, 200);
        spinnerBackdrop.setBounds (270, 210, 80, 90);
        spinner.setBounds (270, 210, 80, 90);
        icons.setBounds (10, 420, 880, 190);
    }

    juce::ComboBox combo; // before its look-and-feel, which registers with it
    ComboBoxLookAndFeel comboLookAndFeel;
    velmora::ColoredBox bottomBarBackdrop { 0x3000000 };
    velmora::ColoredBox topBarBackdrop { 0x3000000 }; // the menu button's icons are drawn for the top bar
    BottomBarTextButton bottomBar { "bottom" }, bottomBarOn { "bottomOn" };
    OverlayButton overlay, overlayDisabled;
    SidebarTextButton sidebar, sidebarOn;
    SettingsButton settings, settingsOn;
    InwardShadowTextButton inward, inwardOn;
    EditToolbarButton edit, editOn;
    SettingsToggleButton switchOff, switchOn;
    IconButton menuButton { IconButton::Options { "MainMenu", ThemeIcons.HamMen0, ThemeIcons.HamMen1, -1, -1,
                                                  juce::DropShadow (juce::Colours::transparentBlack, 1, {}), false, 36 } };
    RightBarIconButton rightBarOn { "Mixer", ThemeIcons.Mixer_0, ThemeIcons.Mixer_1, false };
    RightBarIconButton rightBarAccentOn { "Keys", ThemeIcons.Keys_0, ThemeIcons.Keys_1, true };
    ListSource listSource;
    velmora::AlternatingList list;
    velmora::ColoredBox spinnerBackdrop { 0x300001d };
    velmora::Spinner spinner;
    IconSheet icons;
};
} // namespace

// The order inside the loop matters: icons and colours are set up before the gallery reads them,
// and the inner block destroys the window while the look-and-feel still exists.
TEST (AppearanceGallery, RendersBothThemes)
{
    for (const auto theme : { lightTheme, darkTheme })
    {
        const juce::String themeName = theme == darkTheme ? "dark" : "light";
        SCOPED_TRACE (themeName);

        selectIconSet (theme == darkTheme);
        velmora::RobotoTypefaceLookAndFeel lookAndFeel (true);
        applyColourScheme (theme, lookAndFeel);

        {
            juce::DocumentWindow window ("Gallery", juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (true);
            auto* gallery = new Gallery (theme);
            // The window takes ownership and deletes the gallery, so the raw pointer is valid only
            // inside this block. Passing true fits the window to the content.
            window.setContentOwned (gallery, true);
            window.setTopLeftPosition (20, 20);
            window.setVisible (true);
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return window.isShowing(); }));

            gallery->combo.showPopup();
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return gallery->combo.isPopupActive() && gallery->getNumChildComponents() > 23; }));
            lirado::test::pumpMessagesFor (300);

            const auto file = lirado::test::saveComponentSnapshot (*gallery, "appearance-gallery-" + themeName + ".png");
            EXPECT_TRUE (file.existsAsFile());

            // The popup opened inside the window, below the combo box, with 28-pixel items.
            auto* popup = gallery->getChildComponent (gallery->getNumChildComponents() - 1);
            // One pixel of overlap is allowed. The combo box ends at 10 + 36 = 46, so the popup
            // may start at 45.
            EXPECT_GE (popup->getY(), gallery->combo.getBottom() - 1);
            EXPECT_GE (popup->getHeight(), 4 * 28);

            // Closing the popup and running messages for a moment lets pending callbacks finish
            // while the gallery is still alive.
            gallery->combo.hidePopup();
            juce::PopupMenu::dismissAllActiveMenus();
            lirado::test::pumpMessagesFor (50);
        }

        // The look-and-feel is local to this pass, so the default is reset before it goes out of
        // scope.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // ThemeIcons is global, so the light set is put back for the tests that run afterwards.
    selectIconSet (false);
}
