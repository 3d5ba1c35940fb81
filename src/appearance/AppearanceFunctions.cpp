/*
 * Supplies drawing helpers for buttons, items and icons, and works on SVG drawables by searching
 * their component tree for shapes. Shadows come in two kinds: blurred copies of an icon's paths
 * put behind it as extra children, and inward edge shadows painted straight into a graphics
 * context. Colours are looked up on the component being drawn, so they follow its look-and-feel.
 * The rest turns SVG text into drawables and a mouse cursor, and works out the centred default
 * window bounds.
 */
#include "appearance/AppearanceFunctions.h"

#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "kit/ComponentPath.h"
#include "kit/DrawHelpers.h"

namespace velmora::Lirado
{
BlurredPath::BlurredPath (const juce::Path& path, const juce::DropShadow& shadowToUse)
    : sourcePath (path), translatedPath (path), shadow (shadowToUse)
{
    // Painting uses the component's own coordinates, so the path is moved to the origin. The shift
    // is in whole pixels and keeps the fraction: a path at (10.4, 20.6) moves by (-10, -21) to
    // (0.4, -0.4).
    const auto topLeft = path.getBounds().getTopLeft().roundToInt();
    translatedPath.applyTransform (juce::AffineTransform::translation ((float) -topLeft.x, (float) -topLeft.y));
}

std::unique_ptr<juce::Drawable> BlurredPath::createCopy() const
{
    // The copy needs the unmoved path, as its constructor does the shift again and its bounds must
    // stay in the drawing's coordinates.
    return std::make_unique<BlurredPath> (sourcePath, shadow);
}

juce::Path BlurredPath::getOutlineAsPath() const { return sourcePath; }

juce::Rectangle<float> BlurredPath::getDrawableBounds() const { return sourcePath.getBounds(); }

void BlurredPath::paint (juce::Graphics& g)
{
    shadow.drawForPath (g, translatedPath);
}

namespace Appearance
{
namespace
{
template <typename Type>
juce::Array<Type*> findDescendants (juce::Drawable& drawable)
{
    // The pointers are a snapshot and own nothing, so a caller may add children to the drawable
    // while it walks the list.
    juce::Array<Type*> result;

    for (auto* c : ComponentPath::findComponents ({ "**", ComponentPath::typeSegment<Type>() }, drawable))
        if (auto* typed = dynamic_cast<Type*> (c))
            result.add (typed);

    return result;
}

void drawShadowPair (juce::Graphics& g, const juce::Path& path, float shadowSize, juce::Colour vertical, juce::Colour horizontal)
{
    DrawHelpers helpers ({});
    auto& style = helpers.getCurrentConfiguration().primary;
    style.shadowSize = shadowSize;
    style.verticalShadowColour = vertical;
    style.horizontalShadowColour = horizontal;
    helpers.fillTopAndSideShadows (g, path, true);
}
} // namespace

void addDropShadow (juce::Drawable& drawable, const juce::DropShadow& shadow)
{
    if (shadow.colour.getAlpha() == 0)
        return;

    for (auto* path : findDescendants<juce::DrawablePath> (drawable))
    {
        auto blurred = std::make_unique<BlurredPath> (path->getPath(), shadow);
        // Index 0 is the back, so each shadow lies behind the shapes and behind the shadows added
        // earlier. Release passes ownership on: a DrawableComposite deletes its children.
        drawable.addAndMakeVisible (blurred.release(), 0);
    }
}

void recolourDrawable (juce::Drawable& drawable, juce::Colour colour)
{
    auto shapes = findDescendants<juce::DrawableShape> (drawable);
    // DrawablePath derives from DrawableShape. A path that both searches find is just given the
    // same colour twice.
    for (auto* path : findDescendants<juce::DrawablePath> (drawable))
        shapes.add (path);

    for (auto* shape : shapes)
    {
        // Invisible parts are left alone, or an icon drawn only in outline would turn solid. A
        // fully transparent colour therefore sticks: later calls skip what it has hidden.
        if (! shape->getFill().isInvisible())
            shape->setFill (colour);
        if (! shape->getStrokeFill().isInvisible())
            shape->setStrokeFill (colour);
    }
}

void drawButtonText (juce::Button& button, juce::Graphics& g, const juce::Font& font, int colourId, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (button.findColour (colourId));
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat(), justification, true);
}

void drawInwardShadow (juce::Rectangle<int> area, juce::Graphics& g)
{
    juce::Path path;
    path.addRectangle (area.toFloat());
    // One call takes a single shadow size for both directions, so sizes 2 and 4 need two passes,
    // each with the other direction's colour transparent.
    drawShadowPair (g, path, 2.0f, juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.2f));
    drawShadowPair (g, path, 4.0f, juce::Colours::black.withAlpha (0.2f), juce::Colours::transparentBlack);
}

