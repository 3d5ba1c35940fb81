#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** A component that fills itself with the colour of one colour id (0x9000100 unless given); the
    backdrop of many panels and overlays. [message thread] */
class ColoredBox : public juce::Component
{
public:
    /** The kit's own colour id of the box. */
    static constexpr int defaultColourId = 0x9000100;

    ColoredBox() = default;
    /** A box painted with the colour of `colourIdToUse`. */
    explicit ColoredBox (int colourIdToUse) : colourId (colourIdToUse) {}
    /** A box with the same colour id (nothing else is copied). */
    ColoredBox (const ColoredBox& other) : juce::Component(), colourId (other.colourId) {}

    /** The colour id painted. */
    int getColourIdToPaint() const noexcept { return colourId; }
    /** Changes the colour id painted and repaints. */
    void setColourIdToPaint (int newColourId);

    void paint (juce::Graphics& g) override;

private:
    int colourId = defaultColourId;
};

/** A component filled with a two-colour gradient (colour ids 0x9000200 start and 0x9000201 end).
    Orientation 0 runs left to right, 1 bottom to top, 2 along the shorter side (left to right when
    width <= height). Shape 1 eases the gradient (quadratic stops), anything else is linear.
    [message thread] */
class ColourGradientBox : public juce::Component
{
public:
    /** Colour id of the start colour. */
    static constexpr int startColourId = 0x9000200;
    /** Colour id of the end colour. */
    static constexpr int endColourId = 0x9000201;

    /** Sets the two colours on the box's own ids. */
    ColourGradientBox (juce::Colour start, juce::Colour end, int orientation, int shape);

    /** The gradient the box paints into `bounds` (exposed so its direction can be checked). */
    juce::ColourGradient makeGradient (juce::Rectangle<float> bounds) const;

    void paint (juce::Graphics& g) override;

private:
    int orientation;
    int shape;
};

/** A label whose in-place text editor has no context menu. [message thread] */
class LabelWithoutTextEditorPopup : public juce::Label
{
public:
    /** As the framework label: component name and text. */
    explicit LabelWithoutTextEditorPopup (const juce::String& name = {}, const juce::String& labelText = {})
        : juce::Label (name, labelText) {}

protected:
    juce::TextEditor* createEditorComponent() override;
};
} // namespace velmora
