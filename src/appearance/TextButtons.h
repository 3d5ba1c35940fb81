#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Appearance
{
/** A text button that dims to 70 % while hovered or disabled, once it is in a hierarchy.
    [message thread] */
class HoverEffectTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void parentHierarchyChanged() override;
};

/** Text button of the bottom bar: large regular text when toggled, smaller half-transparent light text
    otherwise. [message thread] */
class BottomBarTextButton : public HoverEffectTextButton
{
public:
    /** A button named `name`. */
    explicit BottomBarTextButton (const juce::String& name) : HoverEffectTextButton (name) {}

    void paint (juce::Graphics& g) override;
};

/** A filled button of overlays with bold centred text. [message thread] */
class OverlayButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;

    void paint (juce::Graphics& g) override;
};

/** A button of side lists: sunken when toggled, an item background otherwise, text in `font`.
    [message thread] */
class SidebarTextButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;

    void paint (juce::Graphics& g) override;

    /** Font of the text; set by the creator. */
    juce::Font font { 15.0f };
};

/** A button of the settings pages: sunken when toggled, bold text when toggled. [message thread] */
class SettingsButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;

    void paint (juce::Graphics& g) override;
};

/** An on/off switch of the settings pages: a knob on the right and "ON" on the left when toggled,
    the knob on the left and "OFF" on the right when not. [message thread] */
class SettingsToggleButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;

    void paint (juce::Graphics& g) override;
};

/** A button of the piano-roll edit toolbar. [message thread] */
class EditToolbarButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;

    void paint (juce::Graphics& g) override;
};

/** A text button that is sunken when toggled and an item background otherwise; the framework's
    button-on and text colours, when set on it, take precedence. [message thread] */
class InwardShadowTextButton : public juce::TextButton
{
public:
    /** Installs the hover-and-disabled effect (70 %). */
    InwardShadowTextButton();

    /** The font of the text (18 unless set). */
    void setFont (const juce::Font& newFont);

    void paint (juce::Graphics& g) override;

private:
    juce::Font font { 18.0f, juce::Font::plain };
};
} // namespace velmora::Lirado::Appearance
