// The plug-in search path row: Add and Del through the list and the folder chooser, empty entries that
// a rewrite drops, a folder whose path holds the separator, one-row selection, and a folder value that
// ignores anything but an existing folder.
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "overlays/preferences/SearchPathSetting.h"

using namespace velmora::Lirado::Features::Preferences;

namespace lirado::test
{
namespace
{
// Each case drives a row bound to `value` and then compares the stored text with the rows shown,
// since the two differ for empty and quoted entries.
class SearchPathSettingTest : public PreferencesFixture
{
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        // Real folders on disk, because a folder value refuses paths that do not exist. A failed
        // ASSERT in SetUp keeps the case from running at all.
        folders = root.getChildFile ("plug-in folders");

        for (const auto* name : { "one", "two", "three", "four", "with;separator" })
            ASSERT_TRUE (folders.getChildFile (name).createDirectory());
    }

    juce::File folder (const char* name) const { return folders.getChildFile (name); }

    std::unique_ptr<SearchPathSetting> makeRow (const juce::String& text)
    {
        auto row = std::make_unique<SearchPathSetting> ("Plug-in search path", "Pick a folder", makeServices().chooseFile);
        // The text is set before bind(), so the row starts out with it. The callback only counts,
        // which lets a case see that Scan was pressed without scanning anything.
        value = text;
        row->bind (value, [this] { ++scans; });
        row->setSize (700, SearchPathSetting::heightOnPage);
        showInWindow (*row);
        return row;
    }

    // A row that is not a DefaultListItem is left out of the result, so cases that depend on the
    // number of rows also check getNumRows().
    static juce::StringArray shownRows (SearchPathSetting& row)
    {
        juce::StringArray texts;
        auto& list = row.getValue().list.getList();
        for (int i = 0; i < list.getNumRows(); ++i)
            if (auto* item = dynamic_cast<velmora::detail::DefaultListItem*> (list.getRow (i)))
                texts.add (item->getLabel().getText());
        return texts;
    }

    /** The list's answer to a click (press and release without a drag) on row `index`. */
    static void clickRow (velmora::detail::List& list, int index, juce::ModifierKeys mods)
    {
        // The row is dereferenced unchecked, so `index` must name an existing row. Press and
        // release share one position and the drag flag is false, which makes this a plain click,
        // 100 ms long.
        auto& target = *list.getRow (index);
        const juce::Point<float> at (30.0f, 10.0f);
        list.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &target, &target, juce::Time (2000), at, juce::Time (1900), 1, false));
    }

    juce::File folders;
    // A member, so it outlives the row, which is a local of each case.
    juce::Value value;
    int scans = 0;
};

TEST_F (SearchPathSettingTest, AddToAnEmptyPathAndScan)
{
    auto row = makeRow ({});
    // An empty path gives no rows, not one empty row, and with nothing selected there is no Del
    // button.
    EXPECT_EQ (row->getValue().list.getList().getNumRows(), 0);
    EXPECT_FALSE (row->getValue().deleteButton.isVisible());
    EXPECT_TRUE (row->getValue().scanButton.getToggleState());

    // A cancelled chooser changes nothing.
    click (row->getValue().addButton);
    // No answer has been set yet, which stands for a cancelled chooser. The click takes effect
    // through the message loop, hence the wait for the call count.
    EXPECT_TRUE (pumpUntil ([this] { return chooserCalls == 1; }));
    EXPECT_TRUE (lastChooserWantedFolder);
    EXPECT_EQ (lastChooserTitle, "Pick a folder");
    EXPECT_EQ (value.toString(), "");

    chooserAnswer = folder ("one");
    click (row->getValue().addButton);
    EXPECT_TRUE (pumpUntil ([this] { return chooserCalls == 2; }));
    EXPECT_EQ (value.toString(), folder ("one").getFullPathName());
    EXPECT_EQ (shownRows (*row), juce::StringArray (folder ("one").getFullPathName()));

    click (row->getValue().scanButton);
    EXPECT_TRUE (pumpUntil ([this] { return scans == 1; }));
}

TEST_F (SearchPathSettingTest, EmptyEntriesAreDroppedOnRewrite)
{
    // The text splits into four entries: "one", an empty one, one of two blanks, and "two". Only
    // the two real folders are shown.
    auto row = makeRow (folder ("one").getFullPathName() + ";;  ;" + folder ("two").getFullPathName());
    EXPECT_EQ (shownRows (*row), (juce::StringArray { folder ("one").getFullPathName(), folder ("two").getFullPathName() }));

    chooserAnswer = folder ("three");
    // Called directly and not through the button, and the value is read without pumping messages,
    // so the chosen folder has to be stored before addFolder() returns.
    row->getValue().addFolder();
    EXPECT_EQ (value.toString(), folder ("one").getFullPathName() + ";" + folder ("two").getFullPathName() + ";" + folder ("three").getFullPathName());
}

