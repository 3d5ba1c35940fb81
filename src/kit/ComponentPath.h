#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>

namespace velmora
{
/** Finds components in a component tree by a path of segments, applied from the root downwards.
    Each segment selects children of the components found so far:
    - ""            nothing;
    - "*"           every child;
    - "**"          every child; as the first segment it also descends to any depth, and when a
                    segment follows it finds that segment's matches at any depth (without looking
                    inside a match);
    - "[class]"     children of exactly that class (build it with `typeSegment`);
    - "{name}"      children with that component name;
    - "!" + form    children whose class, name or identifier differs from the text after the "!"s;
    - other text    children with that component identifier.
    Stateless; changes nothing. [message thread] */
class ComponentPath
{
public:
    /** The components that the path selects under `root`, in tree order (not owned). An empty path
        yields the root alone. Allocates the result. */
    static juce::Array<juce::Component*> findComponents (const juce::StringArray& segments, juce::Component& root);

    /** The children of `parent` that one segment selects, in child order. Allocates the result. */
    static juce::Array<juce::Component*> matchChildren (const juce::String& segment, juce::Component& parent);

    /** The class segment that matches instances of exactly the class of `type`, built from the same
        run-time type information that children are compared with. */
    static juce::String typeSegment (const std::type_info& type);

    /** The class segment of `Type`. */
    template <typename Type>
    static juce::String typeSegment() { return typeSegment (typeid (Type)); }

    ComponentPath() = delete;
};
} // namespace velmora
