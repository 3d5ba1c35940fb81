/*
 * Resolves a path of text segments against a component tree by recursion. findComponents tests the
 * first segment on the direct children of the given root, through matchChildren and
 * segmentSelects. It then calls itself on children found, with the used segments removed, or with
 * the same path while "**" still descends, and appends the results. No state is kept between
 * calls.
 */
#include "kit/ComponentPath.h"

namespace velmora
{
namespace
{
const juce::String anyChild ("*");
const juce::String anyDepth ("**");

// Class segments hold the raw run-time name of the type (mangled under GCC); they are only ever
// compared with names taken from the same source, never shown.
juce::String classDescriptor (const juce::Component& component)
{
    return ComponentPath::typeSegment (typeid (component));
}

bool segmentSelects (const juce::String& segment, const juce::Component& child)
{
    // Without this an empty segment would equal the empty identifier that components have by
    // default, and select them.
    if (segment.isEmpty())
        return false;

    if (segment == anyChild || segment == anyDepth)
        return true;

    const auto negated = segment.startsWithChar ('!');
    // All leading "!" go at once, so "!!ok" means the same as "!ok". The rest is compared
    // literally: "!*" selects children whose identifier is not "*".
    const auto text = negated ? segment.trimCharactersAtStart ("!") : segment;

    juce::String descriptor;

    if (text.startsWithChar ('['))
        descriptor = classDescriptor (child);
    else if (text.startsWithChar ('{'))
        descriptor = "{" + child.getName() + "}";
    else
        descriptor = child.getComponentID();

    return negated ? descriptor != text : descriptor == text;
}

juce::StringArray withoutFirst (const juce::StringArray& segments, int count)
{
    juce::StringArray rest (segments);
    rest.removeRange (0, count);
    return rest;
}
} // namespace

juce::String ComponentPath::typeSegment (const std::type_info& type)
{
    return "[" + juce::String (type.name()) + "]";
}

juce::Array<juce::Component*> ComponentPath::matchChildren (const juce::String& segment, juce::Component& parent)
{
    juce::Array<juce::Component*> matches;

    for (auto* child : parent.getChildren())
        if (segmentSelects (segment, *child))
            matches.add (child);

    return matches;
}

juce::Array<juce::Component*> ComponentPath::findComponents (const juce::StringArray& segments, juce::Component& root)
{
    if (segments.isEmpty())
        return { &root };

    const auto& first = segments[0];
    auto candidates = matchChildren (first, root);
    juce::Array<juce::Component*> result;

    if (first != anyDepth)
    {
        const auto rest = withoutFirst (segments, 1);

        for (auto* candidate : candidates)
            result.addArray (findComponents (rest, *candidate));

        return result;
    }

    // The path goes down with "**" still first. For children A and B and a grandchild A1 under A
    // the result is A, B, A1.
    if (segments.size() == 1)
    {
        result.addArray (candidates);

        for (auto* candidate : candidates)
            result.addArray (findComponents (segments, *candidate));

        return result;
    }

    // A match of the segment after "**" ends the descent on that branch; every other child is
    // searched again with the same path.
    const auto matches = matchChildren (segments[1], root);

    // A matched child must not be searched again below, or matches nested inside it would be
    // returned too.
    for (auto* match : matches)
        candidates.removeFirstMatchingValue (match);

    if (segments.size() == 2)
    {
        result.addArray (matches);
    }
    else
    {
        // The match has used up both "**" and the segment after it.
        const auto rest = withoutFirst (segments, 2);

        for (auto* match : matches)
            result.addArray (findComponents (rest, *match));
    }

    for (auto* candidate : candidates)
        result.addArray (findComponents (segments, *candidate));

    return result;
}
} // namespace velmora
