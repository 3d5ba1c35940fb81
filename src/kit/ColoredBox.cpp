/*
 * Paints plain and gradient boxes from colour ids looked up at paint time, and supplies a label
 * whose editor has no popup menu.
 */
#include "kit/ColoredBox.h"

namespace velmora
{
void ColoredBox::setColourIdToPaint (int newColourId)
{
    colourId = newColourId;
    repaint();
}

void ColoredBox::paint (juce::Graphics& g)
{
    g.setColour (findColour (colourId));
    // Fills only the area being redrawn.
    g.fillRect (g.getClipBounds());
}

ColourGradientBox::ColourGradientBox (juce::Colour start, juce::Colour end, int orientationToUse, int shapeToUse)
    : orientation (orientationToUse), shape (shapeToUse)
{
    setColour (startColourId, start);
    setColour (endColourId, end);
}

juce::ColourGradient ColourGradientBox::makeGradient (juce::Rectangle<float> b) const
{
    const auto start = findColour (startColourId);
    const auto end = findColour (endColourId);
    // Orientation 2 follows the proportions: 50 by 100 runs left to right, 200 by 100 bottom to
    // top. The height check avoids dividing by zero.
    const auto horizontal = orientation == 0 || (orientation == 2 && b.getHeight() > 0.0f && b.getWidth() / b.getHeight() <= 1.0f);

    auto gradient = horizontal ? juce::ColourGradient (start, b.getX(), b.getY(), end, b.getRight(), b.getY(), false)
                               : juce::ColourGradient (start, b.getX(), b.getBottom(), end, b.getX(), b.getY(), false);

    // Squaring the position holds the start colour longer: at 0.4 the blend is 0.16, at 0.8 it is
    // 0.64.
    if (shape == 1)
        for (auto position : { 0.2, 0.4, 0.6, 0.8 })
            gradient.addColour (position, start.interpolatedWith (end, (float) (position * position)));

    return gradient;
}

void ColourGradientBox::paint (juce::Graphics& g)
{
    g.setGradientFill (makeGradient (getLocalBounds().toFloat()));
    g.fillRect (getLocalBounds());
}

juce::TextEditor* LabelWithoutTextEditorPopup::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    // Applied to each editor as the label creates it.
    textEditor->setPopupMenuEnabled (false);
    return textEditor;
}
} // namespace velmora
