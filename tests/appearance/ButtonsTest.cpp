/*
 * Checks buttons, shadows, the dimming effect, window bounds, the combo box popup and the settings
 * switch through the values they report and the pixels they paint. The IconButton tests start from
 * makeOptions, which wraps one small SVG, and findShapes digs the drawn shapes out of the
 * resulting component tree. Tests that depend on theme colours fill a local LookAndFeel_V4 with
 * applyColourScheme and attach it to the component or its parent. The combo box test switches the
 * global icon set to dark and returns it to light at the end.
 */
#include "appearance/AppearanceFunctions.h"
#include "appearance/ColourScheme.h"
#include "appearance/ComboBoxLookAndFeel.h"
#include "appearance/HoverEffects.h"
#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "appearance/TextButtons.h"

#include <gtest/gtest.h>

using namespace velmora::Lirado::Appearance;

namespace
{
// A 20 x 10 icon: one red square path and one blue stroked line.
const char* const testIcon = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
<rect x="0" y="0" width="10" height="10" fill="#ff0000"/>
<path d="M12 5 L20 5" fill="none" stroke="#0000ff" stroke-width="2"/>
</svg>)";

// Sets only the name, the image and the placement. Each test then overwrites the fields it is
// about.
IconButton::Options makeOptions (int justification)
{
    IconButton::Options options;
    options.name = "Test";
    options.normalSvg = testIcon;
    options.justification = justification;
    return options;
}

// Walks the tree depth first, parents before children, so shapes come out in drawing order: for
// testIcon the red square is at index 0 and the blue line at index 1. The pointers are borrowed
// and last only as long as root.
juce::Array<juce::DrawableShape*> findShapes (juce::Component& root)
{
    juce::Array<juce::DrawableShape*> shapes;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (&c))
            shapes.add (shape);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return shapes;
}
} // namespace

TEST (IconButton, ImageBoundsByJustification)
{
    // Button 50 x 40 with the framework's edge indent of 3: the image area is (3, 3, 44, 34).
    const struct
    {
        // JUCE justification flags added together: 1 left, 2 right, 4 centred across, 8 top, 16
        // bottom, 32 centred down. For example, 34 is 2 + 32.
        int justification;
        float x, y;
    } cases[] = {
        { 36, 15, 15 }, // centred: 3 + 22 - 10, 3 + 17 - 5
        { 34, 24, 15 }, // centred right: 44 - 20 (the indent is not added)
        { 33, 3, 15 },  // centred left
        { 9, 3, 3 },    // top left
        { 10, 27, 3 },  // top right: 3 + 44 - 20
        { 17, 3, 27 },  // bottom left: 3 + 34 - 10
        { 18, 27, 27 }, // bottom right
        { 20, 0, 0 },   // centred top is not listed: the drawable's own origin
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.justification);
        IconButton button (makeOptions (c.justification));
        button.setSize (50, 40);
        // The expected positions are worked out from this indent, so the test stops here if the
        // framework uses another one.
        ASSERT_EQ (button.getEdgeIndent(), 3);
        EXPECT_EQ (button.getImageBounds(), juce::Rectangle<float> (c.x, c.y, 20.0f, 10.0f));
    }
}

TEST (IconButton, ImageAreaNeverGoesNegative)
{
    IconButton button (makeOptions (36));
    // Taking 3 from each side of 4 would leave -2, which has to be clamped to 0. Centring then
    // gives x = 3 - 10 = -7 and y = 3 - 5 = -2.
    button.setSize (4, 4);
    // Area (3, 3, 0, 0): the image is centred on (3, 3) at its natural size.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<float> (-7.0f, -2.0f, 20.0f, 10.0f));
}

