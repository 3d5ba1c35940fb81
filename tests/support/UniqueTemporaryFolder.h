#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>
#include <sys/stat.h>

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

/** Makes `home` the home of this process and of the programs it starts from now on: HOME and
    XDG_CONFIG_HOME (where settings and the song library go) point into it, and XDG_RUNTIME_DIR at
    `runtime`, by default the folder "run" in `home`, which is created readable by the user alone, as that
    variable asks. [changes the environment: call it before threads that read it start] */
inline void usePrivateHome (const juce::File& home, const juce::File& runtime = {})
{
    const auto runtimeFolder = runtime == juce::File() ? home.getChildFile ("run") : runtime;
    runtimeFolder.createDirectory();
    ::chmod (runtimeFolder.getFullPathName().toRawUTF8(), 0700);
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", runtimeFolder.getFullPathName().toRawUTF8(), 1);
}
} // namespace lirado::test
