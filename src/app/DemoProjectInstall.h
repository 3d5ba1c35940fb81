#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** Writes the demo project package that the program carries (built from our synthetic demo song) as
    "demo.Lirado" into the demo project folder (`getDemoProjectFolder`) when that file is missing and,
    with `onlyIntoEmptyFolder`, the folder holds no project package at all. Writes through a temporary file, so a failed write leaves nothing half-written. Returns
    the file, which does not exist when nothing was or could be written.
    [any thread; blocks on the disk] */
juce::File installDemoProject (bool onlyIntoEmptyFolder);
} // namespace velmora::Lirado
