/*
 * Keeps the tooltip id and mode in the component's own property set, so any component can carry
 * them without a special base class. The setters and getters meet only through the two property
 * names, and the title, description and mode test build on the getters.
 */
#include "kit/TooltipIdAndMode.h"

namespace velmora
{
namespace
{
const juce::Identifier idProperty ("velmoraTooltipId");
const juce::Identifier modeProperty ("velmoraTooltipMode");

} // namespace

void setTooltipIdAndMode (juce::Component& component, const juce::String& tooltipId, int modeMask)
{
    auto& properties = component.getProperties();
    properties.set (idProperty, tooltipId);
    properties.set (modeProperty, modeMask);
}

void setTooltipMode (juce::Component& component, int modeMask)
{
    // The id stays as it was, so the mode can change on its own.
    component.getProperties().set (modeProperty, modeMask);
}

juce::String getTooltipId (const juce::Component& component)
{
    return component.getProperties()[idProperty].toString();
}

std::optional<int> getTooltipMode (const juce::Component& component)
{
    const auto* value = component.getProperties().getVarPointer (modeProperty);
    const auto mode = value != nullptr ? static_cast<int> (*value) : -1;
    // A stored 0 is returned as a value and stays distinct from an unset mode.
    return mode == -1 ? std::nullopt : std::optional<int> (mode);
}

juce::String getTooltipTitle (const juce::Component& component)
{
    const auto id = getTooltipId (component);
    // An id "gain" looks up "gainTitle"; juce::translate returns the key itself when it has no
    // translation.
    return id.isEmpty() ? juce::String() : juce::translate (id + "Title");
}

juce::String getTooltipDescription (const juce::Component& component)
{
    const auto id = getTooltipId (component);
    return id.isEmpty() ? juce::String() : juce::translate (id + "Description");
}

bool hasTooltipMode (const juce::Component& component, int mask)
{
    if (getTooltipId (component).isEmpty())
        return false;

    // -1 means "no mode set": it must not read as every bit.
    return (getTooltipMode (component).value_or (0) & mask) != 0;
}
} // namespace velmora
