// The application command table as data: ids, keys, categories and texts, before any feature exists.
#include "features/CommandTable.h"
#include "kit/EnglishTranslations.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace velmora::Lirado::CommandUtils;

TEST (CommandTableData, FiftyFiveRowsWithAscendingIdsAndNo100008)
{
    const auto& table = getCommandTable();
    // The ids run from 99999 to 100054, which is 56 numbers; without 100008, 55 rows remain. The
    // test stops here on a wrong count, before front and back are read.
    ASSERT_EQ (table.size(), 55u);
    EXPECT_EQ (table.front().commandId, 99999);
    EXPECT_EQ (table.back().commandId, 100054);

    // Strictly ascending also means that no id occurs twice.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT (table[i - 1].commandId, table[i].commandId);

    std::set<int> ids;
    for (const auto& row : table)
        ids.insert (row.commandId);
    EXPECT_EQ (ids.count (100008), 0u);
    for (int id = 100000; id <= 100054; ++id)
        EXPECT_EQ (ids.count (id), id == 100008 ? 0u : 1u) << id;

    // The gap gives a null pointer and not a neighbouring row, so callers have to check the result
    // before they use it.
    EXPECT_EQ (findCommandTableRow (100008), nullptr);
    ASSERT_NE (findCommandTableRow (100016), nullptr);
    EXPECT_STREQ (findCommandTableRow (100016)->nameKey, "cmdToggleFullscreenName");
}

TEST (CommandTableData, NoTwoCommandsShareADefaultKeyPress)
{
    // A key press counts as the pair of key code and modifiers, so the same key with another
    // modifier is a different entry. Inserting a pair twice returns false.
    std::set<std::pair<int, int>> seen;
    int keys = 0;

    for (const auto& row : getCommandTable())
    {
        EXPECT_LE (row.defaultKeys.size(), 2u) << row.commandId;
        for (const auto& key : row.defaultKeys)
        {
            ++keys;
            EXPECT_TRUE (seen.insert ({ key.keyCode, key.modifiers }).second) << row.commandId << " key " << key.keyCode;
        }
    }

    // Pins the total, so a default key that is added or lost fails here even if it clashes with
    // nothing.
    EXPECT_EQ (keys, 51);
}

TEST (CommandTableData, EveryTextKeyIsInTheEnglishTable)
{
    // Parses the table directly, because a TRANS lookup would hide a gap by returning the missing
    // key as text. The false makes keys case-sensitive.
    const juce::LocalisedStrings english (juce::String::fromUTF8 (velmora::Lirado::getEnglishTranslationTable()), false);
    const auto& mappings = english.getMappings();
    const std::set<juce::String> categories { "cmdCategoryApplication", "cmdCategoryView", "cmdCategoryPlayback", "cmdCategoryNavigation",
                                              "cmdCategoryExport" };

    for (const auto& row : getCommandTable())
    {
        EXPECT_EQ (categories.count (row.categoryKey), 1u) << row.commandId;

        // The restart row uses a name that has no entry in the table, so its name and description
        // are left out of the checks below.
        if (row.commandId == restart)
        {
            EXPECT_FALSE (mappings.containsKey (row.nameKey));
            continue;
        }

        EXPECT_TRUE (mappings.containsKey (row.nameKey)) << row.nameKey;
        EXPECT_TRUE (mappings.containsKey (row.descriptionKey)) << row.descriptionKey;
    }
}
} // namespace
