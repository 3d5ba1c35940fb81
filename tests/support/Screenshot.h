#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace lirado::test
{
/** Folder where tests put their pictures: $LIRADO_TEST_OUTPUT_DIR, or "test-output" in the current
    working folder. Created when missing. */
juce::File getTestOutputFolder();

/** Writes `image` as a PNG named `fileName` in the test output folder (replacing an earlier one).
    Returns the file, or an empty File when the image is invalid or cannot be written. */
juce::File writePng (const juce::Image& image, const juce::String& fileName);

/** Renders `component` (and its children) with `createComponentSnapshot` and writes it as a PNG
    named `fileName` in the test output folder. Returns the file, or an empty File on failure.
    [message thread] */
juce::File saveComponentSnapshot (juce::Component& component, const juce::String& fileName,
                                  float scaleFactor = 1.0f);

/** Grabs the whole X screen (the root window) with Xlib and returns it, or an invalid image when no
    display can be read. [message thread] */
juce::Image grabScreen();

/** The same for the X display named `displayName` (such as ":201"); an empty name is the default
    display. [any thread] */
juce::Image grabScreen (const juce::String& displayName);

/** Grabs the whole X screen and writes it as a PNG named `fileName` in the test output folder.
    Returns the file, or an empty File on failure. [message thread] */
juce::File saveScreenshot (const juce::String& fileName);

/** True when the red, green and blue of `a` and `b` differ by at most `tolerance` each (alpha is not
    compared), as pixels of one painted colour do after the screen's rounding. [any thread] */
inline bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace lirado::test
