/*
 * Checks that addAllAndMakeVisible appends the listed components to a parent in list order, skips
 * a null entry and shows what it adds, while a child added earlier stays at the back and hidden.
 */
#include "kit/AddAllAndMakeVisible.h"

#include <gtest/gtest.h>

namespace
{
TEST (SharedUtilitiesAddAll, AddsInListOrderEachOnTopAndVisible)
{
    juce::Component parent, first, second, third, earlier;
    parent.addChildComponent (earlier);

    velmora::addAllAndMakeVisible (parent, { &first, nullptr, &second, &third });

    ASSERT_EQ (parent.getNumChildComponents(), 4);
    EXPECT_EQ (parent.getChildComponent (0), &earlier);
    EXPECT_EQ (parent.getChildComponent (1), &first);
    EXPECT_EQ (parent.getChildComponent (2), &second);
    EXPECT_EQ (parent.getChildComponent (3), &third);

    for (auto* child : { &first, &second, &third })
        EXPECT_TRUE (child->isVisible());
    EXPECT_FALSE (earlier.isVisible());
}
} // namespace
