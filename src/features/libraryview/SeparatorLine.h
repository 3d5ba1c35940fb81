#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Two one-pixel lines side by side along the component's longer side: the first through the middle
    in colour id 0 (the scheme's 0x3000021 when unset), the second one pixel lower (or to the right)
    in colour id 1 (0x3000022 when unset). Horizontal when wider than tall. [message thread] */
class SeparatorLine : public juce::Component
{
public:
    /** Colour id of the first line. */
    static constexpr int firstLineColourId = 0;
    /** Colour id of the second line. */
    static constexpr int secondLineColourId = 1;

    SeparatorLine();

    void paint (juce::Graphics& g) override;
};
} // namespace velmora::Lirado
