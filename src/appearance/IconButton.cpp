/*
 * Turns SVG text into the images of a JUCE drawable button and decides where they sit.
 * Construction, changed options, a new place in the hierarchy and a new look-and-feel all lead to
 * rebuildImages, which makes the artwork afresh from the stored options, so these must be up to
 * date before it runs. The framework then asks getImageBounds for the rectangle to fit the current
 * image into. The subclasses vary the options, the background or the opacity.
 */
#include "appearance/IconButton.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/HoverEffects.h"

namespace velmora::Lirado::Appearance
{
IconButton::IconButton (const Options& optionsToUse)
    : juce::DrawableButton (optionsToUse.name, juce::DrawableButton::ImageFitted),
      options (optionsToUse)
{
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    // Without this the framework would fill the background with its own colour while the button is
    // toggled on.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    rebuildImages();
}

void IconButton::setOptions (const Options& newOptions)
{
    // Rebuilding parses the icons and replaces the button's drawables: on the screen that asks the X
    // server about the window once per replaced child. The same options keep the images they have.
    if (newOptions == options)
        return;

    options = newOptions;
    setName (options.name);
    rebuildImages();
}

void IconButton::parentHierarchyChanged()
{
    juce::DrawableButton::parentHierarchyChanged();
    // Colours are looked up through the parents, so a new parent can yield different ones than the
    // constructor found.
    rebuildImages();
    setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

void IconButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    rebuildImages();
}

void IconButton::rebuildImages()
{
    auto build = [this] (const char* svg, int colourId) -> std::unique_ptr<juce::Drawable>
    {
        auto drawable = createDrawableFromIcon (svg);

        if (drawable != nullptr)
        {
            if (colourId >= 0)
                recolourDrawable (*drawable, findColour (colourId, true));
            addDropShadow (*drawable, options.shadow);
        }

        return drawable;
    };

    // setImages copies the drawables it is given, so these may be destroyed when the method ends.
    const auto normal = build (options.normalSvg, options.normalColourId);
    const auto second = build (options.secondSvg, options.secondColourId);

    // The second image goes either into the over and down slots or into the normal-on slot, which
    // is the fifth argument.
    if (second != nullptr && options.secondIsHoverImage)
        setImages (normal.get(), second.get(), second.get());
    else if (second != nullptr)
        setImages (normal.get(), nullptr, nullptr, nullptr, second.get());
    else
        setImages (normal.get());
}

juce::Rectangle<float> IconButton::getImageBounds() const
{
    const auto* image = getCurrentImage();

    if (image == nullptr)
        return {};

    const auto e = (float) getEdgeIndent();
    const juce::Rectangle<float> a (e, e, juce::jmax (0.0f, (float) getWidth() - 2.0f * e), juce::jmax (0.0f, (float) getHeight() - 2.0f * e));
    const auto d = image->getDrawableBounds();
    // The offsets lead from drawable to button coordinates and are cut to whole pixels when
    // centring. A 40 by 40 button with indent 3 leaves a 34 by 34 area; a 15 by 15 drawable at (0,
    // 0) gets 3 + 17 - 7.5 = 12.5, so 12.
    const auto centredY = std::trunc (a.getY() + a.getHeight() / 2.0f - (d.getHeight() / 2.0f + d.getY()));
    float x = 0.0f, y = 0.0f;

    switch (options.justification)
    {
        case 36: // centred
            x = std::trunc (a.getX() + a.getWidth() / 2.0f - (d.getWidth() / 2.0f + d.getX()));
            y = centredY;
            break;
        case 34: // centred right
            x = std::trunc (a.getWidth() - d.getWidth());
            y = centredY;
            break;
        case 33: // centred left
            x = std::trunc (a.getX() - d.getX());
            y = centredY;
            break;
        case 9: // top left
            x = a.getX() - d.getX();
            y = a.getY() - d.getY();
            break;
        case 10: // top right
            x = a.getRight() - (d.getWidth() + d.getX());
            y = a.getY() - d.getY();
            break;
        case 17: // bottom left
            x = a.getX() - d.getX();
            y = a.getBottom() - (d.getHeight() + d.getY());
            break;
        case 18: // bottom right
            x = a.getRight() - (d.getWidth() + d.getX());
            y = a.getBottom() - (d.getHeight() + d.getY());
            break;
        // Other flags, such as centredTop (12), leave the offset at zero, so the image keeps its
        // drawable's own position.
        default:
            break;
    }

    // Because this rectangle has exactly the drawable's size, the framework's fitting moves the
    // image without scaling it.
    return { x + d.getX(), y + d.getY(), d.getWidth(), d.getHeight() };
}

namespace
{
IconButton::Options makeRightBarOptions (const juce::String& name, const char* normalSvg, const char* secondSvg)
{
    IconButton::Options options;
    options.name = name;
    options.normalSvg = normalSvg;
    options.secondSvg = secondSvg;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

RightBarIconButton::RightBarIconButton (const juce::String& name, const char* normalSvg, const char* secondSvg, bool accentBar)
    : IconButton (makeRightBarOptions (name, normalSvg, secondSvg)), useAccentBar (accentBar)
{
}

// Draws the background alone; the images are child components, which JUCE paints afterwards on
// top.
void RightBarIconButton::paint (juce::Graphics& g)
{
    if (! getToggleState())
        return;

    if (useAccentBar)
        drawToggledIconBackground (g, *this);
    else
        fillWithInwardShadow (*this, g);
}

void IconButtonWithHoverEffect::mouseEnter (const juce::MouseEvent&) { setAlpha (0.7f); }
void IconButtonWithHoverEffect::mouseExit (const juce::MouseEvent&) { setAlpha (1.0f); }
} // namespace velmora::Lirado::Appearance
