#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora::Lirado::Scripting
{
/** Where a property path leads: the tree that holds the property and the property's name. Both
    are empty (invalid tree, null name) when the path does not resolve. */
struct ResolvedPropertyPath
{
    juce::ValueTree tree;
    juce::Identifier name;

    /** True when the path led to a tree and names a property of it. */
    bool isResolved() const { return tree.isValid() && ! name.isNull(); }
};

/** Resolves a property path such as "FILE/ENGINESTATE/isMetronomeEnabled" against `root`.

    The path is split at every "/"; each segment but the last names a child tree, starting from
    `root`: either by its type (the first child of that type) or as type[index], the child at that
    position among the children of that type, counted from 0. The last segment is the property's
    name (a path of one segment names a property of `root`). Empty segments (from a leading,
    trailing or doubled "/") match nothing, so such a path does not resolve; neither does an empty
    path, a missing child, or an index beyond the children of its type.

    Whether the tree holds the property is not looked at. [message thread, or wherever `root` may
    be read; allocates] */
ResolvedPropertyPath resolvePropertyPath (const juce::ValueTree& root, const juce::String& path);
} // namespace velmora::Lirado::Scripting
