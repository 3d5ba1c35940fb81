/*
 * Loops over the children, passing z-order -1 so each lands in front.
 */
#include "kit/AddAllAndMakeVisible.h"

namespace velmora
{
void addAllAndMakeVisible (juce::Component& parent, const std::vector<juce::Component*>& children)
{
    for (auto* child : children)
        if (child != nullptr)
            parent.addAndMakeVisible (child, -1);
}
} // namespace velmora
