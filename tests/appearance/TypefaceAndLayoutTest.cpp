/*
 * Checks that the embedded Roboto files are real font data, that a font's name and style word pick
 * the right face, and that the table of preset flex items holds its expected values. The typeface
 * tests ask a look and feel directly for the face of a juce::Font, except one that goes through
 * the framework's default object. The layout tests read presets through a list of pointers indexed
 * from 0 while the presets count from 1, so number n is at n - 1. A field-by-field comparison
 * shared by those tests decides whether two presets are the same.
 */
#include "appearance/LayoutPresets.h"
#include "appearance/RobotoFontData.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"

#include <gtest/gtest.h>

using velmora::RobotoTypefaceLookAndFeel;
namespace LayoutPresets = velmora::Lirado::LayoutPresets;

TEST (RobotoTypefaces, FiveEmbeddedTrueTypeFiles)
{
    using namespace velmora::Lirado::Appearance;
    for (const auto file : { RobotoFontData::thin(), RobotoFontData::light(), RobotoFontData::regular(),
                             RobotoFontData::medium(), RobotoFontData::bold() })
    {
        // Stops the test on an empty or tiny file, so the four byte reads below stay inside the
        // data.
        ASSERT_GT (file.sizeInBytes, 1000u);
        // TrueType files begin with the version 1.0 tag.
        EXPECT_EQ (file.data[0], 0x00);
        EXPECT_EQ (file.data[1], 0x01);
        EXPECT_EQ (file.data[2], 0x00);
        EXPECT_EQ (file.data[3], 0x00);
    }
}

TEST (RobotoTypefaces, StyleWordChoosesTheFace)
{
    // Asked directly below, so it need not be the framework's default look and feel.
    RobotoTypefaceLookAndFeel lookAndFeel (false);

    // The style must match as a whole, ignoring case: "THIN" gives Thin, but "Bold Italic" gives
    // Regular and not Bold, and an empty style gives Regular too.
    const struct
    {
        const char* typefaceName;
        const char* style;
        const char* expectedStyle;
    } cases[] = {
        { "<Sans-Serif>", "Light", "Light" },   { "<Sans-Serif>", "light", "Light" },
        { "Roboto", "THIN", "Thin" },           { "Roboto", "Bold", "Bold" },
        { "<Sans-Serif>", "Medium", "Medium" }, { "<Sans-Serif>", "Regular", "Regular" },
        { "<Sans-Serif>", "", "Regular" },      { "<Sans-Serif>", "Bold Italic", "Regular" },
        { "Roboto", "Light Italic", "Regular" },
    };

    for (const auto& c : cases)
    {
        // The juce::String wrapper makes + join text; two plain character pointers could not be
        // added.
        SCOPED_TRACE (juce::String (c.typefaceName) + " / " + c.style);
        const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (c.typefaceName, c.style, 15.0f));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Roboto");
        EXPECT_EQ (typeface->getStyle(), c.expectedStyle);
    }

    // The bold flag of a font is its style word.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (15.0f, juce::Font::bold))->getStyle(), "Bold");
}

TEST (RobotoTypefaces, OtherNamesAreLeftToTheFramework)
{
    RobotoTypefaceLookAndFeel lookAndFeel (false);
    juce::LookAndFeel_V4 framework;
    // This font may not be installed on the machine, so the expected name is whatever the plain
    // framework answers, not a fixed one.
    const juce::Font font ("DejaVu Serif", "Book", 15.0f);
    const auto ours = lookAndFeel.getTypefaceForFont (font);
    const auto theirs = framework.getTypefaceForFont (font);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    EXPECT_EQ (ours->getName(), theirs->getName());
    // Without this, the comparison above would also pass if both answers were Roboto.
    EXPECT_NE (ours->getName(), "Roboto");
}

