#pragma once

#include "musictheory/Pitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::PianoRoll
{
/** The small label above the finger or the pointer that names the pitch being auditioned: a
    bubble with a tip pointing down at the position, dark for black keys and light for white ones,
    with a drop shadow. It is a temporary desktop window that never takes the keyboard focus.
    [message thread] */
class PitchTooltip : public juce::Component
{
public:
    /** Colour ids of the application's scheme. */
    enum ColourIds
    {
        darkColourId = 0x300000d,
        darkOutlineColourId = 0x300000a,
        lightColourId = 0x3000014
    };

    PitchTooltip();
    ~PitchTooltip() override;

    /** Shows the name of `pitch`'s pitch class with its tip at `screenPosition`: 60 x 58 px above
        the mouse, 104 x 100 px above a finger (`isTouch`). Puts the label on the desktop the first
        time. */
    void showPitch (const MusicTheory::Pitch& pitch, juce::Point<int> screenPosition, bool isTouch);

    /** Hides the label and takes it off the desktop. */
    void hide();

    /** The text shown (the pitch-class name). */
    const juce::String& getText() const noexcept { return text; }

    /** Whether the shown pitch class has an accidental. */
    bool isShowingBlackKey() const noexcept { return isBlackKey; }

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
    bool isBlackKey = false;
    bool hasShadow = false;
    juce::DropShadower shadower { juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 6, { 0, 2 }) };

    JUCE_DECLARE_NON_COPYABLE (PitchTooltip)
};
} // namespace velmora::Lirado::Features::PianoRoll
