#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** Writes the demo project package that the program carries (built from our synthetic demo song) as
    "demo.Lirado" into the demo project folder (`getDemoProjectFolder`) when that file is missing and,
    with `onlyIntoEmptyFolder`, the folder holds no project package at all. Writes through a checked
    temporary file, so a failed write (a full disk) leaves nothing half-written. Returns the file,
    which does not exist when nothing was or could be written; a write that failed gives `failure`,
    when given, the message for the user in the lines of a failed import: "Could not import
    project.", the file's path and the system's reason. [any thread; blocks on the disk] */
juce::File installDemoProject (bool onlyIntoEmptyFolder, juce::String* failure = nullptr);
} // namespace velmora::Lirado
