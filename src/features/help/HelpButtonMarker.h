#pragma once

#include "appearance/IconButton.h"
#include "features/help/HelpButton.h"
#include "features/help/HelpLabel.h"

namespace velmora::Lirado::Features::HelpOverlays
{
/** The help panel: a light box that reaches 251 px to the left of the help button and points at it,
    with the mode's title, a close button and, in tooltip mode, "More Help & Tutorials", in help
    overlay mode a hint and the button that switches between overview and detailed help. It holds a
    second help button that covers the real one. Clicks beside the box and its help-button part reach
    what lies below. [message thread] */
class HelpButtonMarker : public juce::Component
{
public:
    /** A flat button of the panel: blue, white text, 70 % opaque while hovered. */
    class ToggleButton : public juce::Button
    {
    public:
        ToggleButton();

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    /** The box's width left of the help button, and the box's margin, in pixels. */
    static constexpr int panelWidth = 251, margin = 10;

    /** A panel for tooltip mode (`tooltipMode` true) or the help overlay. [allocates] */
    HelpButtonMarker (velmora::ApplicationContext& application, bool tooltipMode);
    ~HelpButtonMarker() override;

    /** The height added below the help button: 40 in tooltip mode, 90 in help overlay mode. */
    int getExtraHeight() const noexcept { return extraHeight; }

    /** Shown in tooltip mode: "More Help & Tutorials". */
    ToggleButton moreHelpButton;
    /** Shown in help overlay mode: switches between overview and detailed help. */
    ToggleButton detailToggleButton;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    HelpButton& getHelpButton() noexcept { return helpButton; }

    /** True inside the box and the help-button part; false elsewhere. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    velmora::ApplicationContext& app;
    bool tooltipMode;
    int extraHeight;
    HelpLabel titleLabel;
    HelpLabel hintLabel;
    Appearance::IconButton closeButton;
    HelpButton helpButton;
    juce::DropShadowEffect shadow;
};
} // namespace velmora::Lirado::Features::HelpOverlays