TEST (RobotoTypefaces, MakeDefaultInstallsAndUninstallsItself)
{
    {
        // The inner scope destroys the object before the last check, which needs it gone.
        RobotoTypefaceLookAndFeel lookAndFeel (true);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);
        // The label has no parent and no look and feel of its own, so it falls back to the default
        // one.
        juce::Label label ({}, "x");
        EXPECT_EQ (label.getLookAndFeel().getTypefaceForFont (juce::Font (15.0f))->getName(), "Roboto");
    }
    // A pointer cast yields null for another type, so this passes once the default is any other
    // look and feel.
    EXPECT_EQ (dynamic_cast<RobotoTypefaceLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

namespace
{
// FlexItem has no equality operator, so its fields are compared here one by one, with floats
// compared exactly. A field left out would let two different presets count as equal. The
// associated pointers count too, so a preset and a copy bound to a component differ.
bool sameItem (const juce::FlexItem& a, const juce::FlexItem& b)
{
    return a.currentBounds == b.currentBounds && a.order == b.order && a.flexGrow == b.flexGrow
           && a.flexShrink == b.flexShrink && a.flexBasis == b.flexBasis && a.alignSelf == b.alignSelf
           && a.width == b.width && a.height == b.height && a.minWidth == b.minWidth && a.minHeight == b.minHeight
           && a.maxWidth == b.maxWidth && a.maxHeight == b.maxHeight && a.margin.top == b.margin.top
           && a.margin.right == b.margin.right && a.margin.bottom == b.margin.bottom && a.margin.left == b.margin.left
           && a.associatedComponent == b.associatedComponent && a.associatedFlexBox == b.associatedFlexBox;
}
} // namespace

TEST (LayoutPresets, EqualPresetsAndDistinctOnes)
{
    const auto& all = LayoutPresets::all();
    // The loops below read up to index 33, so a shorter list must end the test here.
    ASSERT_EQ (all.size(), 34);

    const std::vector<std::vector<int>> equalGroups { { 1, 15, 16, 19, 34 }, { 3, 13 }, { 6, 31 }, { 10, 32 } };
    std::set<int> grouped;

    for (const auto& group : equalGroups)
        for (auto n : group)
        {
            grouped.insert (n);
            // Comparing with the group's first member is enough, since equality carries over: if
            // 15 and 16 both equal 1, they equal each other.
            EXPECT_TRUE (sameItem (*all[group.front() - 1], *all[n - 1])) << n;
        }

    // Every other pair differs, so no preset is a stray copy of another.
    for (int a = 1; a <= 34; ++a)
        for (int b = a + 1; b <= 34; ++b)
        {
            // True when one group holds both numbers. Presets 1 and 15 are skipped, while 3 and 6
            // sit in different groups and must differ. Of the 561 pairs 13 are skipped, which
            // leaves 548 to compare.
            const auto inSameGroup = std::any_of (equalGroups.begin(), equalGroups.end(), [a, b] (const auto& g)
                                                  { return std::count (g.begin(), g.end(), a) && std::count (g.begin(), g.end(), b); });
            if (! inSameGroup)
            {
                EXPECT_FALSE (sameItem (*all[a - 1], *all[b - 1])) << a << " " << b;
            }
        }
}

TEST (LayoutPresets, FieldsOfTheTable)
{
    // Values follow the field order, with margins as top, right, bottom, left. Row 7 thus means
    // height 54 and a bottom margin of 5. A width or height of -1 is FlexItem's mark for not
    // assigned.
    const struct
    {
        int number;
        float width, height, minWidth, minHeight, marginTop, marginRight, marginBottom, marginLeft;
        juce::FlexItem::AlignSelf alignSelf;
    } cases[] = {
        { 1, 64, -1, 0, 0, 0, 16, 0, 16, juce::FlexItem::AlignSelf::stretch },
        { 3, -1, -1, 27, 27, 0, 0, 0, 0, juce::FlexItem::AlignSelf::stretch },
        { 5, 64, 28, 0, 0, 0, 0, 0, 0, juce::FlexItem::AlignSelf::stretch },
        { 7, -1, 54, 0, 0, 0, 0, 5, 0, juce::FlexItem::AlignSelf::stretch },
        { 14, -1, 58, 0, 0, 5, 5, 5, 5, juce::FlexItem::AlignSelf::stretch },
        { 24, -1, -1, 31, 125, 0, 0, 0, 0, juce::FlexItem::AlignSelf::center },
        { 27, 60, -1, 0, 60, 0, 0, 0, 0, juce::FlexItem::AlignSelf::center },
        { 30, -1, -1, 10, 10, 0, 0, 0, 0, juce::FlexItem::AlignSelf::stretch },
        { 33, -1, 32, 0, 0, 0, 0, 0, 0, juce::FlexItem::AlignSelf::stretch },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        const auto& item = *LayoutPresets::all()[c.number - 1];
        EXPECT_EQ (item.width, c.width);
        EXPECT_EQ (item.height, c.height);
        EXPECT_EQ (item.minWidth, c.minWidth);
        EXPECT_EQ (item.minHeight, c.minHeight);
        EXPECT_EQ (item.margin.top, c.marginTop);
        EXPECT_EQ (item.margin.right, c.marginRight);
        EXPECT_EQ (item.margin.bottom, c.marginBottom);
        EXPECT_EQ (item.margin.left, c.marginLeft);
        EXPECT_EQ (item.alignSelf, c.alignSelf);
        // The same for all rows: the item takes no share of spare room but may shrink.
        EXPECT_EQ (item.flexGrow, 0.0f);
        EXPECT_EQ (item.flexShrink, 1.0f);
        EXPECT_EQ (item.associatedComponent, nullptr);
    }

    // Preset 3 leaves its width unassigned and has 27 as minimum; FlexItem's constructor from a
    // width and a height puts the same 27 into the bounds.
    EXPECT_EQ (LayoutPresets::preset3.currentBounds.getWidth(), 27.0f);
}

TEST (LayoutPresets, CopiesCarryTheirComponentOrBox)
{
    juce::Component component;
    juce::FlexBox box;
    const auto withComponent = velmora::Lirado::flexItemWithComponent (LayoutPresets::preset2, component);
    const auto withBox = velmora::Lirado::flexItemWithFlexBox (LayoutPresets::preset2, box);
    EXPECT_EQ (withComponent.associatedComponent, &component);
    EXPECT_EQ (withBox.associatedFlexBox, &box);
    EXPECT_EQ (withComponent.height, 64.0f);
    // The preset is shared, so binding a component must change the copy alone.
    EXPECT_EQ (LayoutPresets::preset2.associatedComponent, nullptr);
    EXPECT_TRUE (sameItem (velmora::Lirado::copyFlexItem (LayoutPresets::preset9), LayoutPresets::preset9));
}