void fillWithInwardShadow (juce::Button& button, juce::Graphics& g)
{
    g.setColour (button.findColour (0x3000015));
    // The fill comes first, since it would cover the shadow. It needs only the clip area, but the
    // shadow takes the full bounds so that its edges stay put in a partial repaint.
    g.fillRect (g.getClipBounds());
    drawInwardShadow (button.getLocalBounds(), g);
}

void drawItemBackground (juce::Component& component, juce::Graphics& g, bool highlighted)
{
    g.setColour (component.findColour (0x3000039));
    g.fillRect (component.getLocalBounds());
    g.setColour (withAlphaReplaced (component.findColour (0x3000001), highlighted ? 0.2f : 0.06f));
    g.drawRect (component.getLocalBounds(), 1);
}

void drawToggledIconBackground (juce::Graphics& g, juce::Component& component)
{
    g.setColour (component.findColour (0x3000016));
    g.fillRect (g.getClipBounds());
    g.setColour (component.findColour (0x3000033));
    g.fillRect (0, 0, 3, component.getHeight());
    drawInwardShadow (component.getLocalBounds(), g);
}

std::unique_ptr<juce::Drawable> createDrawableFromIcon (const char* svgText)
{
    // Null text, text that does not parse and XML that is not SVG all give null, which callers
    // must expect.
    if (svgText == nullptr)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (svgText));
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

juce::MouseCursor getIconMouseCursor()
{
    // Drawn on the first call and kept; a later change of the icon has no effect. A missing or
    // unusable icon leaves an invalid image, and the normal cursor is used instead.
    static const juce::Image cursorImage = []
    {
        if (ThemeIcons.PointCursor == nullptr)
            return juce::Image();

        auto drawable = createDrawableFromIcon (ThemeIcons.PointCursor);
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());

        if (composite == nullptr)
            return juce::Image();

        const auto bounds = composite->getDrawableBounds();
        // At least one pixel each way, as an image cannot have an empty size.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (bounds.getWidth())),
                           juce::jmax (1, juce::roundToInt (bounds.getHeight())), true);
        juce::Graphics g (image);
        composite->draw (g, 1.0f);
        return image;
    }();

    if (! cursorImage.isValid())
        return juce::MouseCursor::NormalCursor;

    // The hot spot lies left of and above the centre: at (9, 4) for a 24 x 24 image.
    return juce::MouseCursor (cursorImage, cursorImage.getWidth() / 2 - 3, cursorImage.getHeight() / 2 - 8);
}

juce::Rectangle<int> getDefaultWindowBounds (juce::Rectangle<int> area) noexcept
{
    // An area of 1920 x 1080 at the origin gives 1320 x 800 at (300, 140); one of 1280 x 720 is
    // filled completely.
    const auto width = juce::jmin (area.getWidth(), 1320);
    const auto height = juce::jmin (area.getHeight(), 800);
    return { area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2, width, height };
}

juce::Rectangle<int> getDefaultWindowBounds()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no display the area is empty, and so are the bounds returned.
    return getDefaultWindowBounds (display != nullptr ? display->userArea : juce::Rectangle<int>());
}
} // namespace Appearance
} // namespace velmora::Lirado
