#pragma once

#include "features/mainview/FrequencyPositionManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::FocusView
{
/** "100", "1 k" and "5 k" beside the focus display at the heights of 100 Hz, 1000 Hz and 5000 Hz
    on the display's frequency axis: each spans the width, 10 pixels high, centred on its
    frequency's row; 13-pixel plain text in colour 0x300000b. Takes no mouse clicks.
    [message thread] */
class FrequencyGridLabels : public juce::Component
{
public:
    /** Labels placed by `positions` (which must outlive them), with text justified by
        `justification`. */
    FrequencyGridLabels (const FrequencyPositionManager& positions, juce::Justification justification);

    /** Places the three labels at their frequencies' rows. */
    void resized() override;
    /** Takes the text colour again. */
    void lookAndFeelChanged() override;

    /** The three labels, lowest frequency first. */
    juce::Label low { {}, "100" }, middle { {}, "1 k" }, high { {}, "5 k" };

private:
    const FrequencyPositionManager& positions;
};
} // namespace velmora::Lirado::Features::FocusView
