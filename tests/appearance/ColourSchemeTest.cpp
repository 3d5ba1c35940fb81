/*
 * Compares the colours that applyColourScheme writes into a LookAndFeel_V4 with a table of fixed
 * values, for theme 0 (light) and theme 1 (dark). expectTheme walks the table for one theme, and
 * the tests call it after a single scheme, after several in a row and after theme numbers that are
 * not known. A coverage test guards the table itself, so adding a colour means adding a row and
 * adjusting the id range and the count there. The last two tests pin down how an alpha value is
 * replaced.
 */
#include "appearance/ColourScheme.h"

#include <gtest/gtest.h>

#include <set>

using velmora::Lirado::Appearance::applyColourScheme;
using velmora::Lirado::Appearance::withAlphaReplaced;

namespace
{
// One colour id with its final value in both themes. The values are literals and not results of
// the scheme's own helpers, so a mistake in a helper cannot hide in the expectation.
struct ExpectedColour
{
    int colourId;
    // Written as alpha, red, green, blue: 0xcc0f244d is the colour 0f244d with alpha 0xcc, or 0.8.
    juce::uint32 light;
    juce::uint32 dark;
};

// Every id with the value it holds after the scheme is applied (copies and alpha replacements
// resolved by hand), application ids first, then the framework's.
const ExpectedColour expectedColours[] = {
    { 0x3000000, 0xff39434d, 0xff191b1f },
    { 0x3000001, 0xff465059, 0xffbcc8de },
    { 0x3000002, 0xff6b727a, 0xff6b727a },
    { 0x3000003, 0xffb0b7bd, 0xff515766 },
    { 0x3000004, 0xffb0b7bd, 0xff1a1c1f },
    { 0x3000005, 0xffb0b7bd, 0xff3d424d },
    { 0x3000006, 0xcc0f244d, 0x7fb0c1e8 },
    { 0x3000007, 0x660f244d, 0x990e1a2f },
    { 0x3000008, 0xcc0f244d, 0x7f8f9bb3 },
    { 0x3000009, 0xff0e388c, 0xffa2c1ff },
    { 0x300000a, 0xff2e5aaf, 0xff3e4759 },
    { 0x300000b, 0xff6688cc, 0xff707980 },
    { 0x300000c, 0xff6688cc, 0xff121314 },
    { 0x300000d, 0xff6688cc, 0xff596580 },
    { 0x300000e, 0xff6688cc, 0xff7383a6 },
    { 0x300000f, 0xff4d88ff, 0xff5387f9 },
    { 0x3000010, 0xff2e5aaf, 0xff5387f9 },
    { 0x3000011, 0xff95b0e6, 0xff1d2021 },
    { 0x3000012, 0xffb3ccff, 0xff1f2224 },
    { 0x3000013, 0xffccddff, 0xff232629 },
    { 0x3000014, 0xffdbe7ff, 0xff242629 },
    { 0x3000015, 0xffdbe7ff, 0xff596580 },
    { 0x3000016, 0xffffffff, 0xff596580 },
    { 0x3000017, 0xffedf3ff, 0xff282a2e },
    { 0x3000018, 0xff7ab6fd, 0xff4377e1 },
    { 0x3000019, 0xff4d88ff, 0xff4d88ff },
    { 0x300001a, 0x590056ff, 0x266688ff },
    { 0x300001b, 0x590056ff, 0x66080d19 },
    { 0x300001c, 0xfff7f8fb, 0xff212226 },
    { 0x300001d, 0xffffffff, 0xffbcc8de },
    { 0x300001e, 0xffffffff, 0xff656d80 },
    { 0x300001f, 0xff303840, 0xff1d2026 },
    { 0x3000020, 0xff9aa0a6, 0xff3d424c },
    { 0x3000021, 0xffe1e3e6, 0xff1d1e21 },
    { 0x3000022, 0xfff7f8fb, 0xff33383b },
    { 0x3000023, 0xffe1e3e6, 0xff33383b },
    { 0x3000024, 0xff002a80, 0x00000000 },
    { 0x3000025, 0x7f000f2d, 0x00000000 },
    { 0x3000026, 0xccdbe7ff, 0x00000000 },
    { 0x3000027, 0x7f4e6187, 0xff5c6373 },
    { 0x3000028, 0x7f4e6187, 0x7f7c84a6 },
    { 0x3000029, 0xffffedf1, 0x00000000 },
    { 0x300002a, 0xffff7396, 0xffff7396 },
    { 0x300002b, 0xffffa6bc, 0xffffa6bc },
    { 0x300002c, 0xffff396a, 0xffff396a },
    { 0x300002d, 0x33ff4c79, 0x59ff4d79 },
    { 0x300002e, 0xffab5252, 0xffbf4d69 },
    { 0x300002f, 0xffab5252, 0xff993c56 },
    { 0x3000030, 0xffedeff2, 0xff282a2e },
    { 0x3000031, 0xffb0b7bd, 0xffb0b7bd },
    { 0x3000032, 0xff39434d, 0xff39434d },
    { 0x3000033, 0xff95b0e6, 0xff4c88ff },
    { 0x3000034, 0xffb0b7bd, 0xff596580 },
    { 0x3000035, 0xff95b0e6, 0xff596580 },
    { 0x3000036, 0xfff7f8fb, 0xff282a2e },
    { 0x3000037, 0xff9aa0a6, 0xff656d80 },
    { 0x3000038, 0xff9aa0a6, 0xffbcc8de },
    { 0x3000039, 0xffffffff, 0xff212226 },
    { 0x300003a, 0xffe1e3e6, 0xff1d1e21 },
    { 0x300003b, 0xff465059, 0xff1d2021 },
    { 0x300003c, 0xff39434d, 0xff242629 },
    { 0x300003d, 0xff465059, 0xff2e3237 },
    { 0x300003e, 0xffb3ccff, 0xffbcc8de },
    { 0x300003f, 0xffffffff, 0xff1d2021 },
    { 0x3000040, 0xffffffff, 0xff303338 },
    { 0x3000041, 0xfff0f0f0, 0xff303338 },
    { 0x3000042, 0x00000000, 0xff373a40 },
    { 0x3000043, 0xffb0b7bd, 0xff6b727a },
    { 0x3000044, 0xcc0f244d, 0x7f8f9bb3 },
    { 0x3000045, 0x660f244d, 0x7fc1d0f2 },
    { 0x3000046, 0x00000000, 0xff596580 },
    { 0x3000047, 0xffb0b7bd, 0xffb0b7bd },
    { 0x3000048, 0xff465059, 0xff465059 },
    { 0x3000049, 0xff465059, 0xff3d424d },
    { 0x300004a, 0x731e2026, 0x4c8695b3 },
    { 0x300004b, 0xffdbe7ff, 0xffdbe7ff },
    { 0x300004c, 0xff465059, 0xff465059 },
    { 0x300004d, 0xffffffff, 0xffffffff },
    { 0x300004e, 0x66ffffff, 0x66ffffff },
    { 0x300004f, 0xff7ab6fd, 0xff7ab6fd },
    { 0x3000050, 0xffedf3ff, 0xffedf3ff },
    { 0x3000051, 0xfff7f8fb, 0xfff7f8fb },
    { 0x3000052, 0xff303840, 0xff303840 },
    { 0x3000053, 0xffdbe7ff, 0xffdbe7ff },
    { 0x3000054, 0xffccddff, 0xffccddff },
    { 0x3000055, 0xffe1e3e6, 0xffe1e3e6 },
    { 0x3000056, 0xff70b6fd, 0xff70b6fd },
    { 0x3000057, 0xffb0b7bd, 0xff697896 },
    { 0x3000058, 0xff39434d, 0xff282a2e },
    { 0x1000281, 0xff000000, 0xffffffff }, // Label text colour
    { 0x1001400, 0xff000000, 0xffffffff }, // Slider text-box text colour
    { 0x1000300, 0x00000000, 0x00000000 }, // ScrollBar background colour
    { 0x1000400, 0xb3b0b7bd, 0xb33d424d }, // ScrollBar thumb colour
    { 0x1000700, 0xff39434d, 0xff191b1f }, // PopupMenu background colour
    { 0x1000600, 0xffffffff, 0xffbcc8de }, // PopupMenu text colour
    { 0x1000601, 0xffffffff, 0xffbcc8de }, // PopupMenu header text colour
    { 0x1000900, 0x7f4e6187, 0xff3d424c }, // PopupMenu highlighted background colour
    { 0x1000800, 0xff4d88ff, 0xff5387f9 }, // PopupMenu highlighted text colour
};

// Pads to eight digits so that a transparent colour reads 00000000 and failures show both values
// in the same form as the table.
juce::String hex (juce::Colour colour)
{
    return juce::String::toHexString ((int) colour.getARGB()).paddedLeft ('0', 8);
}

// Checks each row against one theme. It reads only ids in the table, so other colours in the
// look-and-feel go unnoticed.
void expectTheme (const juce::LookAndFeel_V4& lookAndFeel, bool dark)
{
    for (const auto& expected : expectedColours)
    {
        SCOPED_TRACE (juce::String::toHexString (expected.colourId).toStdString());
        // findColour answers black for an id that was not set. This check tells a missing id from
        // a wrong colour, and a transparent entry still has to be set explicitly.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (expected.colourId));
        EXPECT_EQ (hex (lookAndFeel.findColour (expected.colourId)),
                   hex (juce::Colour (dark ? expected.dark : expected.light)));
    }
}
} // namespace

