/*
 * Builds a full-window panel with the maker's picture, the product logo and a text of versions,
 * and closes it on a click or Escape. The constructor fills the parts once; resized() then derives
 * the layout from what they hold, namely the picture's pixel size and the number of text lines.
 * The picture and the label let clicks fall through to the overlay, where mouseUp() hides it. The
 * static functions need no overlay, so other code can use the text, the picture or the logo on its
 * own.
 */
#include "overlays/AboutOverlay.h"

#include "kit/EmbeddedFile.h"
#include "kit/ProductInfo.h"

#include <sqlite3.h>
#include <taglib.h>

// The maker's picture is assembled in from its PNG file (LIRADO_MAKER_PICTURE_FILE, set by the build).
LIRADO_EMBED_FILE (lirado_maker_picture, LIRADO_MAKER_PICTURE_FILE)

namespace velmora::Lirado
{
namespace
{
// The product's word mark: a ring with three bars, then the name in single strokes.
const char logoSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="187" height="30" viewBox="0 0 187 30">
<rect x="0" y="0" width="187" height="30" fill="none" stroke="none"/>
<g fill="none" stroke="#e8ecf2" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">
<circle cx="15" cy="15" r="12.5"/>
<path d="M10 11v8M15 8v14M20 11v8"/>
<path d="M44 5v20h12"/>
<path d="M68 5v20"/>
<path d="M80 25V5h9a6 6 0 0 1 0 12h-9M89 17l7 8"/>
<path d="M108 25l8.5-20 8.5 20M111.6 18h9.8"/>
<path d="M137 5v20h5a10 10 0 0 0 0-20z"/>
<ellipse cx="171" cy="15" rx="9" ry="10"/>
</g>
</svg>)svg";

constexpr float textFontHeight = 18.0f;

/** The number of lines of a text whose every line ends with a line break (a last line without one
    counts too). */
int countLines (const juce::String& text)
{
    int lines = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '\n')
            ++lines;

    // A text of "a", a break and "b" has one break and counts 2; with a break after "b" it still
    // counts 2. An empty text counts 0.
    if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
        ++lines;

    return lines;
}
} // namespace

juce::String AboutOverlay::composeAboutText()
{
    // These are joined with commas inside the brackets of the first line: r and the build number,
    // then Linux, then the architecture.
    juce::StringArray buildItems { "r" + juce::String (velmora::ProductInfo::buildNumber), "Linux", LIRADO_BUILD_ARCHITECTURE };
    // These macros come from TagLib's header, so this text is fixed at compile time, whereas
    // sqlite3_libversion() below is called at run time.
    const auto taglibVersion = juce::String (TAGLIB_MAJOR_VERSION) + "." + juce::String (TAGLIB_MINOR_VERSION) + "."
                               + juce::String (TAGLIB_PATCH_VERSION);

    juce::String text;
    text << velmora::ProductInfo::makerName << " " << velmora::ProductInfo::productName << " " << velmora::ProductInfo::version
         << " (" << buildItems.joinIntoString (", ") << ")\n";
    text << "\n";
    text << "Third party libraries:\n";
    text << juce::SystemStats::getJUCEVersion() << " (https://juce.com)\n";
    text << "sqlite " << juce::String::fromUTF8 (sqlite3_libversion()) << " (https://www.sqlite.org)\n";
    text << "TagLib " << taglibVersion << " under MPL (https://taglib.org)\n";
    return text;
}

juce::Image AboutOverlay::loadMakerPicture()
{
    // The embedded data carries no separate length; the distance between its two symbols is the
    // byte count.
    return juce::PNGImageFormat::loadFrom (lirado_maker_picture_begin,
                                           static_cast<size_t> (lirado_maker_picture_end - lirado_maker_picture_begin));
}

const char* AboutOverlay::getLogoSvg() noexcept
{
    // The array is static, so the pointer stays valid for the whole run and the caller must not
    // free it.
    return logoSvg;
}

Appearance::IconButton::Options AboutOverlay::makeLogoOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Logo";
    options.normalSvg = logoSvg;
    options.justification = juce::Justification::centred;
    return options;
}

AboutOverlay::AboutOverlay (velmora::ApplicationContext& application)
    : FullWindowOverlay (application),
      logo (makeLogoOptions()),
      makerPicture (std::make_unique<juce::DrawableImage>())
{
    // The image has to be set before the first layout, because resized() takes the picture's width
    // and height from it.
    makerPicture->setImage (loadMakerPicture());
    makerPicture->setInterceptsMouseClicks (false, false);

    styleLabel (textLabel, textFontHeight, juce::Justification::centredTop);
    // Every line must fit the label's height exactly: no border eats into it.
    textLabel.setBorderSize ({ 0, 0, 0, 0 });
    textLabel.setInterceptsMouseClicks (false, false);
    textLabel.setText (composeAboutText(), juce::dontSendNotification);

    addAndMakeVisible (*makerPicture);
    addAndMakeVisible (logo);
    addAndMakeVisible (textLabel);
}

AboutOverlay::~AboutOverlay() = default;

velmora::OverlayPlacer::HideToken AboutOverlay::show (velmora::ApplicationContext& application)
{
    // The new overlay is passed on as a unique_ptr, so ownership leaves this function and only the
    // token goes back to the caller.
    return showFullWindow (application, std::make_unique<AboutOverlay> (application));
}

void AboutOverlay::resized()
{
    const auto& picture = makerPicture->getImage();
    // The about text has six lines, the empty one included, so a font height of 18 gives a label
    // height of 108.
    const auto textHeight = textLabel.getFont().getHeight() * static_cast<float> (countLines (textLabel.getText()));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // This spacer and the last one share the spare height equally, which centres the column. With
    // a picture 68 high and a text of 108, the fixed parts take 68 + 35 + 35 + 108 = 246; a window
    // 600 high leaves 177 above and below.
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (*makerPicture)
                          .withWidth (static_cast<float> (picture.getWidth()))
                          .withHeight (static_cast<float> (picture.getHeight()))
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem (logo).withHeight (35.0f));
    column.items.add (juce::FlexItem().withHeight (35.0f));
    column.items.add (juce::FlexItem (textLabel).withHeight (textHeight));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());
}

void AboutOverlay::mouseUp (const juce::MouseEvent&)
{
    // The event is not examined, so any mouse button closes the overlay.
    hide (false);
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unused, so JUCE can offer it to other components; true below
    // stops it here.
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    hide (false);
    return true;
}
} // namespace velmora::Lirado
