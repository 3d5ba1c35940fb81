/*
 * Puts a drop-up menu button and two up/down editors on one plain panel, shows the panel in a
 * window, opens the menu and saves a picture of the panel. On the way the open menu's place is
 * checked against the button in screen coordinates, which is why the window has to be showing
 * first.
 */
#include "SharedControlsTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "features/mainview/UpDownEditor.h"

using namespace shared_controls_test;
using lirado::test::pumpMessagesUntil;

TEST (SharedControlsScreenshot, DropUpMenuAndUpDownEditors)
{
    ControlsContext context;

    struct Picture : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000032)); }
    } picture;
    picture.setSize (520, 300);

    TestButtonWithMenu button (context.commandManager);
    picture.addAndMakeVisible (button);
    button.setBounds (60, 200, 48, 48);

    velmora::Lirado::Features::MainView::SidebarUpDownEditor sidebarEditor;
    picture.addAndMakeVisible (sidebarEditor);
    sidebarEditor.setBounds (200, 40, 120, 48);
    sidebarEditor.label.setText ("C#", juce::dontSendNotification);

    velmora::Lirado::UpDownEditor<velmora::LabelAlignedToBaseline> tempoEditor (0x300003b, true);
    picture.addAndMakeVisible (tempoEditor);
    tempoEditor.setBounds (200, 180, 150, 48);
    tempoEditor.label.setColour (juce::Label::textColourId, picture.findColour (0x300001d));
    tempoEditor.label.addText ("120", juce::Font (28.0f));
    tempoEditor.label.addText (" BPM", juce::Font (14.0f));

    juce::DocumentWindow window ("shared controls", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    // The window only borrows the panel. The panel and its controls are declared before the
    // window, so at the end of the test the window is destroyed first and does not outlive its
    // content.
    window.setContentNonOwned (&picture, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }, 3000));

    button.openMenu();
    ASSERT_TRUE (button.isMenuOpen());
    auto* menu = button.shownToken.getOverlay();
    ASSERT_NE (menu, nullptr);
    // The right edges align and the menu stands on the button's top edge: with the button at 60,
    // 200 in the panel, the menu covers x -39 .. 108 and y 119 .. 200 there.
    EXPECT_EQ (menu->getScreenBounds(), juce::Rectangle<int> (button.getScreenX() + 48 - 147, button.getScreenY() - 81, 147, 81));

    const auto file = lirado::test::saveComponentSnapshot (picture, "shared-controls.png");
    EXPECT_TRUE (file.existsAsFile());

    button.shownToken.hide (false, true);
    EXPECT_FALSE (button.isMenuOpen());
}
