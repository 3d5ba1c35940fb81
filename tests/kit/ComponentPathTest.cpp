#include "kit/ComponentPath.h"

#include <gtest/gtest.h>

using velmora::ComponentPath;

namespace
{
struct Shape : juce::Component
{
};

struct Panel : juce::Component
{
};

// Derives from Shape but is not a Shape for a class segment, which names the most derived class.
struct RoundShape : Shape
{
};

/** A tree with names (for the expectations) and some identifiers:
    root
    ├── x  (Shape, id "first")
    │   └── y  (Shape)
    ├── z  (Panel, name "header")
    │   ├── w  (Shape, id "x")
    │   └── v  (RoundShape)
    └── (Panel, no name, id "plain")
        └── u  (Panel, name "header")
            └── t  (Shape)                                                                   */
struct Tree
{
    juce::Component root;
    Shape x, y, w, t;
    Panel z, unnamed, u;
    RoundShape v;

    Tree()
    {
        x.setName ("x");
        x.setComponentID ("first");
        y.setName ("y");
        z.setName ("header");
        w.setName ("w");
        w.setComponentID ("x");
        v.setName ("v");
        unnamed.setComponentID ("plain");
        u.setName ("header");
        t.setName ("t");

        root.addChildComponent (x);
        x.addChildComponent (y);
        root.addChildComponent (z);
        z.addChildComponent (w);
        z.addChildComponent (v);
        root.addChildComponent (unnamed);
        unnamed.addChildComponent (u);
        u.addChildComponent (t);
    }
};

juce::String describe (const juce::Array<juce::Component*>& components)
{
    juce::StringArray labels;

    for (auto* component : components)
        labels.add (component->getName().isNotEmpty() ? component->getName() : "#" + component->getComponentID());

    return labels.joinIntoString (" ");
}
} // namespace

TEST (ComponentPath, SelectsBySegmentForm)
{
    const auto shape = ComponentPath::typeSegment<Shape>();
    const auto panel = ComponentPath::typeSegment<Panel>();

    struct Case
    {
        juce::StringArray path;
        juce::String expected;
    };

    const Case cases[] = {
        { { "*" }, "x header #plain" },
        { { "**" }, "x header #plain y w v header t" },
        { { "*", "" }, "" },
        { { "" }, "" },
        { { "*", "*" }, "y w v header" },
        { { shape }, "x" },
        { { "**", shape }, "x w t" },
        { { "**", panel }, "header #plain" },
        { { "*", "![" + juce::String (typeid (Shape).name()) + "]" }, "v header" },
        { { "{header}" }, "header" },
        { { "!{header}" }, "x #plain" },
        { { "**", "{header}" }, "header header" },
        { { "**", "{header}", "*" }, "w v t" },
        { { "first" }, "x" },
        { { "x" }, "" },         // "x" is a name at the top level, not an identifier
        { { "*", "x" }, "w" },   // ... but w's identifier
        { { "!first" }, "header #plain" },
        { { "plain", "{header}", shape }, "t" },
    };

    for (const auto& c : cases)
    {
        Tree tree;
        EXPECT_EQ (describe (ComponentPath::findComponents (c.path, tree.root)), c.expected)
            << "path: " << c.path.joinIntoString (" / ");
    }
}

TEST (ComponentPath, EmptyPathYieldsTheRoot)
{
    Tree tree;
    const auto found = ComponentPath::findComponents ({}, tree.root);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0], &tree.root);
}

TEST (ComponentPath, AnyDepthStopsAtTheFirstMatchOnEachBranch)
{
    // root -> a (Shape) -> b (Shape); root -> c (Panel) -> d (Shape): the result is a and d, in
    // this order, and b (inside a match) is not visited.
    juce::Component root;
    Shape a, b, d;
    Panel c;
    root.addChildComponent (a);
    a.addChildComponent (b);
    root.addChildComponent (c);
    c.addChildComponent (d);

    const auto found = ComponentPath::findComponents ({ "**", ComponentPath::typeSegment<Shape>() }, root);
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[0], &a);
    EXPECT_EQ (found[1], &d);
}

TEST (ComponentPath, ClassSegmentMatchesTheMostDerivedClassOnly)
{
    Tree tree;
    const auto shapesInHeader = ComponentPath::findComponents ({ "{header}", ComponentPath::typeSegment<Shape>() }, tree.root);
    ASSERT_EQ (shapesInHeader.size(), 1);
    EXPECT_EQ (shapesInHeader[0], &tree.w);

    const auto roundInHeader = ComponentPath::findComponents ({ "{header}", ComponentPath::typeSegment<RoundShape>() }, tree.root);
    ASSERT_EQ (roundInHeader.size(), 1);
    EXPECT_EQ (roundInHeader[0], &tree.v);

    // A hand-written class name does not match: the segment must come from the type itself.
    EXPECT_TRUE (ComponentPath::findComponents ({ "[Shape]" }, tree.root).isEmpty());
}
