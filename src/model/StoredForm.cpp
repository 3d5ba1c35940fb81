/*
 * Reads stored values back without ever failing: input of the wrong kind becomes an empty block,
 * an empty file or enumerator 0.
 */
#include "model/StoredForm.h"

namespace velmora
{
bool ModelValueEquality<juce::FileSearchPath>::areEqual (const juce::FileSearchPath& a, const juce::FileSearchPath& b)
{
    return a.toString() == b.toString();
}

juce::MemoryBlock StoredForm<juce::MemoryBlock>::fromVar (const juce::var& stored)
{
    // Returns a copy, so the result does not depend on the lifetime of `stored`.
    if (const auto* block = stored.getBinaryData())
        return *block;

    return {};
}

juce::File StoredForm<juce::File>::fromVar (const juce::var& stored)
{
    const auto path = stored.toString();

    // A relative text would otherwise be resolved against whatever the working folder is.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

juce::var writeEnumerationText (int index, std::initializer_list<const char*> texts)
{
    // With three texts, 1 and 2 give their text; -1, 0 and 3 give void, which reads back as 0.
    if (index <= 0 || index >= static_cast<int> (texts.size()))
        return {};

    return juce::String (texts.begin()[index]);
}

int readEnumerationText (const juce::var& stored, std::initializer_list<const char*> texts)
{
    if (stored.isVoid())
        return 0;

    const auto text = stored.toString();
    int index = 0;

    // Entry 0 is never written but still counts, keeping later positions equal to their enumerator
    // numbers.
    for (const auto* candidate : texts)
    {
        if (text == candidate)
            return index;

        ++index;
    }

    return 0;
}
} // namespace velmora
