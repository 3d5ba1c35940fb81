#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Stand-in until the library view lands: a thin line along the component's longer side in the
    scheme's separator colours (0x3000021, then 0x3000022). [message thread] */
class SeparatorLine : public juce::Component
{
public:
    SeparatorLine() = default;

    void paint (juce::Graphics& g) override;
};
} // namespace velmora::Lirado
