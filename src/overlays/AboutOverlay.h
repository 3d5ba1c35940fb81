#pragma once

#include "appearance/IconButton.h"
#include "overlays/FullWindowOverlay.h"

#include <memory>

namespace velmora::Lirado
{
/** Shows who makes the program, which version and build it is, and the libraries it is built on:
    the maker's picture, the product logo and the about text over the whole main window. A click
    anywhere but on the logo, or Escape, closes it. [message thread] */
class AboutOverlay : public FullWindowOverlay
{
public:
    /** Shows the overlay over the whole main window and returns its token (kept by nobody else).
        Allocates. */
    static velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application);

    /** The about text, each line ending with a line break: the product, version, build number,
        platform and machine architecture of this build, an empty line, "Third party libraries:" and
        one line for each library with the version that the running program reports (the framework,
        SQLite, TagLib) and its web address. [any thread; allocates] */
    static juce::String composeAboutText();

    /** The maker's picture, decoded from the PNG stored in the program (192 x 68 pixels).
        [message thread; allocates] */
    static juce::Image loadMakerPicture();

    /** The product logo's vector text (187 x 30 units). [any thread] */
    static const char* getLogoSvg() noexcept;

    /** The logo button of every overlay that shows the product logo: named "Logo", drawn from
        `getLogoSvg`, centred. */
    static Appearance::IconButton::Options makeLogoOptions();

    /** An overlay, not yet shown. Allocates. */
    explicit AboutOverlay (velmora::ApplicationContext& application);
    ~AboutOverlay() override;

    /** The text label (it lets clicks through). */
    juce::Label& getTextLabel() noexcept { return textLabel; }
    /** The maker's picture (it lets clicks through). */
    juce::Component& getMakerPicture() noexcept { return *makerPicture; }
    /** The logo button named "Logo" (it keeps its clicks). */
    juce::Button& getLogo() noexcept { return logo; }

    /** Lays out the column: picture, logo, gap, text, centred vertically; the text label is as tall
        as its font height times its number of lines. */
    void resized() override;
    /** A button released on the overlay, the picture or the text hides the overlay at once. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Escape without Shift, Ctrl or Alt hides the overlay at once. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    Appearance::IconButton logo;
    juce::Label textLabel;
    std::unique_ptr<juce::DrawableImage> makerPicture;

    JUCE_DECLARE_NON_COPYABLE (AboutOverlay)
};
} // namespace velmora::Lirado
