/*
 * Serves Roboto fonts from typefaces that are created once in the constructor and handed out by
 * reference-counted pointer at each lookup. The object can also install itself as the framework's
 * default look-and-feel, and its destructor withdraws it only if it is still the default.
 */
#include "appearance/RobotoTypefaceLookAndFeel.h"

#include "appearance/RobotoFontData.h"

namespace velmora
{
namespace
{
juce::Typeface::Ptr createTypeface (Lirado::Appearance::RobotoFontData::FontFile file)
{
    // The embedded bytes are never freed, so they outlast any typeface made from them.
    return juce::Typeface::createSystemTypefaceFor (file.data, file.sizeInBytes);
}
} // namespace

RobotoTypefaceLookAndFeel::RobotoTypefaceLookAndFeel (bool makeDefault)
{
    using namespace Lirado::Appearance;
    thin = createTypeface (RobotoFontData::thin());
    light = createTypeface (RobotoFontData::light());
    regular = createTypeface (RobotoFontData::regular());
    medium = createTypeface (RobotoFontData::medium());
    bold = createTypeface (RobotoFontData::bold());
    setDefaultSansSerifTypefaceName ("Roboto");

    if (makeDefault)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (this);
        isDefault = true;
    }
}

RobotoTypefaceLookAndFeel::~RobotoTypefaceLookAndFeel()
{
    // Leave no dangling default behind when the owner forgets to uninstall it first.
    if (isDefault && &juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // Both the real name and JUCE's placeholder for the default sans-serif font are accepted, so
    // fonts created without a name get Roboto too.
    if (name != "Roboto" && name != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    const auto& style = font.getTypefaceStyle();

    // The whole style word must match: "Bold Italic" equals none of these and ends up as regular.
    if (style.equalsIgnoreCase ("thin"))
        return thin;
    if (style.equalsIgnoreCase ("light"))
        return light;
    if (style.equalsIgnoreCase ("bold"))
        return bold;
    if (style.equalsIgnoreCase ("medium"))
        return medium;
    return regular;
}
} // namespace velmora
