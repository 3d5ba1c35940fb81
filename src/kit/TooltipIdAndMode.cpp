#include "kit/TooltipIdAndMode.h"

namespace velmora
{
void setTooltipIdAndMode (juce::Component& component, const juce::String& tooltipId, int modeMask)
{
    auto& properties = component.getProperties();
    properties.set ("velmoraTooltipId", tooltipId);
    properties.set ("velmoraTooltipMode", modeMask);
}
} // namespace velmora
