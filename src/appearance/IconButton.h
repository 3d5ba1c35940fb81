#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Appearance
{
/** A drawable button showing SVG icons of the active icon set, recoloured from colour ids of the
    look-and-feel in effect and rebuilt whenever it moves in the hierarchy or its look-and-feel
    changes. Dims to 70 % while hovered or disabled. [message thread] */
class IconButton : public juce::DrawableButton
{
public:
    /** What the button shows. */
    struct Options
    {
        /** Component name of the button. */
        juce::String name;
        /** SVG text of the normal image (not owned, may be null). */
        const char* normalSvg = nullptr;
        /** SVG text of the hover/down image or of the toggled-on image (not owned, may be null). */
        const char* secondSvg = nullptr;
        /** Colour id that recolours the normal image; -1 keeps the SVG's colours. */
        int normalColourId = -1;
        /** Colour id that recolours the second image; -1 keeps the SVG's colours. */
        int secondColourId = -1;
        /** Shadow behind every path of both images; a fully transparent colour means none. */
        juce::DropShadow shadow { juce::Colours::transparentBlack, 1, {} };
        /** True: the second image shows while hovered and pressed; false: while toggled on. */
        bool secondIsHoverImage = false;
        /** `juce::Justification` flags placing the image inside the button. */
        int justification = juce::Justification::centred;

        /** True when every option is the same; the icons are compared by their text's address. */
        bool operator== (const Options& other) const noexcept
        {
            return name == other.name && normalSvg == other.normalSvg && secondSvg == other.secondSvg && normalColourId == other.normalColourId
                   && secondColourId == other.secondColourId && shadow.colour == other.shadow.colour && shadow.radius == other.shadow.radius
                   && shadow.offset == other.shadow.offset && secondIsHoverImage == other.secondIsHoverImage
                   && justification == other.justification;
        }
    };

    /** A button with `options`. Allocates. */
    explicit IconButton (const Options& options);

    /** Replaces every option and rebuilds the images at once. */
    void setOptions (const Options& options);

    /** The options in effect. */
    const Options& getOptions() const noexcept { return options; }

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    /** Places the current image at its natural size by the options' justification inside the
        bounds indented by the edge indent. */
    juce::Rectangle<float> getImageBounds() const override;

private:
    void rebuildImages();

    Options options;
};

/** An icon button of the right bar: paints a shaded (or accent-bar) background while toggled.
    [message thread] */
class RightBarIconButton : public IconButton
{
public:
    /** A button named `name` with the two images (not recoloured, no shadow, centred; the second
        shows while toggled on). */
    RightBarIconButton (const juce::String& name, const char* normalSvg, const char* secondSvg, bool useAccentBar);

    void paint (juce::Graphics& g) override;

private:
    bool useAccentBar;
};

/** An icon button that turns 70 % opaque while the mouse is over it. [message thread] */
class IconButtonWithHoverEffect : public IconButton
{
public:
    using IconButton::IconButton;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
};
} // namespace velmora::Lirado::Appearance
