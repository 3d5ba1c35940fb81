/*
 * Edits a list of folders whose only store is one text value. Each read parses that text afresh,
 * and each change builds a new path and writes the whole text back. The list asks for the number
 * of rows and gets for a row a `PathValueSource`, which shares the text and picks out one index.
 * `bind` has to point the component at the caller's value before edits can reach it.
 */
#include "overlays/preferences/SearchPathSetting.h"

namespace velmora::Lirado::Features::Preferences
{
namespace
{
juce::FileSearchPath parse (const juce::Value& value)
{
    return juce::FileSearchPath (value.toString());
}
} // namespace

//==============================================================================
PathValueSource::PathValueSource (const juce::Value& searchPathToUse, int indexToUse)
    : searchPath (searchPathToUse),
      index (indexToUse)
{
    // A copied `juce::Value` shares its source, so this listener also hears changes made through
    // other rows or by the owner of the text.
    searchPath.addListener (this);
}

PathValueSource::~PathValueSource()
{
    searchPath.removeListener (this);
}

juce::var PathValueSource::getValue() const
{
    const auto path = parse (searchPath);

    if (index < 0 || index >= path.getNumPaths())
        return juce::String();

    return path[index].getFullPathName();
}

void PathValueSource::setValue (const juce::var& newValue)
{
    const auto text = newValue.toString();

    // `juce::File` expects an absolute path, so relative text is turned away before one is built.
    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return;

    const juce::File folder (text);

    if (! folder.isDirectory())
        return;

    const auto path = parse (searchPath);

    if (index < 0 || index >= path.getNumPaths())
        return;

    juce::FileSearchPath rebuilt;

    // Rebuilding keeps the order: writing an existing folder `/d` at index 1 of `/a;/b;/c` gives
    // `/a;/d;/c`.
    for (int i = 0; i < path.getNumPaths(); ++i)
        rebuilt.add (i == index ? folder : path[i]);

    searchPath = rebuilt.toString();
}

//==============================================================================
SearchPathSetting::ValueComponent::ValueComponent (const juce::String& title, FileSetting::Chooser chooserToUse)
    : chooserTitle (title),
      chooser (std::move (chooserToUse))
{
    list.setItemSource (this);
    // The row stands on the long preferences page: scrolling the page past it must not stop there.
    list.setWheelNeedsFocus (true);
    deleteButton.setButtonText (TRANS ("labelRemovePluginSearchPath"));
    addButton.setButtonText (TRANS ("labelAddPluginSearchPath"));
    scanButton.setButtonText (TRANS ("labelSondexs"));
    scanButton.setToggleState (true, juce::dontSendNotification);
    deleteButton.onClick = [this] { removeSelectedFolders(); };
    addButton.onClick = [this] { addFolder(); };

    addAndMakeVisible (list);
    addAndMakeVisible (scanButton);
    addAndMakeVisible (addButton);
    addChildComponent (deleteButton);
}

SearchPathSetting::ValueComponent::~ValueComponent()
{
    // The list is a member and outlives this destructor body, so it must drop its pointer to this
    // source first.
    list.setItemSource (nullptr);
}

void SearchPathSetting::ValueComponent::setSearchPath (const juce::FileSearchPath& path)
{
    searchPath = path.toString();
    // This component does not listen to the value, so the rows have to be rebuilt by hand.
    itemsChanged();
}

juce::FileSearchPath SearchPathSetting::ValueComponent::getSearchPath() const
{
    return parse (searchPath);
}

void SearchPathSetting::ValueComponent::addFolder()
{
    if (chooser == nullptr)
        return;

    const auto chosen = chooser (chooserTitle, juce::File(), true);

    if (! chosen.has_value())
        return;

    // The path is read after the chooser closes, so changes made while it was open are kept.
    auto path = getSearchPath();
    path.add (*chosen);
    setSearchPath (path);
}

void SearchPathSetting::ValueComponent::removeSelectedFolders()
{
    const auto path = getSearchPath();
    juce::FileSearchPath kept;

    for (int i = 0; i < path.getNumPaths(); ++i)
        if (! selectedRows.contains (i))
            kept.add (path[i]);

    setSearchPath (kept);
    // The selection goes by row number: after removing row 1 of `/a;/b;/c` it would otherwise mark
    // `/c`, which has moved up into that row.
    selectionChanged ({});
}

int SearchPathSetting::ValueComponent::getNumItems()
{
    return getSearchPath().getNumPaths();
}

juce::Value SearchPathSetting::ValueComponent::getItemValue (int index)
{
    return juce::Value (new PathValueSource (searchPath, index));
}

bool SearchPathSetting::ValueComponent::isItemSelected (int index)
{
    return selectedRows.contains (index);
}

void SearchPathSetting::ValueComponent::selectionChanged (juce::Range<int> rows)
{
    selectedRows = rows;
    itemStatesChanged();
    deleteButton.setVisible (! rows.isEmpty());
}

void SearchPathSetting::ValueComponent::resized()
{
    juce::FlexBox buttons;
    buttons.flexDirection = juce::FlexBox::Direction::column;
    buttons.items.add (juce::FlexItem (scanButton).withHeight (24.0f).withMargin ({ 0.0f, 0.0f, 0.0f, 5.0f }));
    // In the 144-high row this spacer takes 144 - 24 - 29 - 24 = 67. The place of `deleteButton`
    // is kept while it is hidden, so the other buttons do not move.
    buttons.items.add (juce::FlexItem().withFlex (1.0f));
    buttons.items.add (juce::FlexItem (deleteButton).withHeight (24.0f).withMargin ({ 0.0f, 0.0f, 5.0f, 5.0f }));
    buttons.items.add (juce::FlexItem (addButton).withHeight (24.0f).withMargin ({ 0.0f, 0.0f, 0.0f, 5.0f }));

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.items.add (juce::FlexItem (list).withFlex (1.0f));
    row.items.add (juce::FlexItem (buttons).withWidth (64.0f));
    row.performLayout (getLocalBounds());
}

//==============================================================================
SearchPathSetting::SearchPathSetting (const juce::String& text, const juce::String& chooserTitle, FileSetting::Chooser chooser)
    : SettingBase (text),
      value (chooserTitle, std::move (chooser))
{
}

void SearchPathSetting::bind (const juce::Value& valueToEdit, std::function<void()> onScan)
{
    value.searchPath.referTo (valueToEdit);
    // Rows built earlier still share the previous value, so they are rebuilt once the new one is
    // in place.
    value.itemsChanged();
    value.scanButton.onClick = std::move (onScan);
}
} // namespace velmora::Lirado::Features::Preferences
