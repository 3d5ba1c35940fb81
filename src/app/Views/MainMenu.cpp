/*
 * Shows the main menu and ties it, with its button, to the view state. The property
 * isMainMenuShowing is the shared switch: a click on an entry clears it, and the menu hides itself
 * on seeing it cleared. The button's toggle state is no separate flag but a value computed from
 * that property and the shown view, and toggling it writes back to them.
 */
#include "app/Views/MainMenu.h"

#include "app/Views/IconOptions.h"
#include "appearance/AppearanceFunctions.h"
#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"
#include "features/CommandIds.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
using ViewState = Model::ViewState;

// One row of the table the entries are built from. The icon is a pointer to a member, so it is
// read from Appearance::ThemeIcons only when a menu is constructed.
struct EntryDescription
{
    const char* textKey;
    const char* Appearance::IconSet::*icon;
    int command;
};

// The order is the display order, and resized relies on it: the first three go to the top, the
// fourth to the bottom. The table needs a row for each element of `entries`, as the constructor
// indexes both together.
const EntryDescription entryDescriptions[] = {
    { "labelCurrentProject", &Appearance::IconSet::HomeL1, CommandUtils::showMainView },
    { "labelProjectHistory", &Appearance::IconSet::History1, CommandUtils::showProjectHistory },
    { "labelOpen", &Appearance::IconSet::FolderB1, CommandUtils::openFileFromDisk },
    { "labelSettings", &Appearance::IconSet::Settings1, CommandUtils::showPreferencesView },
};
} // namespace

MainMenu::Entry::Entry (const char* iconSvg, const juce::String& entryText)
    : juce::Button ({}),
      icon (Appearance::createDrawableFromIcon (iconSvg))
{
    // The icon may be null; the entry then shows its text alone.
    if (icon != nullptr)
    {
        icon->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*icon);
    }

    label.setText (entryText, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setColour (juce::Label::textColourId, findColour (0x3000002));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    Appearance::setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

void MainMenu::Entry::resized()
{
    // Looked up again because the entry had no parent in its constructor, and its look-and-feel
    // can change once it is in the menu.
    label.setColour (juce::Label::textColourId, findColour (0x3000002));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.items.add (juce::FlexItem().withWidth (14.0f));

    // A drawable is placed by a transform rather than by bounds, so this temporary component takes
    // its place in the layout and the icon is then fitted to the result. Without an icon an empty
    // item keeps the space, so the text starts at 14 + 23 + 14 = 51 either way.
    juce::Component placeholder;

    if (icon != nullptr)
        box.items.add (juce::FlexItem (placeholder).withWidth (23.0f).withHeight (23.0f));
    else
        box.items.add (juce::FlexItem().withWidth (23.0f).withHeight (23.0f));

    box.items.add (juce::FlexItem().withWidth (14.0f));
    box.items.add (juce::FlexItem (label).withFlex (1.0f).withHeight ((float) getHeight()));
    box.performLayout (getLocalBounds());

    if (icon != nullptr)
        icon->setTransformToFit (placeholder.getBounds().toFloat(), juce::RectanglePlacement::centred);
}

//==============================================================================
MainMenu::MainMenu (Application& application)
    : velmora::ColoredBox (0x300001c),
      app (application),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 0, 0 }))
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& description = entryDescriptions[i];
        entries[i] = std::make_unique<Entry> (Appearance::ThemeIcons.*description.icon, TRANS (description.textKey));
        entries[i]->setCommandToTrigger (&app.getCommandManager(), description.command, true);
        entries[i]->addListener (this);
    }

    shadower.setOwner (this);

    for (auto& entry : entries)
        addAndMakeVisible (*entry);

    for (auto& separator : separators)
        addAndMakeVisible (separator);

    app.addListener (this);
    listenTo (app.getModel().getFile().viewState.isMainMenuShowing);
    // Set last: a property change reported before this point is ignored by modelPropertyChanged.
    registered = true;
}

MainMenu::~MainMenu()
{
    unregister();
}

