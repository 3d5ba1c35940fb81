/*
 * A JUCE slider that draws itself: paint asks the slider for the pixel position of its value,
 * splits a thin track there into two colours and centres a knob drawing on the same point. The
 * constructor loads both knob drawings once, and the mouse state selects one at each paint.
 */
#include "features/mainview/Fader.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Features::MainView
{
Fader::Fader (int colourIdStartToUse, int colourIdEndToUse, int style, bool speakerKnob)
    : juce::Slider (style == vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      colourIdStart (colourIdStartToUse),
      colourIdEnd (colourIdEndToUse)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    const auto& icons = Appearance::ThemeIcons;

    // The horizontal fader's knob stands across its track, so it is the tall drawing.
    if (speakerKnob)
    {
        // The speaker drawing takes precedence over the style, so a horizontal fader gets the same
        // one.
        knobImage = Appearance::createDrawableFromIcon (icons.FaderSpk);
        touchedKnobImage = Appearance::createDrawableFromIcon (icons.FaderTouchSpk);
    }
    else if (style == vertical)
    {
        knobImage = Appearance::createDrawableFromIcon (icons.Fader);
        touchedKnobImage = Appearance::createDrawableFromIcon (icons.FaderTouch);
    }
    else
    {
        knobImage = Appearance::createDrawableFromIcon (icons.FaderVert);
        touchedKnobImage = Appearance::createDrawableFromIcon (icons.FaderVertTouch);
    }
}

Fader::~Fader() = default;

int Fader::getKnobPosition()
{
    return juce::roundToInt (getPositionOfValue (getValue()));
}

void Fader::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const auto p = getKnobPosition();
    const bool isVerticalFader = isVertical();

    juce::Rectangle<int> track;
    juce::Rectangle<int> startPart;
    juce::Rectangle<int> endPart;

    if (isVerticalFader)
    {
        // Three pixels around the middle: a width of 21 gives x = 10 - 1 = 9, so the track covers
        // pixels 9 to 11.
        track = { b.getX() + b.getWidth() / 2 - 1, b.getY(), 3, b.getHeight() };
        // Clamped so that neither part leaves the track. With height 100 and p = 30 the parts run
        // from 0 to 30 and from 30 to 100, without a gap.
        const auto split = juce::jlimit (track.getY(), track.getBottom(), p);
        startPart = track.withBottom (split);
        endPart = track.withTop (split);
    }
    else
    {
        track = { b.getX(), b.getY() + b.getHeight() / 2 - 1, b.getWidth(), 3 };
        const auto split = juce::jlimit (track.getX(), track.getRight(), p);
        startPart = track.withRight (split);
        endPart = track.withLeft (split);
    }

    g.setColour (findColour (colourIdStart));
    g.fillRoundedRectangle (startPart.toFloat(), 1.5f);
    g.setColour (findColour (colourIdEnd));
    g.fillRoundedRectangle (endPart.toFloat(), 1.5f);

    auto* knob = isMouseOverOrDragging() ? touchedKnobImage.get() : knobImage.get();

    if (knob == nullptr)
        return;

    const auto knobBounds = knob->getDrawableBounds();
    const auto centre = isVerticalFader ? juce::Point<float> ((float) getWidth() / 2.0f, (float) p)
                                   : juce::Point<float> ((float) p, (float) getHeight() / 2.0f);
    // The cast drops the fraction, so the knob moves in whole-pixel steps, and half a pixel is
    // then taken off. A centre of 50 and a knob width of 21 give 39.5, then 39, then 38.5.
    const auto x = (float) (int) (centre.x - knobBounds.getWidth() / 2.0f) - 0.5f;
    const auto y = (float) (int) (centre.y - knobBounds.getHeight() / 2.0f) - 0.5f;
    // Subtracting the drawing's own origin puts its visible corner at x, y even when its bounds do
    // not start at zero.
    knob->drawAt (g, x - knobBounds.getX(), y - knobBounds.getY(), 1.0f);
}
} // namespace velmora::Lirado::Features::MainView
