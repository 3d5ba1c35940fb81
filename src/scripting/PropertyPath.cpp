#include "scripting/PropertyPath.h"

namespace velmora::Lirado::Scripting
{
namespace
{
/** A segment of the form name[index] (a non-empty name, then decimal digits in square brackets at
    the end), split into its parts; false for any other segment. */
bool splitIndexedSegment (const juce::String& segment, juce::String& type, juce::String& digits)
{
    if (! segment.endsWithChar (']'))
        return false;

    const auto open = segment.lastIndexOfChar ('[');

    if (open < 1)
        return false;

    const auto inside = segment.substring (open + 1, segment.length() - 1);

    if (inside.isEmpty() || ! inside.containsOnly ("0123456789"))
        return false;

    type = segment.substring (0, open);
    digits = inside;
    return true;
}

/** The child of `parent` that `segment` names, or an invalid tree. */
juce::ValueTree findChild (const juce::ValueTree& parent, const juce::String& segment)
{
    if (segment.isEmpty())
        return {};

    juce::String type, digits;

    if (! splitIndexedSegment (segment, type, digits))
    {
        for (const auto& child : parent)
            if (child.getType().toString() == segment)
                return child;

        return {};
    }

    // An index too large for any tree counts as beyond the children.
    const auto significant = digits.trimCharactersAtStart ("0");

    if (significant.length() > 9)
        return {};

    auto remaining = significant.getIntValue();

    for (const auto& child : parent)
    {
        if (child.getType().toString() != type)
            continue;

        if (remaining == 0)
            return child;

        --remaining;
    }

    return {};
}
} // namespace

ResolvedPropertyPath resolvePropertyPath (const juce::ValueTree& root, const juce::String& path)
{
    const auto segments = juce::StringArray::fromTokens (path, "/", "");

    if (segments.isEmpty() || segments[segments.size() - 1].isEmpty())
        return {};

    auto tree = root;

    for (int i = 0; i < segments.size() - 1 && tree.isValid(); ++i)
        tree = findChild (tree, segments[i]);

    if (! tree.isValid())
        return {};

    return { tree, juce::Identifier (segments[segments.size() - 1]) };
}
} // namespace velmora::Lirado::Scripting
