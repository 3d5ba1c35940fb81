#pragma once

#include "appearance/TextButtons.h"
#include "kit/AlternatingList.h"
#include "overlays/preferences/SettingRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Features::Preferences
{
/** One folder of a search path text (folders joined by ";", a folder containing ";" in double
    quotes) as a value: reading gives the folder's full path (empty for an index out of range);
    writing an existing folder replaces the one at the index and writes the text back, anything
    else is ignored. [message thread] */
class PathValueSource : public juce::Value::ValueSource,
                        private juce::Value::Listener
{
public:
    PathValueSource (const juce::Value& searchPath, int index);
    ~PathValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override { sendChangeMessage (false); }

    juce::Value searchPath;
    const int index;
};

/** A row that edits a list of folders held as a search path text: the folders in an alternating
    list, Add (a folder chooser), Del (shown while a folder is selected) and Scan. 144 high.
    [message thread] */
class SearchPathSetting : public SettingBase
{
public:
    /** The list with the buttons to its right (64 wide): Scan on top, Del and Add at the bottom. */
    class ValueComponent : public juce::Component,
                           public velmora::AlternatingList::ItemSource
    {
    public:
        ValueComponent (const juce::String& chooserTitle, FileSetting::Chooser chooser);
        ~ValueComponent() override;

        /** Writes `path` as text into the bound value and rebuilds the rows. */
        void setSearchPath (const juce::FileSearchPath& path);
        /** The bound value's text as a search path. */
        juce::FileSearchPath getSearchPath() const;

        /** Asks the chooser for a folder and appends it. */
        void addFolder();
        /** Removes the selected folders and clears the selection. */
        void removeSelectedFolders();

        int getNumItems() override;
        juce::Value getItemValue (int index) override;
        bool isItemSelected (int index) override;
        bool isItemEditable (int) override { return false; }
        bool allowsMultipleSelection() override { return false; }
        void selectionChanged (juce::Range<int> rows) override;

        void resized() override;

        juce::String chooserTitle;
        FileSetting::Chooser chooser;
        velmora::AlternatingList list;
        Appearance::SettingsButton deleteButton, addButton, scanButton;
        juce::Value searchPath;
        juce::Range<int> selectedRows;
    };

    /** The row labelled `text`; Add opens `chooser` titled `chooserTitle` (all already translated). */
    SearchPathSetting (const juce::String& text, const juce::String& chooserTitle,
                       FileSetting::Chooser chooser);

    /** The list shows and edits `value`'s search path text; Scan calls `onScan` (nothing when
        empty). */
    void bind (const juce::Value& value, std::function<void()> onScan);

    juce::Component& getValueComponent() override { return value; }
    ValueComponent& getValue() noexcept { return value; }
    int getFixedHeight() const override { return heightOnPage; }

    /** The row's height on its page, whatever the number of folders (the list scrolls). */
    static constexpr int heightOnPage = 144;

private:
    ValueComponent value;
};
} // namespace velmora::Lirado::Features::Preferences
