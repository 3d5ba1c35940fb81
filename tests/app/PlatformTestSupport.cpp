/*
 * Support for tests that start other programs or wait for background work: it parses recorded
 * argument vectors, polls a condition with short sleeps, and holds an environment variable at a
 * value until the holder goes out of scope.
 */
#include "PlatformTestSupport.h"

#include <cstdlib>
#include <thread>

namespace lirado::test
{
std::vector<std::vector<std::string>> readArgvRecords (const juce::File& recordFile)
{
    juce::MemoryBlock data;
    std::vector<std::vector<std::string>> records;

    if (! recordFile.loadFileAsData (data))
        return records;

    std::vector<std::string> current;
    std::string argument;

    for (size_t i = 0; i < data.getSize(); ++i)
    {
        const char c = static_cast<const char*> (data.getData())[i];

        // An argument ends with a NUL and a record with 0x1e, so "a", NUL, "b", NUL, 0x1e gives
        // the one record {a, b}. A record without its 0x1e is not returned.
        if (c == '\x1e')
        {
            records.push_back (current);
            current.clear();
        }
        else if (c == '\0')
        {
            current.push_back (argument);
            argument.clear();
        }
        else
        {
            argument += c;
        }
    }

    return records;
}

bool pollUntil (const std::function<bool()>& isDone, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        // Checked before the clock, so a timeout of 0 still gets an answer.
        if (isDone())
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return isDone();

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

juce::File getArgvRecorderProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Faultcall");
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* nameToSet, const juce::String& value)
    : name (nameToSet)
{
    // Copied before setenv can overwrite the old text. A null pointer leaves `previous` empty,
    // which makes the destructor unset the variable.
    if (const char* old = std::getenv (nameToSet))
        previous = old;

    ::setenv (nameToSet, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous)
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}
} // namespace lirado::test