TEST_F (SearchPathSettingTest, SeparatorInAPathIsStoredQuotedAndShownPlain)
{
    auto row = makeRow (folder ("one").getFullPathName());
    chooserAnswer = folder ("with;separator");
    row->getValue().addFolder();

    // Only the entry that holds a ";" gets quotes. Without them the path would be read back as two
    // entries, cut at its own separator.
    EXPECT_EQ (value.toString(), folder ("one").getFullPathName() + ";\"" + folder ("with;separator").getFullPathName() + "\"");
    EXPECT_EQ (shownRows (*row), (juce::StringArray { folder ("one").getFullPathName(), folder ("with;separator").getFullPathName() }));
}

TEST_F (SearchPathSettingTest, DeleteTheSecondOfFour)
{
    auto row = makeRow (juce::StringArray { folder ("one").getFullPathName(), folder ("two").getFullPathName(),
                                            folder ("three").getFullPathName(), folder ("four").getFullPathName() }
                            .joinIntoString (";"));
    auto& list = row->getValue().list.getList();
    ASSERT_EQ (list.getNumRows(), 4);

    clickRow (list, 1, {});
    EXPECT_TRUE (row->getValue().deleteButton.isVisible());
    // The end of a juce::Range is exclusive, so (1, 2) is row 1 alone.
    EXPECT_EQ (row->getValue().selectedRows, juce::Range<int> (1, 2));
    EXPECT_TRUE (list.getRow (1)->selected);

    // Shift held: still one row.
    clickRow (list, 3, juce::ModifierKeys::shiftModifier);
    // Extending the selection from row 1 would give (1, 4); (3, 4) shows that the click replaced
    // it.
    EXPECT_EQ (row->getValue().selectedRows, juce::Range<int> (3, 4));
    EXPECT_FALSE (list.getRow (1)->selected);
    clickRow (list, 1, {});
    EXPECT_EQ (row->getValue().selectedRows, juce::Range<int> (1, 2));
    saveComponentSnapshot (*row, "search-path-row-selected.png");

    click (row->getValue().deleteButton);
    // The Del button hides when the selection is cleared, which marks the deletion as done.
    EXPECT_TRUE (pumpUntil ([&] { return ! row->getValue().deleteButton.isVisible(); }));
    const juce::StringArray kept { folder ("one").getFullPathName(), folder ("three").getFullPathName(), folder ("four").getFullPathName() };
    EXPECT_EQ (value.toString(), kept.joinIntoString (";"));
    EXPECT_TRUE (row->getValue().selectedRows.isEmpty());
    ASSERT_EQ (list.getNumRows(), 3);

    // "three" has moved up to index 1, where the deleted row was; it must not take over the
    // selection.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (list.getRow (i)->selected) << i;
}

TEST_F (SearchPathSettingTest, FolderValueTakesOnlyExistingFolders)
{
    juce::Value path (folder ("one").getFullPathName() + ";" + folder ("two").getFullPathName());
    // Each source stands for one entry of the path, counted from 0: index 1 is "two", and index 5
    // is past the end and reads as empty. The juce::Value holds the source by reference count, so
    // nothing deletes it here.
    juce::Value second (new PathValueSource (path, 1));
    juce::Value outside (new PathValueSource (path, 5));
    EXPECT_EQ (second.toString(), folder ("two").getFullPathName());
    EXPECT_EQ (outside.toString(), "");

    const auto before = path.toString();
    const auto aFile = root.getChildFile ("not a folder.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    // An existing file, a missing folder, a relative path and an empty text: each must leave the
    // whole path as it was.
    for (const auto& rejected : { aFile.getFullPathName(), folder ("missing").getFullPathName(), juce::String ("relative/path"), juce::String() })
    {
        second = rejected;
        EXPECT_EQ (path.toString(), before) << rejected;
    }

    // An accepted folder replaces its own entry only; "one" in front of it stays.
    second = folder ("three").getFullPathName();
    EXPECT_EQ (path.toString(), folder ("one").getFullPathName() + ";" + folder ("three").getFullPathName());
    EXPECT_EQ (second.toString(), folder ("three").getFullPathName());
}

TEST_F (SearchPathSettingTest, RowIsAFixedHeightWhateverItHolds)
{
    // The same folder twelve times: duplicates are kept, each with its own row.
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add (folder ("one").getFullPathName());

    auto row = makeRow (many.joinIntoString (";"));
    row->setSize (700, SearchPathSetting::heightOnPage);
    // 144 is room for six rows of 24, while the twelve rows need 288.
    EXPECT_EQ (row->getFixedHeight(), 144);
    EXPECT_EQ (row->getValue().list.getList().getNumRows(), 12);
    EXPECT_EQ (row->getValue().list.getHeight(), 144);
    // The rows go on below: the list scrolls.
    EXPECT_GE (row->getValue().list.getList().getHeight(), 12 * 24);
}
} // namespace
} // namespace lirado::test
