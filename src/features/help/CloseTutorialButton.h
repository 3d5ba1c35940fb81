#pragma once

#include "app/Appearance/IconButton.h"
#include "features/help/HelpLabel.h"
#include "kit/ColoredBox.h"

#include <functional>

namespace velmora::Lirado::Features::HelpOverlays
{
/** The close button at the top of the step-by-step tutorial: "CLOSE" and a cross on a blue box with
    a shadow. A mouse press anywhere on the box calls `onClick`. [message thread] */
class CloseTutorialButton : public velmora::ColoredBox
{
public:
    /** Builds icon, label and shadow. [allocates] */
    CloseTutorialButton();
    ~CloseTutorialButton() override;

    /** Called on every mouse press on the box; nothing happens while it is empty. */
    std::function<void()> onClick;

    /** The label's text as shown. */
    juce::String getLabelText() const { return label.getText(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

private:
    Appearance::IconButton icon;
    HelpLabel label { 0x3000053, juce::Justification::centredRight };
    juce::DropShadower shadower;

    JUCE_DECLARE_NON_COPYABLE (CloseTutorialButton)
};
} // namespace velmora::Lirado::Features::HelpOverlays