TEST (ColourScheme, TableCoversEveryApplicationIdOnce)
{
    // The set drops duplicates, so its size equals the number of rows only if no id occurs twice.
    std::set<int> ids;
    for (const auto& expected : expectedColours)
        ids.insert (expected.colourId);

    EXPECT_EQ (ids.size(), std::size (expectedColours));
    // The application ids run without a gap from 0x3000000 to 0x3000058, and 0x58 is 88, which
    // makes 89 ids.
    for (int id = 0x3000000; id <= 0x3000058; ++id)
        EXPECT_EQ (ids.count (id), 1u) << std::hex << id;
    // 89 application ids and 9 ids of the framework. This number has to change together with the
    // table.
    EXPECT_EQ (ids.size(), 89u + 9u);
}

TEST (ColourScheme, EachThemeSetsEveryIdOfTheTable)
{
    for (const auto dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // A new look-and-feel for each theme, so a colour that one theme forgets cannot be covered
        // by the other.
        juce::LookAndFeel_V4 lookAndFeel;
        applyColourScheme (dark ? 1 : 0, lookAndFeel);
        expectTheme (lookAndFeel, dark);
    }
}

TEST (ColourScheme, LightAfterDarkLeavesExactlyLight)
{
    juce::LookAndFeel_V4 lookAndFeel;
    applyColourScheme (1, lookAndFeel);
    // Each scheme has to write all the ids, including those it leaves transparent. If light
    // skipped 0x3000024, the dark value 00000000 would remain instead of ff002a80.
    applyColourScheme (0, lookAndFeel);
    expectTheme (lookAndFeel, false);

    // The way back matters too: the same id has to turn transparent again.
    applyColourScheme (1, lookAndFeel);
    expectTheme (lookAndFeel, true);
}

