#pragma once

#include "app/Appearance/IconButton.h"
#include "features/help/HelpLabel.h"
#include "kit/ColoredBox.h"

#include <functional>

namespace velmora::Lirado::Features::HelpOverlays
{
/** The blue box at the top of the help overlay that leads to the tutorials: the video-tutorial icon
    and "SHOW TUTORIALS". A press anywhere on it calls `onClick`. [message thread] */
class TutorialsButton : public velmora::ColoredBox
{
public:
    /** Builds icon, label and shadow. [allocates] */
    TutorialsButton();
    ~TutorialsButton() override;

    /** Called on every mouse press on the box. */
    std::function<void()> onClick;

    /** The label's text as shown. */
    juce::String getLabelText() const { return label.getText(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

private:
    Appearance::IconButton icon;
    HelpLabel label { 0x3000053, juce::Justification::centredLeft };
    juce::DropShadower shadower;
};
} // namespace velmora::Lirado::Features::HelpOverlays
