#pragma once

#include "appearance/IconButton.h"

namespace velmora::Lirado::Features::MainView
{
/** An icon button of the project sidebar: a chevron of the active icon set in its own colours,
    centred on an item background whose frame brightens while the mouse is over the button.
    [message thread] */
class SidebarIconButton : public Appearance::IconButton
{
public:
    /** A button named `name` showing `svg` (not owned, may be null). */
    SidebarIconButton (const juce::String& name, const char* svg);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace velmora::Lirado::Features::MainView
