#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Appearance
{
/** Dims its component (through `HoverImageEffect`) while it is disabled or hovered, as configured.
    Lives in the component's property "_Lirado_HoverAndDisableStateEffectSetter". [message thread] */
class HoverAndDisableStateEffectSetter : public juce::MouseListener,
                                         public juce::ComponentListener,
                                         public juce::ReferenceCountedObject
{
public:
    /** Registers itself as mouse listener (with nested children) and component listener. */
    HoverAndDisableStateEffectSetter (juce::Component& component, bool onHover, bool whenDisabled, float alpha);
    ~HoverAndDisableStateEffectSetter() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void componentEnablementChanged (juce::Component&) override;

    /** Sets or clears the component's effect from its current state. */
    void update();

    const bool onHover;
    const bool whenDisabled;
    const float alpha;

private:
    juce::Component::SafePointer<juce::Component> component;
};

/** Multiplies the alpha of the rendered component by `alpha`. [message thread] */
class HoverImageEffect : public juce::ImageEffectFilter, public juce::ReferenceCountedObject
{
public:
    explicit HoverImageEffect (float alphaToUse) : alpha (alphaToUse) {}

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

    /** Opacity factor, 0..1. */
    float alpha;
};

/** Installs the hover-and-disabled dimming on `component` once; later calls change nothing.
    [message thread, allocates on first call] */
void setHoverAndDisableStateEffect (juce::Component& component, bool onHover, bool whenDisabled, float alpha);

/** Gives `component` its `HoverImageEffect` (created with `alpha` on first use) as its effect.
    [message thread] */
void setHoverImageEffect (juce::Component& component, float alpha);
} // namespace velmora::Lirado::Appearance
