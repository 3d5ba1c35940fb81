#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** A drawable that paints the drop shadow of a path; added behind the paths of icon drawables.
    [message thread] */
class BlurredPath : public juce::Drawable
{
public:
    /** Keeps a copy of `path`, a copy moved so that its bounds start at the origin, and the shadow. */
    BlurredPath (const juce::Path& path, const juce::DropShadow& shadow);

    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Path getOutlineAsPath() const override;
    juce::Rectangle<float> getDrawableBounds() const override;
    void paint (juce::Graphics& g) override;

private:
    juce::Path sourcePath;
    juce::Path translatedPath;
    juce::DropShadow shadow;
};

namespace Appearance
{
/** Holds the drop shadower of a popup menu window in the window's "shadow" property. */
class DropShadowerHolder : public juce::ReferenceCountedObject
{
public:
    /** A shadower drawing `shadow`. */
    explicit DropShadowerHolder (const juce::DropShadow& shadow) : shadower (shadow) {}

    /** The shadower (attach it with `setOwner`). */
    juce::DropShadower shadower;
};

/** Adds a `BlurredPath` behind every path inside `drawable`, unless the shadow is fully transparent.
    [message thread, allocates] */
void addDropShadow (juce::Drawable& drawable, const juce::DropShadow& shadow);

/** Sets the fill of every visible filled shape and the stroke of every visible stroked shape inside
    `drawable` to `colour`. [message thread] */
void recolourDrawable (juce::Drawable& drawable, juce::Colour colour);

/** Draws `button`'s text in its local bounds with `font`, the button's colour `colourId` and
    `justification`, on one line with an ellipsis when too long. [message thread, in paint] */
void drawButtonText (juce::Button& button, juce::Graphics& g, const juce::Font& font, int colourId,
                     juce::Justification justification);

/** Darkens the left and right edges of `area` (black at alpha 0.2 fading over 2 pixels) and its top
    edge (fading over 4 pixels); the bottom edge stays clear. [message thread, in paint] */
void drawInwardShadow (juce::Rectangle<int> area, juce::Graphics& g);

/** Fills the clip with `button`'s colour 0x3000015 and draws the inward shadow of its bounds. */
void fillWithInwardShadow (juce::Button& button, juce::Graphics& g);

/** Fills `component`'s bounds with its colour 0x3000039 and frames them with colour 0x3000001 at
    alpha 0.2 when `highlighted`, else 0.06. [message thread, in paint] */
void drawItemBackground (juce::Component& component, juce::Graphics& g, bool highlighted);

/** Fills the clip with colour 0x3000016, a 3-pixel accent bar at the left in 0x3000033, then the
    inward shadow of `component`'s bounds. [message thread, in paint] */
void drawToggledIconBackground (juce::Graphics& g, juce::Component& component);

/** Parses one icon's SVG text into a drawable; null for a null or unreadable text.
    [message thread, allocates] */
std::unique_ptr<juce::Drawable> createDrawableFromIcon (const char* svgText);

/** A mouse cursor drawn from the active icon set's `PointCursor` (rendered once, then cached for the
    life of the process). Call only after `selectIconSet`. [message thread, allocates once] */
juce::MouseCursor getIconMouseCursor();

/** The main display's user area reduced to at most 1320 x 800 pixels and centred in it. */
juce::Rectangle<int> getDefaultWindowBounds();

/** The rectangle of at most 1320 x 800 centred in `userArea` (integer halves rounded towards zero). */
juce::Rectangle<int> getDefaultWindowBounds (juce::Rectangle<int> userArea) noexcept;
} // namespace Appearance
} // namespace velmora::Lirado
