#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Appearance
{
/** The colour theme numbers that `applyColourScheme` accepts: those of `Model::Settings::ColourTheme`. */
enum ColourThemeNumber
{
    lightTheme = 0,
    darkTheme = 1
};

/** Sets the application colour ids 0x3000000..0x3000058 and nine framework colour ids (labels, slider
    text boxes, scroll bars, popup menus) on `lookAndFeel` to the values of `theme` (0 light, 1 dark).
    Every id is overwritten, so applying one theme after the other leaves exactly the second one.
    Any other theme value changes nothing. [message thread, allocates on first use of an id] */
void applyColourScheme (int theme, juce::LookAndFeel_V4& lookAndFeel);

/** `colour` with its alpha byte replaced by `alpha` (0..1): 0 at or below 0, 255 at or above 1,
    otherwise the integer part of alpha x 255.996. [any thread] */
juce::Colour withAlphaReplaced (juce::Colour colour, float alpha) noexcept;
} // namespace velmora::Lirado::Appearance
