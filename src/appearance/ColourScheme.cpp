/*
 * Fills a look-and-feel with one of two palettes by walking a fixed table from top to bottom. Each
 * row names a colour id and tells, per theme, whether its value is a literal or taken from another
 * id. Copied values are read back from the look-and-feel being filled, so the table order is part
 * of the logic and the pass cannot be reordered or split. An alpha given with a copy replaces the
 * alpha of the source and is not multiplied into it. The palette leaves no trace of the theme
 * applied before it, because both themes have a value in each row.
 */
#include "appearance/ColourScheme.h"

#include "model/Settings.h"

namespace velmora::Lirado::Appearance
{
// Callers pass the settings' colour theme as its number.
static_assert (static_cast<int> (Model::Settings::ColourTheme::light) == lightTheme);
// Pins both theme numbers at compile time: if the settings enum were renumbered, the build would
// stop here instead of users getting the other palette.
static_assert (static_cast<int> (Model::Settings::ColourTheme::dark) == darkTheme);

namespace
{
/** How one theme gives the value of one id: a literal ARGB value, or the value another id of the
    same pass already holds, optionally with its alpha replaced. */
struct Entry
{
    // Used only while `sourceId` is negative. Zero is a real value here, fully transparent black,
    // as in the dark entry of 0x3000024, so it cannot double as a mark for "no literal".
    juce::uint32 argb = 0;
    // Negative marks a literal entry; otherwise this is the colour id to read, which an earlier
    // row must have set.
    int sourceId = -1;
    // Negative keeps the alpha of the source. Zero is not the neutral value, since it would make
    // the copy fully transparent.
    float replacedAlpha = -1.0f;

