#include "scripting/PropertyPath.h"

#include <regex>
#include <string>

namespace velmora::Lirado::Scripting
{
namespace
{
/** The child of `parent` that `segment` names, or an invalid tree. */
juce::ValueTree findChild (const juce::ValueTree& parent, const juce::String& segment)
{
    static const std::regex indexedSegment (R"(^(.+)\[([0-9]+)\]$)", std::regex::ECMAScript);

    if (segment.isEmpty())
        return {};

    const auto text = segment.toStdString();
    std::smatch match;

    if (! std::regex_match (text, match, indexedSegment))
    {
        for (const auto& child : parent)
            if (child.getType().toString() == segment)
                return child;

        return {};
    }

    const auto type = juce::String (match[1].str());
    const auto digits = match[2].str();

    // An index too large for any tree counts as beyond the children.
    if (digits.size() > 9)
        return {};

    auto remaining = std::stoi (digits);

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
