#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirado::test
{
/** Folder where tests put their pictures: $LIRADO_TEST_OUTPUT_DIR, or "test-output" in the current
    working folder. Created when missing. */
juce::File getTestOutputFolder();

/** Renders `component` (and its children) with `createComponentSnapshot` and writes it as a PNG
    named `fileName` in the test output folder. Returns the file, or an empty File on failure.
    [message thread] */
juce::File saveComponentSnapshot (juce::Component& component, const juce::String& fileName,
                                  float scaleFactor = 1.0f);

/** Grabs the whole X screen (the root window) with Xlib and returns it, or an invalid image when no
    display can be read. [message thread] */
juce::Image grabScreen();

/** Grabs the whole X screen and writes it as a PNG named `fileName` in the test output folder.
    Returns the file, or an empty File on failure. [message thread] */
juce::File saveScreenshot (const juce::String& fileName);
} // namespace lirado::test
