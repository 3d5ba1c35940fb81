/*
 * Draws a button with one centred SVG icon on the sidebar's item background; makeOptions prepares
 * the base class's settings, and paintButton layers the two.
 */
#include "features/mainview/SidebarIconButton.h"

#include "appearance/AppearanceFunctions.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
Appearance::IconButton::Options makeOptions (const juce::String& name, const char* svg)
{
    Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = svg;
    options.secondSvg = nullptr;
    options.normalColourId = -1;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

SidebarIconButton::SidebarIconButton (const juce::String& name, const char* svg) : Appearance::IconButton (makeOptions (name, svg))
{
}

void SidebarIconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The background goes first, or it would cover the icon. Hover is read from the mouse itself,
    // not from the highlight argument, and false leaves child components out of the test.
    Appearance::drawItemBackground (*this, g, isMouseOver (false));
    Appearance::IconButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace velmora::Lirado::Features::MainView
