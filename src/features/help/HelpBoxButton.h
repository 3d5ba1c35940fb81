#pragma once

#include "appearance/IconButton.h"
#include "features/help/HelpLabel.h"
#include "kit/ColoredBox.h"

#include <functional>

namespace velmora::Lirado::Features::HelpOverlays
{
/** A blue box with a shadow holding an icon and an upper-case label, used as a button over the help
    and tutorial overlays: a mouse press anywhere on the box calls `onClick`; nothing happens while it
    is empty. [message thread] */
class HelpBoxButton : public velmora::ColoredBox
{
public:
    /** How one box looks and lays out. */
    struct Look
    {
        juce::String componentName;
        const char* iconSvg = nullptr;
        juce::String text;                 ///< shown in upper case
        int iconWidth = 0;
        bool iconFirst = true;             ///< icon left of the label, else right of it
        int trailingGap = 0;               ///< space after the last item
        juce::Justification labelJustification = juce::Justification::centredLeft;
    };

    /** Builds icon, label and shadow. [allocates] */
    explicit HelpBoxButton (const Look& look);
    ~HelpBoxButton() override;

    std::function<void()> onClick;

    /** The label's text as shown. */
    juce::String getLabelText() const { return label.getText(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

private:
    const int iconWidth;
    const bool iconFirst;
    const int trailingGap;
    Appearance::IconButton icon;
    HelpLabel label;
    juce::DropShadower shadower;

    JUCE_DECLARE_NON_COPYABLE (HelpBoxButton)
};
} // namespace velmora::Lirado::Features::HelpOverlays
