/*
 * Shows the song's bookmarks as rows of a list and passes a picked row on to the bookmark
 * controller. The list pulls what it shows from BookmarksList, its item source: the row count, a
 * value per row, the selected state and the row components. Model and controller notifications run
 * the other way and only tell the list that items or their states changed. A rename travels from
 * the row's label through the shared value into the model, with the undo manager attached.
 */
#include "features/mainview/BookmarksList.h"

#include "appearance/Icons.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
constexpr int evenRowColourId = 0x3000014;
constexpr int oddRowColourId = 0x3000017;
constexpr int textColourId = 0x3000002;

Appearance::IconButton::Options makeStarOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Bookmark";
    options.normalSvg = Appearance::ThemeIcons.StarOff;
    // The colour is fully transparent, so the star has no visible shadow.
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

//==============================================================================
BookmarksListItem::BookmarksListItem (const juce::Value& value, bool isEvenRow)
    : ListItem (isEvenRow),
      star (makeStarOptions())
{
    // The label shares the value's source instead of copying its text, so a typed name reaches the
    // bookmark without further code here.
    label.getTextValue().referTo (value);
    // A scale of 1 forbids squeezing: a name too long for the row is cut short, not drawn
    // narrower.
    label.setMinimumHorizontalScale (1.0f);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label creates a new text editor each time editing starts, so the editor's colours have
    // to be set on every show.
    label.onEditorShow = [this]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setColour (juce::TextEditor::highlightedTextColourId, findColour (textColourId));
            editor->setColour (juce::TextEditor::highlightColourId, findColour (0x300001a));
            editor->setColour (juce::CaretComponent::caretColourId, findColour (0x300000d));
        }
    };
    addAndMakeVisible (label);
    addAndMakeVisible (star);
    updateLabel();
}

void BookmarksListItem::setSelected (bool shouldBeSelected)
{
    ListItem::setSelected (shouldBeSelected);
    updateLabel();
    repaint();
}

void BookmarksListItem::setEditable (bool shouldBeEditable)
{
    ListItem::setEditable (shouldBeEditable);
    updateLabel();
}

// Reads `selected` and `editable`, so both setters call the base class first and this afterwards.
void BookmarksListItem::updateLabel()
{
    label.setFont (juce::Font (selected ? 22.0f : 18.0f, juce::Font::plain));
    // A single click edits the selected row; losing the focus keeps what was typed.
    label.setEditable (selected && editable, false, false);
}

void BookmarksListItem::updateColours()
{
    const auto background = findColour (isEven ? evenRowColourId : oddRowColourId);
    label.setColour (juce::Label::backgroundColourId, background);
    // The same colour as the row, so the open editor does not stand out as a box.
    label.setColour (juce::Label::backgroundWhenEditingColourId, background);
    label.setColour (juce::Label::textColourId, findColour (textColourId));
    label.setColour (juce::Label::textWhenEditingColourId, findColour (textColourId));
}

void BookmarksListItem::paint (juce::Graphics& g) { g.fillAll (findColour (isEven ? evenRowColourId : oddRowColourId)); }

// The star spans x 20 to 32 and the label starts at 52; in a row 300 px wide the label gets the
// remaining 248.
void BookmarksListItem::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.items.add (juce::FlexItem().withMinWidth (20.0f).withMinHeight (20.0f));
    row.items.add (juce::FlexItem (star).withWidth (12.0f));
    row.items.add (juce::FlexItem().withMinWidth (20.0f).withMinHeight (20.0f));
    row.items.add (juce::FlexItem (label).withFlex (1.0f));
    row.performLayout (getLocalBounds());
}

// findColour asks the look-and-feel, which can be inherited from a parent, so the colours are read
// again whenever the row's ancestors change.
void BookmarksListItem::parentHierarchyChanged() { updateColours(); }

//==============================================================================
BookmarksList::BookmarksList (ControllerHost& applicationToUse)
    : application (applicationToUse),
      controller (applicationToUse.getController<BookmarkController>())
{
    list.setTooltipId ("tooltipBookmarksList");
    addAndMakeVisible (list);
    list.setItemSource (this);

    bookmarks().addListener (this);

    if (controller != nullptr)
        controller->addListener (this);
}

// Takes back every registration of the constructor, so neither the model, the controller nor the
// list keeps a pointer to this object.
BookmarksList::~BookmarksList()
{
    if (controller != nullptr)
        controller->removeListener (this);

    bookmarks().removeListener (this);
    list.setItemSource (nullptr);
}

void BookmarksList::resized() { list.setBounds (getLocalBounds()); }

Model::Bookmarks& BookmarksList::bookmarks() { return application.getModel().getFile().bookmarks; }

int BookmarksList::getNumItems() { return bookmarks().size(); }

juce::Value BookmarksList::getItemValue (int index)
{
    auto* bookmark = bookmarks()[index];

    if (bookmark == nullptr)
        return {};

    // The Value shares ownership of the source and deletes it with the last Value that refers to
    // it.
    return juce::Value (new ItemLabelValueSource (bookmark->label, application.getUndoManager(), "Rename bookmark"));
}

bool BookmarksList::isItemSelected (int index)
{
    auto* bookmark = bookmarks()[index];
    // The null check comes first because a missing bookmark would otherwise equal a controller
    // result of null and count as selected.
    return bookmark != nullptr && controller != nullptr && controller->findBookmarkForLoop() == bookmark;
}

void BookmarksList::selectionChanged (juce::Range<int> rows)
{
    // One bookmark at a time: a range (which this list never asks for) selects nothing.
    if (rows.getLength() != 1 || controller == nullptr)
        return;

    // Rows 3 to 4 have length 1 and select bookmark 3. The highlight does not come from the click:
    // isItemSelected asks the controller.
    if (auto* bookmark = bookmarks()[rows.getStart()])
        controller->selectBookmark (*bookmark);
}

std::unique_ptr<velmora::AlternatingList::ListItem> BookmarksList::createListItem (const juce::Value& value, bool isEven)
{
    return std::make_unique<BookmarksListItem> (value, isEven);
}
} // namespace velmora::Lirado::Features::MainView