// Runs at shutdown and again from the destructor; the flag makes the second call do nothing. The
// entries stay in place but lose their commands, so they no longer refer to the command manager.
void MainMenu::unregister()
{
    if (! registered)
        return;

    registered = false;
    app.removeListener (this);

    for (auto& entry : entries)
    {
        entry->removeListener (this);
        entry->setCommandToTrigger (nullptr, 0, false);
    }
}

void MainMenu::applicationShuttingDown()
{
    // A property listener keeps its subscriptions until it is destroyed; clearing `registered`
    // makes the remaining one inert.
    unregister();
}

// With their margins the fixed rows take 3 * 68 + 2 * 4 + 63 = 275 pixels. The flexible gap
// between the separators takes the rest, 325 in a menu 600 high, and keeps the last entry at the
// bottom.
void MainMenu::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    const auto entryItem = [] (juce::Component& entry, float height)
    { return juce::FlexItem (entry).withHeight (height).withMargin (juce::FlexItem::Margin (5.0f)); };

    box.items.add (entryItem (*entries[0], 58.0f));
    box.items.add (entryItem (*entries[1], 58.0f));
    box.items.add (entryItem (*entries[2], 58.0f));
    box.items.add (juce::FlexItem (separators[0]).withHeight (4.0f));
    box.items.add (juce::FlexItem().withFlex (1.0f));
    box.items.add (juce::FlexItem (separators[1]).withHeight (4.0f));
    box.items.add (entryItem (*entries[3], 53.0f));
    box.performLayout (getLocalBounds());
}

void MainMenu::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // Whatever clears the property closes the menu, so code elsewhere need not know the menu
    // object.
    if (registered && ! app.getModel().getFile().viewState.isMainMenuShowing.get())
        hide (true);
}

void MainMenu::buttonClicked (juce::Button*)
{
    // The command has run already (the button invokes it before telling its listeners).
    app.getModel().getFile().viewState.isMainMenuShowing = false;
}

//==============================================================================
namespace
{
Appearance::IconButton::Options makeMainMenuButtonOptions()
{
    return Views::makeIconButtonOptions ("MainMenu", Appearance::ThemeIcons.HamMen0, Appearance::ThemeIcons.HamMen1);
}
} // namespace

MainMenuButton::MainMenuButton (Application& application)
    : Appearance::IconButton (makeMainMenuButtonOptions())
{
    velmora::setTooltipIdAndMode (*this, "tooltipMainMenu", velmora::tooltipModeRegion);
    setClickingTogglesState (true);
    // The Value owns the new source. A click flips the toggle state, which arrives in setValue,
    // and changes of the view state come back through getValue.
    getToggleStateValue().referTo (juce::Value (new MainMenuIconEnablementValueSource (application)));
}

//==============================================================================
MainMenuIconEnablementValueSource::MainMenuIconEnablementValueSource (Application& application)
    : app (application)
{
    auto& viewState = app.getModel().getFile().viewState;
    listenTo (viewState.isMainMenuShowing, viewState.mainWindowContent);
}

juce::var MainMenuIconEnablementValueSource::getValue() const
{
    const auto& viewState = app.getModel().getFile().viewState;
    // The preferences count as on, so the button stays lit while they are shown and a click then
    // means leaving them.
    return viewState.isMainMenuShowing.get() || viewState.mainWindowContent.get() == ViewState::MainWindowContent::preferencesView;
}

void MainMenuIconEnablementValueSource::setValue (const juce::var& newValue)
{
    auto& viewState = app.getModel().getFile().viewState;
    const bool value = newValue;

    // Switching on opens the menu. Switching off closes an open menu first, even over the
    // preferences; only with the menu closed does it leave the preferences for the main view. In
    // any other view it changes nothing.
    if (value || viewState.isMainMenuShowing.get())
        viewState.isMainMenuShowing = value;
    else if (viewState.mainWindowContent.get() == ViewState::MainWindowContent::preferencesView)
        viewState.mainWindowContent = ViewState::MainWindowContent::mainView;
}

void MainMenuIconEnablementValueSource::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // False asks for asynchronous notification, so several changes in a row can reach the button
    // as one update.
    sendChangeMessage (false);
}
} // namespace velmora::Lirado
