/*
 * Builds a fixed table of flex-item templates from a few small helpers and offers functions that
 * copy a template and bind the copy to what it lays out. The helpers fix one or both dimensions
 * and the cross-axis stretch; single presets then add margins or override the alignment. The
 * templates are const and carry no component or nested box, so many views can share them.
 */
#include "appearance/LayoutPresets.h"

namespace velmora::Lirado
{
namespace
{
using Margin = juce::FlexItem::Margin;

// Items stretch across the cross axis unless a preset says otherwise, whatever the container's
// alignment of items.
juce::FlexItem item() { return juce::FlexItem().withAlignSelf (juce::FlexItem::AlignSelf::stretch); }
juce::FlexItem width (float widthInPixels) { return item().withWidth (widthInPixels); }
juce::FlexItem height (float heightInPixels) { return item().withHeight (heightInPixels); }
// This JUCE constructor stores the size as minimum width and height, unlike withWidth and
// withHeight, so the item does not shrink below it.
juce::FlexItem fixed (float widthInPixels, float heightInPixels)
{
    return juce::FlexItem (widthInPixels, heightInPixels).withAlignSelf (juce::FlexItem::AlignSelf::stretch);
}
// Margin takes top, right, bottom, left: a 64-pixel item takes 16 + 64 + 16 = 96 pixels of a row.
juce::FlexItem sideMargins16 (float widthInPixels) { return width (widthInPixels).withMargin (Margin (0.0f, 16.0f, 0.0f, 16.0f)); }
} // namespace

namespace LayoutPresets
{
// A static object in another source file must not copy a preset in its initialiser, since the
// order of initialisation between files is not specified.
const juce::FlexItem preset1 = sideMargins16 (64.0f);
const juce::FlexItem preset2 = height (64.0f);
const juce::FlexItem preset3 = fixed (27.0f, 27.0f);
const juce::FlexItem preset4 = height (68.0f);
const juce::FlexItem preset5 = width (64.0f).withHeight (28.0f);
const juce::FlexItem preset6 = width (48.0f);
const juce::FlexItem preset7 = height (54.0f).withMargin (Margin (0.0f, 0.0f, 5.0f, 0.0f));
const juce::FlexItem preset8 = width (24.0f);
const juce::FlexItem preset9 = width (578.0f);
const juce::FlexItem preset10 = width (112.0f);
const juce::FlexItem preset11 = width (28.0f);
const juce::FlexItem preset12 = width (61.0f);
const juce::FlexItem preset13 = fixed (27.0f, 27.0f);
// The single value applies to all four sides, so the item takes 5 + 58 + 5 = 68 pixels of a
// column.
const juce::FlexItem preset14 = height (58.0f).withMargin (Margin (5.0f));
const juce::FlexItem preset15 = sideMargins16 (64.0f);
const juce::FlexItem preset16 = sideMargins16 (64.0f);
const juce::FlexItem preset17 = height (53.0f);
const juce::FlexItem preset18 = height (138.0f);
const juce::FlexItem preset19 = sideMargins16 (64.0f);
const juce::FlexItem preset20 = height (238.0f);
const juce::FlexItem preset21 = width (44.0f);
const juce::FlexItem preset22 = height (44.0f);
const juce::FlexItem preset23 = height (40.0f);
// The later withAlignSelf replaces the stretch set by the helper, so the item is centred across
// the axis.
const juce::FlexItem preset24 = fixed (31.0f, 125.0f).withAlignSelf (juce::FlexItem::AlignSelf::center);
const juce::FlexItem preset25 = height (34.0f);
const juce::FlexItem preset26 = height (132.0f);
const juce::FlexItem preset27 = width (60.0f).withMinHeight (60.0f).withAlignSelf (juce::FlexItem::AlignSelf::center);
const juce::FlexItem preset28 = fixed (20.0f, 20.0f);
const juce::FlexItem preset29 = fixed (14.0f, 14.0f);
const juce::FlexItem preset30 = fixed (10.0f, 10.0f);
const juce::FlexItem preset31 = width (48.0f);
const juce::FlexItem preset32 = width (112.0f);
const juce::FlexItem preset33 = height (32.0f);
const juce::FlexItem preset34 = sideMargins16 (64.0f);

const juce::Array<const juce::FlexItem*>& all()
{
    // The order is kept by hand: preset n must stand at index n - 1, and a new preset has to be
    // added here too.
    static const juce::Array<const juce::FlexItem*> presets {
        &preset1, &preset2, &preset3, &preset4, &preset5, &preset6, &preset7, &preset8, &preset9,
        &preset10, &preset11, &preset12, &preset13, &preset14, &preset15, &preset16, &preset17,
        &preset18, &preset19, &preset20, &preset21, &preset22, &preset23, &preset24, &preset25,
        &preset26, &preset27, &preset28, &preset29, &preset30, &preset31, &preset32, &preset33,
        &preset34
    };
    return presets;
}
} // namespace LayoutPresets

juce::FlexItem copyFlexItem (const juce::FlexItem& item)
{
    return item;
}

juce::FlexItem flexItemWithComponent (const juce::FlexItem& item, juce::Component& component)
{
    auto copy = item;
    // The item holds a bare pointer, so the component must outlive each layout that uses the copy.
    copy.associatedComponent = &component;
    return copy;
}

juce::FlexItem flexItemWithFlexBox (const juce::FlexItem& item, juce::FlexBox& flexBox)
{
    auto copy = item;
    // Laying out the outer box also lays out this one inside the item's bounds, so it must still
    // exist then.
    copy.associatedFlexBox = &flexBox;
    return copy;
}
} // namespace velmora::Lirado
