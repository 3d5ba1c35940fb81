#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** The application's default look-and-feel: every font named "Roboto" or "<Sans-Serif>" is drawn with
    one of five Roboto typefaces compiled into the program, chosen by the font's style word.
    [message thread] */
class RobotoTypefaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Creates the five typefaces (allocates) and, when `makeDefault`, installs this object as the
        framework's default look-and-feel; the caller then keeps it alive while it is in use. */
    explicit RobotoTypefaceLookAndFeel (bool makeDefault);
    ~RobotoTypefaceLookAndFeel() override;

    /** For "Roboto" and "<Sans-Serif>" fonts: the typeface of the style ("thin", "light", "bold",
        "medium", compared ignoring case; anything else regular). Other names: the framework's
        choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr thin, light, regular, medium, bold;
    bool isDefault = false;
};
} // namespace velmora
