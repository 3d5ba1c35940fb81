/*
 * Checks the light and dark icon sets and the switch between them. The shared icon list is
 * expanded into a table of names, member pointers and sizes, so one loop can visit the same icon
 * in LightIcons, DarkIcons and ThemeIcons. selectIconSet refills the global ThemeIcons, so the
 * tests that read it choose a set first and finish with the light one.
 */
#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

#include <gtest/gtest.h>

using namespace velmora::Lirado::Appearance;

namespace
{
struct IconEntry
{
    const char* name;
    // A pointer to a member, not to a text: the same entry picks its icon out of whichever set it
    // is applied to.
    const char* IconSet::*slot;
    int widthInPixels;
    int heightInPixels;
};

const IconEntry allIcons[] = {
#define LIRADO_ICON(member, name, widthInPixels, heightInPixels) { name, &IconSet::member, widthInPixels, heightInPixels },
#include "appearance/IconList.inc"
#undef LIRADO_ICON
};

// The names that have no dark artwork, and those whose dark entry is the light text.
const std::set<juce::String> lightOnlyNames { "FixedXIcon", "LIcon", "RIcon", "RMenu", "RMenuAct", "WarnRed", "WarnYel" };
// For these the selection test compares the text and not the pointer.
const std::set<juce::String> sharedNames { "Prelisten0", "CrosshairCursor", "StiftCursor" };

// Strips a trailing "pt" or "px" without converting units, so "33pt" and "33px" both give 33.
float parseLength (const juce::String& text)
{
    return text.trimCharactersAtEnd ("ptx").getFloatValue();
}
} // namespace

TEST (IconSet, ListsTheHundredAndThreeIcons)
{
    EXPECT_EQ (std::size (allIcons), 103u);
    std::set<juce::String> names;
    for (const auto& icon : allIcons)
        names.insert (icon.name);
    // A repeated name would make the set smaller than the table.
    EXPECT_EQ (names.size(), 103u);
}

TEST (IconSet, EveryIconParsesAsSvgOfItsDeclaredSize)
{
    for (const auto* set : { &LightIcons, &DarkIcons })
    {
        for (const auto& icon : allIcons)
        {
            const auto* text = set->*icon.slot;
            // Only the dark set may have empty slots. Which ones is checked by
            // DarkSetLacksOnlyTheLightOnlyNames.
            if (set == &DarkIcons && text == nullptr)
                continue;

            SCOPED_TRACE (juce::String (set == &LightIcons ? "light " : "dark ") + icon.name);
            ASSERT_NE (text, nullptr);
            auto xml = juce::parseXML (juce::String::fromUTF8 (text));
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (xml->hasTagName ("svg"));
            EXPECT_EQ (parseLength (xml->getStringAttribute ("width")), (float) icon.widthInPixels);
            EXPECT_EQ (parseLength (xml->getStringAttribute ("height")), (float) icon.heightInPixels);
            EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (icon.widthInPixels) + " " + juce::String (icon.heightInPixels));

            auto drawable = juce::Drawable::createFromSVG (*xml);
            ASSERT_NE (drawable, nullptr);
            EXPECT_GT (drawable->getNumChildComponents(), 0);
            // The artwork stays inside the declared box (strokes may reach a pixel beyond it).
            const auto bounds = drawable->getDrawableBounds();
            // The allowed box reaches 1.5 units past each side, which is why 3 is added to the
            // width and height: a 20-unit icon may span -1.5 to 21.5.
            EXPECT_TRUE (juce::Rectangle<float> (-1.5f, -1.5f, (float) icon.widthInPixels + 3.0f, (float) icon.heightInPixels + 3.0f)
                             .contains (bounds)) << bounds.toString();
            EXPECT_GT (bounds.getWidth() * bounds.getHeight(), 0.0f);
        }
    }
}

TEST (IconSet, PrelistenIconsDeclarePoints)
{
    for (const auto* text : { LightIcons.Prelisten0, LightIcons.Prelisten1 })
    {
        auto xml = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("width"), "33pt");
    }
}

TEST (IconSet, DarkSetLacksOnlyTheLightOnlyNames)
{
    for (const auto& icon : allIcons)
    {
        SCOPED_TRACE (icon.name);
        EXPECT_NE (LightIcons.*icon.slot, nullptr);
        // Works in both directions: a listed name must have no dark text, and an unlisted one must
        // have it.
        EXPECT_EQ (DarkIcons.*icon.slot == nullptr, lightOnlyNames.count (icon.name) == 1);
    }
}

TEST (IconSet, SelectingFillsSlotsWithFallbacksToLight)
{
    selectIconSet (false);
    // Compares pointers, so the slot must refer to the light text itself.
    for (const auto& icon : allIcons)
        EXPECT_EQ (ThemeIcons.*icon.slot, LightIcons.*icon.slot) << icon.name;
    EXPECT_NE (ThemeIcons.Prelisten0, ThemeIcons.Prelisten1);

    selectIconSet (true);
    for (const auto& icon : allIcons)
    {
        SCOPED_TRACE (icon.name);
        const juce::String name (icon.name);
        const auto* slot = ThemeIcons.*icon.slot;

        if (lightOnlyNames.count (name) == 1)
        {
            EXPECT_EQ (slot, LightIcons.*icon.slot);
        }
        else if (sharedNames.count (name) == 1)
        {
            EXPECT_STREQ (slot, LightIcons.*icon.slot);
        }
        else if (name != "Prelisten1")
        {
            // Dark artwork of its own: no light text is left in the slot.
            EXPECT_EQ (slot, DarkIcons.*icon.slot);
            EXPECT_STRNE (slot, LightIcons.*icon.slot);
        }
    }

    // Prelisten1 is left out of the loop because in the dark set it shows the same text as
    // Prelisten0, although the two differ in the light set.
    EXPECT_STREQ (ThemeIcons.Prelisten0, ThemeIcons.Prelisten1);
    selectIconSet (false);
}

TEST (IconSet, PointCursorMakesACursorImage)
{
    selectIconSet (false);
    auto drawable = createDrawableFromIcon (ThemeIcons.PointCursor);
    ASSERT_NE (dynamic_cast<juce::DrawableComposite*> (drawable.get()), nullptr);
    EXPECT_NE (getIconMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Missing or malformed text gives a null drawable, so callers have to check the result before
    // using it.
    EXPECT_EQ (createDrawableFromIcon (nullptr), nullptr);
    EXPECT_EQ (createDrawableFromIcon ("<not svg"), nullptr);
}
