/*
 * Keeps one list of lines for the whole process behind one lock, both created on first use;
 * readers get a copy, which they can go through without the lock.
 */
#include "CallLog.h"

namespace lirado::test::CallLog
{
namespace
{
juce::CriticalSection& getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringArray& getLines()
{
    static juce::StringArray lines;
    return lines;
}
} // namespace

juce::StringArray getLog()
{
    const juce::ScopedLock scope (getLock());
    return getLines();
}

void log (const juce::String& line)
{
    const juce::ScopedLock scope (getLock());
    getLines().add (line);
}

void clearLog()
{
    const juce::ScopedLock scope (getLock());
    getLines().clear();
}
} // namespace lirado::test::CallLog
