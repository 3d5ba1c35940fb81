/*
 * Builds the bar's play button from an off and an on icon and keeps it centred.
 */
#include "features/libraryview/BottomBar.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Features::LibraryView
{
BottomBar::BottomBar (juce::ApplicationCommandManager& commandManager) : velmora::ColoredBox (0x3000000)
{
    Appearance::IconButton::Options options;
    options.name = "Play";
    options.normalSvg = Appearance::ThemeIcons.PlayOff;
    options.secondSvg = Appearance::ThemeIcons.PlayOn;
    playButton = std::make_unique<Appearance::IconButton> (options);
    playButton->setCommandToTrigger (&commandManager, playCommandId, true);
    addAndMakeVisible (*playButton);
}

// Defined here because the header only forward-declares IconButton, and unique_ptr needs the
// complete type to delete it.
BottomBar::~BottomBar() = default;

juce::Button& BottomBar::getPlayButton()
{
    return *playButton;
}

void BottomBar::resized()
{
    // Row: the 64-pixel button with 16 pixels on either side, centred, as high as the bar.
    const int buttonWidth = 64;
    // At a width of 400, x is (400 - 96) / 2 + 16 = 168, so the button spans 168 to 232.
    const int x = (getWidth() - (buttonWidth + 32)) / 2 + 16;
    playButton->setBounds (x, 0, buttonWidth, getHeight());
}
} // namespace velmora::Lirado::Features::LibraryView
