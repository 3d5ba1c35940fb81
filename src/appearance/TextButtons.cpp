/*
 * Paints the text buttons entirely by hand: each paint override replaces the framework's drawing,
 * picks its colours by id through findColour and bases its look on the toggle state. Most classes
 * get the hover and disabled dimming from a shared base that sets it up on hierarchy changes; one
 * installs it in its constructor instead. Backgrounds are drawn before text, because later drawing
 * covers earlier.
 */
#include "appearance/TextButtons.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/ColourScheme.h"
#include "appearance/HoverEffects.h"
#include "kit/DrawHelpers.h"

namespace velmora::Lirado::Appearance
{
namespace
{
void drawSunkenOrItemBackground (juce::Button& button, juce::Graphics& g, bool highlighted)
{
    if (button.getToggleState())
        fillWithInwardShadow (button, g);
    else
        drawItemBackground (button, g, highlighted);
}
} // namespace

void HoverEffectTextButton::parentHierarchyChanged()
{
    juce::TextButton::parentHierarchyChanged();
    setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

void BottomBarTextButton::paint (juce::Graphics& g)
{
    const auto toggled = getToggleState();
    auto colour = findColour (0x300001d);
    if (! toggled)
        colour = withAlphaReplaced (colour, 0.5f);

    const auto height = toggled ? 24.0f : 16.0f;
    // With the Roboto look-and-feel, the empty style selects the regular typeface and "Light" the
    // light one.
    auto font = juce::Font (juce::Font::getDefaultSansSerifFontName(), toggled ? "" : "Light", height);
    // JUCE takes kerning as a fraction of the font height, so dividing by the height gives a fixed
    // tightening in pixels: -1.4 at height 24 and -1.2 at height 16.
    font.setExtraKerningFactor ((toggled ? -1.4f : -1.2f) / height);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds().toFloat().translated (0.5f, 0.5f), juce::Justification::centred, true);
}

void OverlayButton::paint (juce::Graphics& g)
{
    const auto factor = isEnabled() ? 1.0f : 0.7f;
    const auto fill = findColour (0x3000031);
    // Scales the colour's own alpha instead of replacing it: a fill of alpha 0.8 becomes 0.56
    // while disabled.
    g.setColour (fill.withAlpha (fill.getFloatAlpha() * factor));
    g.fillRect (getLocalBounds());

    const auto textColour = findColour (0x3000032);
    g.setColour (textColour.withAlpha (textColour.getFloatAlpha() * factor));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

void SidebarTextButton::paint (juce::Graphics& g)
{
    drawSunkenOrItemBackground (*this, g, isMouseOver());
    drawButtonText (*this, g, font, getToggleState() ? 0x3000001 : 0x3000037, juce::Justification::centred);
}

void SettingsButton::paint (juce::Graphics& g)
{
    const auto toggled = getToggleState();
    drawSunkenOrItemBackground (*this, g, isMouseOver());
    drawButtonText (*this, g, juce::Font (15.0f, toggled ? juce::Font::bold : juce::Font::plain),
                    toggled ? 0x3000001 : 0x3000020, juce::Justification::centred);
}

void InwardShadowTextButton::paint (juce::Graphics& g)
{
    const auto toggled = getToggleState();

    if (toggled)
    {
        // isColourSpecified looks only at colours set on this button itself, so a look-and-feel's
        // button colour does not displace the application's id.
        g.setColour (findColour (isColourSpecified (juce::TextButton::buttonOnColourId) ? juce::TextButton::buttonOnColourId : 0x3000015));
        // The fill may follow the clip region, but the shadow below needs the full bounds, or a
        // partial repaint would move its edges.
        g.fillRect (g.getClipBounds());
        drawInwardShadow (getLocalBounds(), g);
    }
    else
    {
        drawItemBackground (*this, g, isEnabled() && isMouseOver());
    }

    const auto frameworkTextId = toggled ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    const auto textId = isColourSpecified (frameworkTextId) ? frameworkTextId : (toggled ? 0x3000001 : 0x3000037);
    drawButtonText (*this, g, font, textId, juce::Justification::centred);
}

InwardShadowTextButton::InwardShadowTextButton()
{
    // This class derives directly from juce::TextButton and so does not inherit the set-up done in
    // HoverEffectTextButton::parentHierarchyChanged.
    setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

void InwardShadowTextButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void EditToolbarButton::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const auto toggled = getToggleState();

    if (toggled)
    {
        const auto shade = juce::Colours::black;
        g.setColour (findColour (0x3000015));
        g.fillRect (b);
        // Black fades from alpha 0.2 at the top edge to nothing 4 pixels down, about 0.1 halfway;
        // the filled strip has the same depth as the gradient. The two side strips work alike over
        // 2 pixels.
        g.setGradientFill (juce::ColourGradient (shade.withAlpha (0.2f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 4.0f, false));
        g.fillRect (b.getX(), b.getY(), b.getWidth(), 4);
        g.setGradientFill (juce::ColourGradient (shade.withAlpha (0.1f), 0.0f, 0.0f, juce::Colours::transparentBlack, 2.0f, 0.0f, false));
        g.fillRect (b.getX(), b.getY(), 2, b.getHeight());
        // Runs inwards from the right edge: at width 30 it fades from x = 30 to x = 28.
        g.setGradientFill (juce::ColourGradient (shade.withAlpha (0.1f), (float) b.getRight(), 0.0f,
                                                 juce::Colours::transparentBlack, (float) b.getRight() - 2.0f, 0.0f, false));
        g.fillRect (b.getRight() - 2, b.getY(), 2, b.getHeight());
    }

    g.setColour (findColour (toggled ? 0x3000001 : 0x3000002));
    g.setFont (juce::Font (toggled ? 18.0f : 13.0f));
    g.drawText (getButtonText(), b.toFloat().translated (0.5f, 0.5f), juce::Justification::centred, true);

    // Comes last so that the white veil pales background and text alike.
    if (! isEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillRect (b);
    }
}

void SettingsToggleButton::paint (juce::Graphics& g)
{
    const auto toggled = getToggleState();
    const auto w = getWidth();
    const auto h = getHeight();
    // The knob's part is a square of the button's height and the text gets the rest. At 60 by 24
    // the split is 36 when on (text 0 to 36, knob 36 to 60) and 24 when off (knob 0 to 24, text 24
    // to 60). The clamps below keep widths from going negative when the button is narrower than it
    // is high.
    const auto split = toggled ? w - h : h;
    const juce::Rectangle<int> left (0, 0, juce::jmax (0, split), h);
    const juce::Rectangle<int> right (split, 0, juce::jmax (0, w - split), h);

    if (toggled)
    {
        g.setColour (findColour (0x3000015));
        g.fillRect (g.getClipBounds());
        drawInwardShadow (getLocalBounds(), g);
    }
    else
    {
        juce::Path path;
        // The path ends 2 pixels below the button, so its bottom edge lies outside the visible
        // area.
        path.addRectangle (0.0f, 0.0f, (float) w, (float) h + 2.0f);
        DrawHelpers helpers ({});
        auto& style = helpers.getCurrentConfiguration().primary;
        style.shadowSize = 5.0f;
        style.verticalShadowColour = juce::Colours::black.withAlpha (0.05f);
        style.horizontalShadowColour = juce::Colours::black.withAlpha (0.03f);
        helpers.fillTopAndSideShadows (g, path, true);
        for (auto edge : { DrawHelpers::top, DrawHelpers::bottom, DrawHelpers::left, DrawHelpers::right })
            helpers.fillEdgeShadow (g, path, edge, true);
    }

    g.setFont (juce::Font (15.0f, toggled ? juce::Font::bold : juce::Font::plain));
    g.setColour (findColour (toggled ? 0x3000001 : 0x3000020));
    g.drawText (toggled ? "ON" : "OFF", toggled ? left : right, juce::Justification::centred, true);

    auto knob = toggled ? right : left;
    // Leaves a gap of 2 pixels on each side: a 24-pixel square holds a 20-pixel knob, and a tiny
    // button an empty one.
    knob = juce::Rectangle<int> (knob.getX() + 2, knob.getY() + 2, juce::jmax (0, knob.getWidth() - 4), juce::jmax (0, knob.getHeight() - 4));
    juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 4, { 0, 2 }).drawForRectangle (g, knob);

    const juce::Rectangle<float> knobFill ((float) knob.getX() + 0.5f, (float) knob.getY() + 0.5f,
                                           juce::jmax (0.0f, (float) knob.getWidth() - 1.0f), juce::jmax (0.0f, (float) knob.getHeight() - 1.0f));
    const auto top = toggled ? juce::Colours::white : findColour (0x3000040);
    const auto bottom = toggled ? juce::Colour (240, 240, 240) : findColour (0x3000041);
    // The gradient spans the height of the button, not of the knob, so the knob's edges fall
    // slightly short of the pure end colours.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillRect (knobFill);

    // Only the off state has outlines, drawn after the fill so that they stay visible; the outer
    // one grows stronger under the mouse, from alpha 0.06 to 0.2.
    if (! toggled)
    {
        g.setColour (findColour (0x3000042));
        g.drawRect (knob, 1);
        g.setColour (withAlphaReplaced (findColour (0x3000001), isMouseOver() ? 0.2f : 0.06f));
        g.drawRect (getLocalBounds(), 1);
    }
}
} // namespace velmora::Lirado::Appearance
