#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::FocusView
{
/** "L", "C" and "R" over the left edge, the centre and the right edge of the focus display, each
    20 pixels wide and kept inside the component, in colour 0x300000b. Takes no mouse clicks.
    [message thread] */
class AzimuthGridLabels : public juce::Component
{
public:
    AzimuthGridLabels();

    /** Places the three labels. */
    void resized() override;
    /** Takes the text colour again. */
    void lookAndFeelChanged() override;

    /** The three labels, left to right. */
    juce::Label left { {}, "L" }, centre { {}, "C" }, right { {}, "R" };
};
} // namespace velmora::Lirado::Features::FocusView
