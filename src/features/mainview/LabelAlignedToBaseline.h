#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** A label of text runs, each in its own font, all on one baseline (a tempo in a large font followed
    by " BPM" in a small one). The owner builds the content with `addText` and `clear`. The text is
    drawn centred in the bounds at its natural size, in the `juce::Label::textColourId` colour; it is
    never squeezed and may overflow a narrow label. [message thread] */
class LabelAlignedToBaseline : public juce::Component
{
public:
    LabelAlignedToBaseline();
    ~LabelAlignedToBaseline() override;

    /** Appends a run in `font`, starting at the right edge of the last glyph (x = 0 for the first)
        with its baseline at y = 0, as one centred line exactly as wide as the text, then repaints.
        Leading and trailing blanks are trimmed and leave half their width on either side. [allocates] */
    void addText (const juce::String& text, const juce::Font& font);

    /** Removes every run and repaints. */
    void clear();

    /** The runs, in arrangement coordinates (baseline at y = 0). */
    const juce::GlyphArrangement& getGlyphs() const noexcept { return glyphs; }

    /** Where the glyphs' bounding box (whitespace included) is drawn in local coordinates: centred,
        not scaled. Empty without glyphs. */
    juce::Rectangle<float> getTextBounds() const;

    void paint (juce::Graphics& g) override;

private:
    juce::GlyphArrangement glyphs;

    JUCE_DECLARE_NON_COPYABLE (LabelAlignedToBaseline)
};
} // namespace velmora
