/*
 * Dims a component by giving it an image effect while it is hovered or disabled, and by clearing
 * that effect otherwise. The listener that decides and the effect that draws are both kept alive
 * by the component's properties, because the component itself stores only plain pointers to them.
 */
#include "appearance/HoverEffects.h"

namespace velmora::Lirado::Appearance
{
namespace
{
const juce::Identifier setterProperty ("_Lirado_HoverAndDisableStateEffectSetter");
const juce::Identifier imageEffectProperty ("_Lirado_HoverImageEffect");
} // namespace

HoverAndDisableStateEffectSetter::HoverAndDisableStateEffectSetter (juce::Component& c, bool hover, bool disabled, float alphaToUse)
    : onHover (hover), whenDisabled (disabled), alpha (alphaToUse), component (&c)
{
    c.addMouseListener (this, true);
    c.addComponentListener (this);
}

HoverAndDisableStateEffectSetter::~HoverAndDisableStateEffectSetter()
{
    // Null when the component is itself being destroyed and takes its properties along; there is
    // then nothing left to unregister from.
    if (auto* c = component.getComponent())
    {
        c->removeMouseListener (this);
        c->removeComponentListener (this);
    }
}

void HoverAndDisableStateEffectSetter::mouseEnter (const juce::MouseEvent&) { update(); }
void HoverAndDisableStateEffectSetter::mouseExit (const juce::MouseEvent&) { update(); }
void HoverAndDisableStateEffectSetter::componentEnablementChanged (juce::Component&) { update(); }

void HoverAndDisableStateEffectSetter::update()
{
    auto* c = component.getComponent();

    if (c == nullptr)
        return;

    // `isMouseOver (true)` counts children too, so moving from the component onto its child keeps
    // the dimming.
    if ((whenDisabled && ! c->isEnabled()) || (onHover && c->isMouseOver (true)))
        setHoverImageEffect (*c, alpha);
    else
        c->setComponentEffect (nullptr);
}

void HoverImageEffect::applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float, float requestedAlpha)
{
    // Both factors multiply: a component drawn at 0.8 with a factor of 0.5 appears at 0.4.
    destContext.setOpacity (requestedAlpha * alpha);
    destContext.drawImageAt (sourceImage, 0, 0);
}

void setHoverAndDisableStateEffect (juce::Component& component, bool onHover, bool whenDisabled, float alpha)
{
    auto& properties = component.getProperties();

    // A missing property yields a null object, so the cast also covers the first call.
    if (dynamic_cast<HoverAndDisableStateEffectSetter*> (properties[setterProperty].getObject()) != nullptr)
        return;

    // The property owns the setter: it lives as long as the component's properties.
    properties.set (setterProperty, new HoverAndDisableStateEffectSetter (component, onHover, whenDisabled, alpha));
}

void setHoverImageEffect (juce::Component& component, float alpha)
{
    auto& properties = component.getProperties();
    auto* effect = dynamic_cast<HoverImageEffect*> (properties[imageEffectProperty].getObject());

    // An existing effect is reused with its first `alpha`; a different value passed later is
    // ignored.
    if (effect == nullptr)
    {
        effect = new HoverImageEffect (alpha);
        properties.set (imageEffectProperty, effect);
    }

    component.setComponentEffect (effect);
}
} // namespace velmora::Lirado::Appearance
