#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** The level slider of the right bar and the mixer menu: a 3-pixel track in two colours split at the
    knob, and a knob drawing of the theme that changes while the pointer is over it or drags it. No
    text box. [message thread] */
class Fader : public juce::Slider
{
public:
    /** Slider styles of the constructor. */
    enum Style
    {
        horizontal = 0,
        vertical = 1
    };

    /** A fader whose track is `colourIdStart` above (vertical) or left of (horizontal) the knob and
        `colourIdEnd` on the other side; `speakerKnob` chooses the speaker knob drawing. Allocates. */
    Fader (int colourIdStart, int colourIdEnd, int style, bool speakerKnob);
    ~Fader() override;

    /** The knob's centre along the track for the current value, in pixels. */
    int getKnobPosition();

    void paint (juce::Graphics& g) override;

private:
    int colourIdStart;
    int colourIdEnd;
    std::unique_ptr<juce::Drawable> knobImage;
    std::unique_ptr<juce::Drawable> touchedKnobImage;

    JUCE_DECLARE_NON_COPYABLE (Fader)
};
} // namespace velmora::Lirado::Features::MainView
