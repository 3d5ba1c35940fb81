#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lirado::test
{
/** The argument vectors that the stand-in program ArgvRecorder appended to `recordFile`, oldest first. */
std::vector<std::vector<std::string>> readArgvRecords (const juce::File& recordFile);

/** Polls `isDone` every few milliseconds until it returns true or `timeoutMs` passes, without
    running the message loop. Returns the last result. */
bool pollUntil (const std::function<bool()>& isDone, int timeoutMs);

/** The stand-in program, built as "Faultcall" beside the test executable. */
juce::File getArgvRecorderProgram();

/** Sets an environment variable for its lifetime and restores the old value (or its absence) after. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};
} // namespace lirado::test
