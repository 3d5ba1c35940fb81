/*
 * Checks the geometry and state of three small widgets without opening a window: the end points
 * and colour stops of a gradient, the colour id a box paints and copies, and the dot layout and
 * step counter of an animation.
 */
#include "kit/ColoredBox.h"
#include "kit/ProcessingAnimation.h"

#include <gtest/gtest.h>

TEST (ColourGradientBox, DirectionByOrientationAndShape)
{
    // Orientation 2 goes by the shape: only a box wider than it is high runs vertically, so the
    // 60x60 square still runs left to right. In the other rows, 0 runs left to right and 1
    // vertically.
    const struct
    {
        int orientation, width, height;
        bool leftToRight;
    } cases[] = {
        { 2, 50, 100, true }, { 2, 100, 50, false }, { 2, 60, 60, true },
        { 0, 100, 50, true }, { 1, 50, 100, false }, { 1, 100, 50, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.orientation) + " " + juce::String (c.width) + "x" + juce::String (c.height));
        velmora::ColourGradientBox box (juce::Colours::red, juce::Colours::blue, c.orientation, 0);
        const auto gradient = box.makeGradient ({ 0.0f, 0.0f, (float) c.width, (float) c.height });
        EXPECT_EQ (gradient.getColour (0), juce::Colours::red);
        // A vertical gradient starts at the bottom edge, so the first colour, red, is at y =
        // height.
        EXPECT_EQ (gradient.point1, c.leftToRight ? juce::Point<float> (0, 0) : juce::Point<float> (0, (float) c.height));
        EXPECT_EQ (gradient.point2, c.leftToRight ? juce::Point<float> ((float) c.width, 0) : juce::Point<float> (0, 0));
        EXPECT_EQ (gradient.getNumColours(), 2);
    }

    velmora::ColourGradientBox eased (juce::Colours::black, juce::Colours::white, 0, 1);
    const auto gradient = eased.makeGradient ({ 0.0f, 0.0f, 100.0f, 10.0f });
    // With 1 as the last argument, four inner stops join the two ends.
    ASSERT_EQ (gradient.getNumColours(), 6);
    const double positions[] = { 0.2, 0.4, 0.6, 0.8 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (gradient.getColourPosition (i + 1), positions[i], 1e-6);
        // The inner stops follow a square curve: at position 0.4 the red part is 0.16. The
        // tolerance leaves room for rounding to 8-bit colour channels.
        EXPECT_NEAR (gradient.getColour (i + 1).getFloatRed(), positions[i] * positions[i], 0.01);
    }
}

TEST (ColoredBox, PaintsItsColourIdAndCopiesIt)
{
    velmora::ColoredBox box (0x3000014);
    box.setColour (0x3000014, juce::Colours::orange);
    box.setSize (10, 10);
    const auto image = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::orange);
    const velmora::ColoredBox copy (box);
    EXPECT_EQ (copy.getColourIdToPaint(), 0x3000014);
    EXPECT_EQ (velmora::ColoredBox().getColourIdToPaint(), 0x9000100);
}

TEST (ProcessingAnimation, WaveOfTwoRaisedDots)
{
    velmora::ProcessingAnimation animation;
    animation.setSize (150, 30);
    // The dots are 140 / 7 = 20 pixels apart, so the last spans x = 140 to 150 and ends exactly at
    // the right edge.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (animation.getDot (i).getBounds(), juce::Rectangle<int> (i * 140 / 7, 20, 10, 10)) << i;

    animation.step();
    EXPECT_EQ (animation.getCurrentIndex(), 1);
    // Eight further steps, as many as there are dots, bring the index round to 1 again.
    for (int i = 0; i < 8; ++i)
        animation.step();
    EXPECT_EQ (animation.getCurrentIndex(), 1);
}