TEST (IconButton, ColourIdRecoloursVisibleFillsAndStrokes)
{
    juce::LookAndFeel_V4 lookAndFeel;
    applyColourScheme (0, lookAndFeel);
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);

    // A negative id keeps the colours of the artwork, while a valid id replaces them with the
    // scheme's colour.
    for (const auto colourId : { -1, 0x3000001 })
    {
        SCOPED_TRACE (colourId);
        auto options = makeOptions (36);
        options.normalColourId = colourId;
        IconButton button (options);
        // The button is built without a parent, so it can reach the scheme's colours only once it
        // has been added here.
        parent.addAndMakeVisible (button);

        auto shapes = findShapes (*button.getNormalImage());
        ASSERT_EQ (shapes.size(), 2);
        const auto expected = lookAndFeel.findColour (0x3000001);
        if (colourId < 0)
        {
            EXPECT_EQ (shapes[0]->getFill().colour, juce::Colour (0xffff0000));
            EXPECT_EQ (shapes[1]->getStrokeFill().colour, juce::Colour (0xff0000ff));
        }
        else
        {
            EXPECT_EQ (shapes[0]->getFill().colour, expected);
            EXPECT_EQ (shapes[1]->getStrokeFill().colour, expected);
            // The invisible fill of the stroked line stays invisible.
            EXPECT_TRUE (shapes[1]->getFill().isInvisible());
        }
        // The button ends with this pass while the parent lives on, so the two are separated
        // first.
        parent.removeChildComponent (&button);
    }
    parent.setLookAndFeel (nullptr);
}

TEST (IconButton, SecondImageAsHoverOrToggledImage)
{
    auto options = makeOptions (36);
    // Both images come from the same text, so the comparisons below rely on the drawables being
    // separate objects, not on how they look.
    options.secondSvg = testIcon;

    options.secondIsHoverImage = true;
    IconButton button (options);
    auto* normal = button.getNormalImage();
    EXPECT_NE (button.getOverImage(), normal);
    EXPECT_NE (button.getDownImage(), normal);
    button.setToggleState (true, juce::dontSendNotification);
    // In hover mode the toggle state must not swap the normal image.
    EXPECT_EQ (button.getNormalImage(), normal);

    options.secondIsHoverImage = false;
    button.setOptions (options);
    button.setToggleState (false, juce::dontSendNotification);
    // Fetched again because the options were set anew. From here on the second image belongs to
    // the toggled state and the over image is the normal one.
    normal = button.getNormalImage();
    EXPECT_EQ (button.getOverImage(), normal);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_NE (button.getNormalImage(), normal);
}

TEST (DropShadow, TransparentShadowAddsNothingOpaqueAddsOneBehindEachPath)
{
    for (const auto alpha : { 0.0f, 0.5f })
    {
        auto drawable = createDrawableFromIcon (testIcon);
        ASSERT_NE (drawable, nullptr);
        // testIcon has two shapes, so the visible shadow should add two blurred paths and the
        // fully transparent one none.
        const auto before = findShapes (*drawable).size();
        addDropShadow (*drawable, juce::DropShadow (juce::Colours::black.withAlpha (alpha), 2, {}));

        int blurred = 0;
        for (auto* child : drawable->getChildren())
            blurred += dynamic_cast<velmora::Lirado::BlurredPath*> (child) != nullptr ? 1 : 0;

        EXPECT_EQ (blurred, alpha > 0.0f ? before : 0);
        if (alpha > 0.0f)
        {
            // The first child is painted first, so a shadow at index 0 lies behind the artwork.
            EXPECT_NE (dynamic_cast<velmora::Lirado::BlurredPath*> (drawable->getChildComponent (0)), nullptr);
        }
    }
}

TEST (HoverAndDisableEffect, DimsWhenDisabledOrHoveredOnlyOnce)
{
    juce::Component component;
    setHoverAndDisableStateEffect (component, false, true, 0.7f);
    // The second call asks for the opposite flags and another alpha. The checks below expect the
    // values of the first call, so repeated calls must not stack or overwrite.
    setHoverAndDisableStateEffect (component, true, false, 0.3f);

    // The setter is kept in the component's own properties as a reference-counted object, so it
    // can be found again by its key.
    auto* setter = dynamic_cast<HoverAndDisableStateEffectSetter*> (
        component.getProperties()["_Lirado_HoverAndDisableStateEffectSetter"].getObject());
    ASSERT_NE (setter, nullptr);
    EXPECT_FALSE (setter->onHover);
    EXPECT_TRUE (setter->whenDisabled);
    EXPECT_FLOAT_EQ (setter->alpha, 0.7f);

    // The effect is attached only while the component is disabled, and enabling it takes the
    // effect off again.
    EXPECT_EQ (component.getComponentEffect(), nullptr);
    component.setEnabled (false);
    auto* effect = dynamic_cast<HoverImageEffect*> (component.getComponentEffect());
    ASSERT_NE (effect, nullptr);
    EXPECT_FLOAT_EQ (effect->alpha, 0.7f);
    component.setEnabled (true);
    EXPECT_EQ (component.getComponentEffect(), nullptr);
}

