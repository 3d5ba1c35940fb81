#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora
{
/** The argument list that opens `filePath` with the application of `commandTemplate`; the first
    argument is the program.

    The template is split into arguments at blanks, tabs and line breaks, where double quotes keep a
    part together and are then dropped; afterwards every "%s" inside an argument is replaced by the
    path. A path thus stays one argument whatever blanks or quotes it holds. A template without "%s"
    names just the program (blanks included) and gets the path as its one argument.
    [any thread] Allocates. */
juce::StringArray makeOpenWithApplicationArguments (const juce::String& commandTemplate, const juce::String& filePath);

/** Starts the application of `commandTemplate` with the file (arguments as
    makeOpenWithApplicationArguments gives them, no shell, output discarded) and returns its process;
    releasing the process does not end the program. When the template is empty or its program cannot
    be found or started, shows the file through openFileWithSystemDialog instead (passing it
    `onNothingOpened`) and returns null.
    [message thread] Returns at once. Allocates. */
std::unique_ptr<juce::ChildProcess> openFileWithApplication (const juce::String& commandTemplate,
                                                              const juce::String& filePath,
                                                              std::function<void()> onNothingOpened = {});

/** Hands the file to the desktop's opener ("xdg-open <path>", no shell). When the opener is missing
    or reports failure, the folder that holds the file is opened instead, so the user can pick an
    application there. When that fails as well (or there is no opener at all), `onNothingOpened` runs
    on the message thread, at once or once the opener has ended, so the caller can tell the user.
    [message thread] Returns at once; the opener's result is checked later on the message thread. Allocates. */
void openFileWithSystemDialog (const juce::String& filePath, std::function<void()> onNothingOpened = {});

/** True for an address that may be handed to the web browser: http or https with a host. [any thread] */
bool isWebAddress (const juce::String& address);

/** Opens a web address in the user's browser through the desktop's opener ("xdg-open" with the
    address as its one argument, no shell). Anything but an http or https address is ignored, so no
    local file or other scheme is ever opened this way; returns whether the opener was started. When
    there is no opener, or it cannot start or reports failure, `onNothingOpened` runs on the message
    thread, at once or once the opener has ended, so the caller can tell the user.
    [message thread] Returns at once. Allocates. */
bool openWebAddress (const juce::String& address, std::function<void()> onNothingOpened = {});
} // namespace velmora