    // Sets both markers to negative, so `resolve` returns at its first test and never reads the
    // look-and-feel.
    static constexpr Entry literal (juce::uint32 value) { return { value, -1, -1.0f }; }
    // Leaving out `alpha` keeps the source colour unchanged. An id passed here must be zero or
    // above, or `resolve` would treat the entry as a literal and return its zero `argb`.
    static constexpr Entry copy (int id, float alpha = -1.0f) { return { 0, id, alpha }; }
};

// Both themes share the row order, so a row may be moved only if the sources of its light entry
// and of its dark entry still come before it. Row 0x3000034, for example, needs 0x3000005 for
// light but 0x3000015 for dark.
struct SchemeRow
{
    // The id that receives the value. It is unique in the table; a second row with the same id
    // would overwrite the first, and copies placed between the two would keep the earlier value.
    int colourId;
    Entry light;
    Entry dark;
};

// In the order the ids are set: a copy reads its source from the look-and-feel, so every source
// precedes its copies.
constexpr SchemeRow schemeRows[] = {
    { 0x3000000, Entry::literal (0xff39434d), Entry::literal (0xff191b1f) },
    { 0x3000001, Entry::literal (0xff465059), Entry::literal (0xffbcc8de) },
    { 0x3000002, Entry::literal (0xff6b727a), Entry::literal (0xff6b727a) },
    { 0x3000003, Entry::literal (0xffb0b7bd), Entry::literal (0xff515766) },
    { 0x3000004, Entry::literal (0xffb0b7bd), Entry::literal (0xff1a1c1f) },
    { 0x3000005, Entry::literal (0xffb0b7bd), Entry::literal (0xff3d424d) },
    { 0x3000008, Entry::literal (0xcc0f244d), Entry::literal (0x7f8f9bb3) },
    { 0x3000006, Entry::literal (0xcc0f244d), Entry::literal (0x7fb0c1e8) },
    { 0x3000007, Entry::literal (0x660f244d), Entry::literal (0x990e1a2f) },
    { 0x3000009, Entry::literal (0xff0e388c), Entry::literal (0xffa2c1ff) },
    { 0x300000a, Entry::literal (0xff2e5aaf), Entry::literal (0xff3e4759) },
    { 0x300000b, Entry::literal (0xff6688cc), Entry::literal (0xff707980) },
    { 0x300000c, Entry::literal (0xff6688cc), Entry::literal (0xff121314) },
    { 0x300000d, Entry::literal (0xff6688cc), Entry::literal (0xff596580) },
    { 0x300000e, Entry::literal (0xff6688cc), Entry::literal (0xff7383a6) },
    { 0x300000f, Entry::literal (0xff4d88ff), Entry::literal (0xff5387f9) },
    { 0x3000010, Entry::literal (0xff2e5aaf), Entry::literal (0xff5387f9) },
    { 0x3000011, Entry::literal (0xff95b0e6), Entry::literal (0xff1d2021) },
    { 0x3000012, Entry::literal (0xffb3ccff), Entry::literal (0xff1f2224) },
    { 0x3000013, Entry::literal (0xffccddff), Entry::literal (0xff232629) },
    { 0x3000014, Entry::literal (0xffdbe7ff), Entry::literal (0xff242629) },
    { 0x3000015, Entry::literal (0xffdbe7ff), Entry::literal (0xff596580) },
    { 0x3000016, Entry::literal (0xffffffff), Entry::literal (0xff596580) },
    { 0x3000017, Entry::literal (0xffedf3ff), Entry::literal (0xff282a2e) },
    { 0x3000018, Entry::literal (0xff7ab6fd), Entry::literal (0xff4377e1) },
    { 0x3000019, Entry::literal (0xff4d88ff), Entry::literal (0xff4d88ff) },
    { 0x300001a, Entry::literal (0x590056ff), Entry::literal (0x266688ff) },
    { 0x300001b, Entry::literal (0x590056ff), Entry::literal (0x66080d19) },
    { 0x300001c, Entry::literal (0xfff7f8fb), Entry::literal (0xff212226) },
    { 0x300001d, Entry::literal (0xffffffff), Entry::literal (0xffbcc8de) },
    { 0x300001e, Entry::literal (0xffffffff), Entry::literal (0xff656d80) },
    { 0x300001f, Entry::literal (0xff303840), Entry::literal (0xff1d2026) },
    { 0x3000020, Entry::literal (0xff9aa0a6), Entry::literal (0xff3d424c) },
    { 0x3000021, Entry::literal (0xffe1e3e6), Entry::literal (0xff1d1e21) },
    { 0x3000022, Entry::literal (0xfff7f8fb), Entry::literal (0xff33383b) },
    { 0x3000023, Entry::literal (0xffe1e3e6), Entry::literal (0xff33383b) },
    { 0x3000024, Entry::literal (0xff002a80), Entry::literal (0x00000000) },
    { 0x3000025, Entry::literal (0x7f000f2d), Entry::literal (0x00000000) },
    { 0x3000026, Entry::literal (0xccdbe7ff), Entry::literal (0x00000000) },
    { 0x3000027, Entry::literal (0x7f4e6187), Entry::literal (0xff5c6373) },
    { 0x3000028, Entry::literal (0x7f4e6187), Entry::literal (0x7f7c84a6) },
    { 0x3000029, Entry::literal (0xffffedf1), Entry::literal (0x00000000) },
    { 0x300002a, Entry::literal (0xffff7396), Entry::literal (0xffff7396) },
    { 0x300002b, Entry::literal (0xffffa6bc), Entry::literal (0xffffa6bc) },
    { 0x300002c, Entry::literal (0xffff396a), Entry::literal (0xffff396a) },
    { 0x300002d, Entry::literal (0x33ff4c79), Entry::literal (0x59ff4d79) },
    { 0x300002e, Entry::literal (0xffab5252), Entry::literal (0xffbf4d69) },
    { 0x300002f, Entry::literal (0xffab5252), Entry::literal (0xff993c56) },
    { 0x3000030, Entry::literal (0xffedeff2), Entry::literal (0xff282a2e) },
    { 0x3000031, Entry::copy (0x3000005), Entry::literal (0xffb0b7bd) },
    { 0x3000032, Entry::copy (0x3000000), Entry::literal (0xff39434d) },
    { 0x3000034, Entry::copy (0x3000005), Entry::copy (0x3000015) },
    { 0x3000035, Entry::copy (0x3000011), Entry::copy (0x3000015) },
    { 0x3000036, Entry::copy (0x300001c), Entry::copy (0x3000017) },
    { 0x3000037, Entry::copy (0x3000020), Entry::literal (0xff656d80) },
    { 0x3000038, Entry::copy (0x3000020), Entry::copy (0x300001d) },
    { 0x3000039, Entry::copy (0x300001d), Entry::copy (0x300001c) },
    { 0x300003a, Entry::copy (0x3000021), Entry::copy (0x3000021) },
    { 0x300003b, Entry::copy (0x3000001), Entry::copy (0x3000011) },
    { 0x300003c, Entry::copy (0x3000000), Entry::copy (0x3000014) },
    { 0x300003d, Entry::copy (0x3000001), Entry::literal (0xff2e3237) },
    { 0x300003e, Entry::copy (0x3000012), Entry::copy (0x300001d) },
    { 0x300003f, Entry::literal (0xffffffff), Entry::copy (0x3000011) },
    { 0x3000040, Entry::literal (0xffffffff), Entry::literal (0xff303338) },
    { 0x3000041, Entry::literal (0xfff0f0f0), Entry::literal (0xff303338) },
    { 0x3000042, Entry::literal (0x00000000), Entry::literal (0xff373a40) },
    { 0x3000043, Entry::copy (0x3000005), Entry::copy (0x3000002) },
    { 0x3000033, Entry::copy (0x3000011), Entry::literal (0xff4c88ff) },
    { 0x3000046, Entry::literal (0x00000000), Entry::copy (0x3000015) },
    { 0x3000047, Entry::copy (0x3000005), Entry::literal (0xffb0b7bd) },
    { 0x3000048, Entry::copy (0x3000001), Entry::literal (0xff465059) },
    { 0x3000049, Entry::copy (0x3000001), Entry::copy (0x3000005) },
    { 0x3000044, Entry::copy (0x3000008), Entry::copy (0x3000008) },
    { 0x3000045, Entry::copy (0x3000008, 0.4f), Entry::literal (0x7fc1d0f2) },
    { 0x300004a, Entry::literal (0x731e2026), Entry::literal (0x4c8695b3) },
    { 0x300004b, Entry::copy (0x3000014), Entry::literal (0xffdbe7ff) },
    { 0x300004c, Entry::copy (0x3000001), Entry::literal (0xff465059) },
    { 0x300004d, Entry::literal (0xffffffff), Entry::literal (0xffffffff) },
    { 0x300004e, Entry::literal (0x66ffffff), Entry::literal (0x66ffffff) },
    { 0x300004f, Entry::copy (0x3000018), Entry::literal (0xff7ab6fd) },
    { 0x3000050, Entry::copy (0x3000017), Entry::literal (0xffedf3ff) },
    { 0x3000051, Entry::copy (0x300001c), Entry::literal (0xfff7f8fb) },
    { 0x3000052, Entry::copy (0x300001f), Entry::literal (0xff303840) },
    { 0x3000053, Entry::literal (0xffdbe7ff), Entry::literal (0xffdbe7ff) },
    { 0x3000054, Entry::literal (0xffccddff), Entry::literal (0xffccddff) },
    { 0x3000055, Entry::literal (0xffe1e3e6), Entry::literal (0xffe1e3e6) },
    { 0x3000056, Entry::literal (0xff70b6fd), Entry::literal (0xff70b6fd) },
    { 0x3000057, Entry::literal (0xffb0b7bd), Entry::literal (0xff697896) },
    { 0x3000058, Entry::copy (0x3000000), Entry::copy (0x3000030) },
    { 0x1000281, Entry::literal (0xff000000), Entry::literal (0xffffffff) }, // Label text colour
    { 0x1001400, Entry::literal (0xff000000), Entry::literal (0xffffffff) }, // Slider text-box text colour
    { 0x1000300, Entry::literal (0x00000000), Entry::literal (0x00000000) }, // ScrollBar background colour
    { 0x1000400, Entry::copy (0x3000005, 0.7f), Entry::copy (0x3000005, 0.7f) }, // ScrollBar thumb colour
    { 0x1000700, Entry::copy (0x3000000), Entry::copy (0x3000000) }, // PopupMenu background colour
    { 0x1000600, Entry::copy (0x300001d), Entry::copy (0x300001d) }, // PopupMenu text colour
    { 0x1000601, Entry::copy (0x300001d), Entry::copy (0x300001d) }, // PopupMenu header text colour
    { 0x1000900, Entry::copy (0x3000027), Entry::copy (0x3000020) }, // PopupMenu highlighted background colour
    { 0x1000800, Entry::copy (0x300000f), Entry::copy (0x300000f) }, // PopupMenu highlighted text colour
};

// Turns an entry into a final colour. For a copy the result depends on how far the pass has come,
// so this must run just before its own row is stored, not for all rows in advance.
juce::Colour resolve (const Entry& entry, const juce::LookAndFeel_V4& lookAndFeel)
{
    // The sign of `sourceId` alone decides the kind of entry; `argb` is not examined.
    if (entry.sourceId < 0)
        return juce::Colour (entry.argb);

    // Reads what this pass stored a few rows earlier. If the source row came later, a theme change
    // would pick up the colour of the previous theme here.
    const auto source = lookAndFeel.findColour (entry.sourceId);
    // In the light theme 0x3000045 copies 0x3000008, which is 0xcc0f244d, with alpha 0.4. The old
    // alpha 0xcc is dropped and the result is 0x660f244d.
    return entry.replacedAlpha < 0.0f ? source : withAlphaReplaced (source, entry.replacedAlpha);
}
} // namespace

// Maps the 0..1 range onto a byte by truncation, with both ends handled separately so that
// out-of-range values cannot wrap around in the byte cast.
juce::Colour withAlphaReplaced (juce::Colour colour, float alpha) noexcept
{
    // The factor just under 256 gives the byte values nearly equal shares of the range and keeps
    // the product below 256 for an alpha below 1. So 0.7 gives 179.197 and thus 179 (0xb3), and
    // 0.5 gives 127.998 and thus 127 (0x7f).
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : static_cast<int> (alpha * 255.996f);
    // The cast selects the `withAlpha` overload that takes a byte; the float overload expects a
    // proportion from 0 to 1 instead.
    return colour.withAlpha (static_cast<juce::uint8> (alphaByte));
}

// Works in a single pass and relies on nothing set beforehand. Storing colours in a look-and-feel
// repaints nothing, so components already on screen show the new theme only once they are
// repainted.
void applyColourScheme (int theme, juce::LookAndFeel_V4& lookAndFeel)
{
    // Without this test an unknown number would fall through to the dark palette, since the loop
    // below only asks whether the theme is light.
    if (theme != lightTheme && theme != darkTheme)
        return;

    // `resolve` runs before `setColour` in each step, so a row can read earlier rows but not its
    // own new value. In the light theme the scroll bar thumb 0x1000400 finds 0xffb0b7bd under
    // 0x3000005 and is stored as 0xb3b0b7bd.
    for (const auto& row : schemeRows)
        lookAndFeel.setColour (row.colourId, resolve (theme == lightTheme ? row.light : row.dark, lookAndFeel));
}
} // namespace velmora::Lirado::Appearance