TEST (ColourScheme, OtherThemeNumbersChangeNothing)
{
    for (const auto theme : { 2, -1, 100 })
    {
        // On an untouched look-and-feel an unknown number must leave the ids unset, so the lookup
        // falls back to black.
        juce::LookAndFeel_V4 fresh;
        applyColourScheme (theme, fresh);
        EXPECT_FALSE (fresh.isColourSpecified (0x3000000));
        EXPECT_EQ (fresh.findColour (0x3000000), juce::Colours::black);

        // With dark already applied, an unknown number must neither clear nor change anything.
        juce::LookAndFeel_V4 dark;
        applyColourScheme (1, dark);
        applyColourScheme (theme, dark);
        expectTheme (dark, true);
    }
}

TEST (ColourScheme, LightZoomBoundsFillReplacesAlphaInsteadOfMultiplying)
{
    juce::LookAndFeel_V4 lookAndFeel;
    applyColourScheme (0, lookAndFeel);
    // 0x3000008 is cc0f244d: multiplying 0.8 by 0.4 would give 0x51, replacing gives 0x66.
    EXPECT_EQ (lookAndFeel.findColour (0x3000045).getARGB(), 0x660f244du);
}

TEST (ColourScheme, AlphaReplacementTruncatesAlphaTimes255996)
{
    const struct
    {
        float alpha;
        // The product is cut off, not rounded: 0.5 * 255.996 = 127.998 gives 0x7f where rounding
        // would give 0x80, and 0.3 gives 76.8 and so 0x4c, not 0x4d. Inputs below 0 end at 0x00
        // and inputs above 1 at 0xff.
        juce::uint8 expected;
    } cases[] = { { 0.8f, 0xcc }, { 0.5f, 0x7f }, { 0.4f, 0x66 }, { 0.35f, 0x59 }, { 0.6f, 0x99 },
                  { 0.15f, 0x26 }, { 0.2f, 0x33 }, { 0.45f, 0x73 }, { 0.3f, 0x4c }, { 0.7f, 0xb3 },
                  { 0.0f, 0x00 }, { -0.5f, 0x00 }, { 1.0f, 0xff }, { 2.0f, 0xff } };

    for (const auto& c : cases)
    {
        const auto result = withAlphaReplaced (juce::Colour (0x12345678), c.alpha);
        EXPECT_EQ (result.getAlpha(), c.expected) << c.alpha;
        // The mask removes the alpha byte, which shows that red, green and blue pass through
        // unchanged.
        EXPECT_EQ (result.getARGB() & 0xffffffu, 0x345678u);
    }
}
