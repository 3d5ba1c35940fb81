/*
 * Collects text runs in one glyph arrangement whose shared baseline is y = 0, and moves the
 * arrangement into place only when painting. A resize therefore needs no new layout of the glyphs.
 */
#include "features/mainview/LabelAlignedToBaseline.h"

namespace velmora
{
LabelAlignedToBaseline::LabelAlignedToBaseline() = default;

LabelAlignedToBaseline::~LabelAlignedToBaseline()
{
    glyphs.clear();
}

void LabelAlignedToBaseline::addText (const juce::String& text, const juce::Font& font)
{
    const auto count = glyphs.getNumGlyphs();
    const auto x = count > 0 ? glyphs.getGlyph (count - 1).getRight() : 0.0f;
    // The box's top lies one ascent above y = 0, which puts the baselines of large and small fonts
    // on the same line.
    glyphs.addFittedText (font, text, x, -font.getAscent(), font.getStringWidthFloat (text), font.getHeight(),
                          juce::Justification::centred, 1, 1.0f);
    repaint();
}

void LabelAlignedToBaseline::clear()
{
    glyphs = juce::GlyphArrangement();
    repaint();
}

juce::Rectangle<float> LabelAlignedToBaseline::getTextBounds() const
{
    if (glyphs.getNumGlyphs() == 0)
        return {};

    // A count of -1 takes in all glyphs to the end.
    const auto box = glyphs.getBoundingBox (0, -1, true);
    const juce::RectanglePlacement centredUnscaled (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    return centredUnscaled.appliedTo (box, getLocalBounds().toFloat());
}

void LabelAlignedToBaseline::paint (juce::Graphics& g)
{
    if (glyphs.getNumGlyphs() == 0)
        return;

    const auto box = glyphs.getBoundingBox (0, -1, true);
    const auto placed = getTextBounds();
    g.setColour (findColour (juce::Label::textColourId));
    // A box at (0, -20) sized 60 by 25 in a 100 by 41 label is placed at (20, 8), so the glyphs
    // move by (20, 28) and the baseline lands at y = 28.
    glyphs.draw (g, juce::AffineTransform::translation (placed.getX() - box.getX(), placed.getY() - box.getY()));
}
} // namespace velmora
