/*
 * Shows a pitch name in a speech bubble in a desktop window of its own. `showPitch` sizes and
 * places the window, and `paint` derives the bubble from that size alone, so the offsets in one
 * and the margins in the other must change together to keep the tip on the position.
 */
#include "PitchTooltip.h"

namespace velmora::Lirado::Features::PianoRoll
{
PitchTooltip::PitchTooltip()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);
}

PitchTooltip::~PitchTooltip() = default;

void PitchTooltip::showPitch (const MusicTheory::Pitch& pitch, juce::Point<int> screenPosition, bool isTouch)
{
    // True for the first call and for the first one after `hide`; later calls only move and
    // relabel the window.
    if (! isOnDesktop())
    {
        setVisible (true);
        // Temporary and deaf to keys: the label must never take the focus from the main window.
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);

        // The shadow follows the label's visibility from then on; it is never detached, because
        // this framework version fails when a shadow is given no owner.
        if (! hasShadow)
        {
            shadower.setOwner (this);
            hasShadow = true;
        }
    }

    text = juce::String (pitch.getPitchClass().getName());
    isBlackKey = pitch.getPitchClass().getAccidental() != 0;

    const auto t = isTouch ? 1 : 0;
    // The mouse gives a 60 x 58 window at (-29, -50) from the position, a finger 104 x 100 at
    // (-51, -92).
    setBounds (screenPosition.x - 22 * t - 29, screenPosition.y - 42 * t - 50, 44 * t + 60, 42 * t + 58);
    repaint();
}

void PitchTooltip::hide()
{
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();
}

void PitchTooltip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // `d` is the body's width and `c` the height including the tip. A 60 x 58 window gives 43 and
    // 42, so the tip is drawn at (30, 50.5), within about a pixel of the position given to
    // `showPitch`; the finger size works out the same.
    const auto d = juce::jmax (0.0f, bounds.getWidth() - 17.0f);
    const auto c = juce::jmax (0.0f, bounds.getHeight() - 16.0f);
    const auto bodyHeight = juce::jmax (0.0f, c - d / 5.0f);
    const auto left = bounds.getX() + 8.0f;
    const auto top = bounds.getY() + 8.0f;

    juce::Path bubble;
    bubble.startNewSubPath (left, top);
    bubble.lineTo (left + d, top);
    bubble.lineTo (left + d, top + bodyHeight);
    bubble.lineTo (left + d - d / 3.0f, top + bodyHeight);
    bubble.lineTo (left + d / 2.0f, top + c);
    bubble.lineTo (left + d / 3.0f, top + bodyHeight);
    bubble.lineTo (left, top + bodyHeight);
    bubble.closeSubPath();
    // Half a pixel of shift centres the one-pixel outline on pixel centres, which keeps the left
    // and top edges sharp.
    bubble.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));

    g.setColour (findColour (isBlackKey ? darkColourId : lightColourId));
    g.fillPath (bubble);
    g.setColour (findColour (isBlackKey ? darkOutlineColourId : darkColourId));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));

    g.setColour (isBlackKey ? juce::Colours::white : findColour (darkColourId));
    g.setFont (juce::Font (21.0f));
    g.drawText (text, juce::Rectangle<float> (left, top, d, bodyHeight), juce::Justification::centred, true);
}
} // namespace velmora::Lirado::Features::PianoRoll
