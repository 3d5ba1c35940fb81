#pragma once

#include "appearance/IconButton.h"

namespace velmora::Lirado::Views
{
/** Options of the icon buttons in the top bar, the menus and the main view: the images keep their SVG
    colours, cast no shadow and sit centred (justification 36); `secondSvg` is the toggled-on image.
    [any thread] Allocates the name. */
inline Appearance::IconButton::Options makeIconButtonOptions (const juce::String& name, const char* normalSvg,
                                                              const char* secondSvg = nullptr)
{
    Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = normalSvg;
    options.secondSvg = secondSvg;
    options.normalColourId = -1;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = 36;
    return options;
}
} // namespace velmora::Lirado::Views
