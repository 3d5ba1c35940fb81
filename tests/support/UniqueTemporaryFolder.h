#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>

#include <string>

namespace lirado::test
{
/** Creates a new, empty folder in the temporary folder whose name starts with `prefix`, and returns it
    (an invalid file when it could not be created). Name and folder come from one mkdtemp call, so test
    processes running in parallel never pick the same folder, as they can when a name is merely looked
    up as free and created afterwards. [any thread] */
inline juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String (pattern));
}
} // namespace lirado::test