TEST (HoverAndDisableEffect, ImageEffectScalesAlpha)
{
    HoverImageEffect effect (0.5f);
    juce::Image source (juce::Image::ARGB, 4, 4, true);
    source.clear (source.getBounds(), juce::Colours::white);
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    {
        // The block ends the drawing context before the pixel is read, so the drawing is complete
        // by then.
        juce::Graphics g (target);
        effect.applyEffect (source, g, 1.0f, 0.8f);
    }
    // The two alphas multiply: 0.5 * 0.8 = 0.4. The tolerance absorbs the rounding to 8-bit
    // channels.
    EXPECT_NEAR (target.getPixelAt (1, 1).getFloatAlpha(), 0.4f, 0.01f);
}

TEST (DefaultWindowBounds, CentredAndLimitedTo1320By800)
{
    const struct
    {
        // The surplus is halved on each axis: (1920 - 1320) / 2 = 300 and (1040 - 800) / 2 = 120.
        // Odd surpluses round down, so 601 gives 300 and 1 gives 0. The origin of the area is
        // added, which keeps screens at negative coordinates working.
        juce::Rectangle<int> userArea, expected;
    } cases[] = {
        { { 0, 0, 1920, 1040 }, { 300, 120, 1320, 800 } },
        { { 0, 0, 1280, 720 }, { 0, 0, 1280, 720 } },
        { { 100, 50, 1921, 801 }, { 400, 50, 1320, 800 } },
        { { -1920, 0, 1920, 1080 }, { -1620, 140, 1320, 800 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getDefaultWindowBounds (c.userArea), c.expected) << c.userArea.toString();

    // The main display of the test server (1920 x 1080, no panels).
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (getDefaultWindowBounds(), getDefaultWindowBounds (display->userArea));
}

TEST (ComboBoxLookAndFeel, PopupItemsAre28HighAndAsWideAsTheOwner)
{
    selectIconSet (true);
    juce::ComboBox box;
    box.setSize (240, 30);

    for (const auto owned : { false, true })
    {
        ComboBoxLookAndFeel lookAndFeel (owned ? &box : nullptr, false, true);
        // The height offered by the caller is ignored, whether it is missing, smaller or larger
        // than 28.
        for (const auto standardHeight : { 0, 12, 40 })
        {
            int width = 0, height = 0;
            lookAndFeel.getIdealPopupMenuItemSize ("A rather long entry", false, standardHeight, width, height);
            EXPECT_EQ (height, 28);
            if (owned)
            {
                // The border is taken off on both sides, so the popup with its border is as wide
                // as the box.
                EXPECT_EQ (width, 240 - 2 * lookAndFeel.getPopupMenuBorderSize());
            }
        }
        EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 15.0f);
        EXPECT_TRUE (lookAndFeel.getComboBoxFont (box).isBold());
    }
    selectIconSet (false);
}

TEST (SettingsToggleButton, KnobAndLabelSwapSides)
{
    juce::LookAndFeel_V4 lookAndFeel;
    applyColourScheme (0, lookAndFeel);
    SettingsToggleButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (90, 30);

    for (const auto toggled : { false, true })
    {
        SCOPED_TRACE (toggled);
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        // The knob (a white to light grey face, 26 pixels square) sits on the right when toggled and
        // on the left when not; the other side shows the sunken blue-white face when toggled and
        // only faint shadows when not.
        const auto knob = image.getPixelAt (toggled ? 75 : 15, 15);
        EXPECT_EQ (knob.getAlpha(), 255);
        EXPECT_GE (knob.getRed(), 0xee);
        const auto other = image.getPixelAt (toggled ? 8 : 82, 6);
        if (toggled)
        {
            // The knob has a red value of at least 0xee, so a value below 0xe8 cannot come from
            // its face.
            EXPECT_LT (other.getRed(), 0xe8);
        }
        else
        {
            EXPECT_LT (other.getAlpha(), 128);
        }
    }
    button.setLookAndFeel (nullptr);
}
