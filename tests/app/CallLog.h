#pragma once

#include <juce_core/juce_core.h>

// What the application tests' replacements (command logger, open dialog, export actions, overlay
// watchers) were asked to do, as lines of text, so that a test can check the order of events.
namespace lirado::test::CallLog
{
/** Every line so far, oldest first. [any thread; locked] */
juce::StringArray getLog();

/** Appends one line. [any thread; allocates] */
void log (const juce::String& line);

/** Empties the log. [any thread] */
void clearLog();
} // namespace lirado::test::CallLog
