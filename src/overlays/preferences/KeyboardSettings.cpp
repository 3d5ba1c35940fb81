/*
 * Builds the keyboard-shortcut page and edits the command manager's live key mapping set through
 * it. The constructor makes a header per command category and a row per command, and each row
 * turns its command's key presses into small menus. Add or Change opens a popup that records a key
 * press and writes to the set on OK, while Remove writes to it directly. The set then broadcasts a
 * change, on which the rows rebuild their menus from it, so a key press that moves between
 * commands refreshes both rows. The menus hold only copies of key presses; the set is the one
 * place they are stored.
 */
#include "overlays/preferences/KeyboardSettings.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/ColourScheme.h"
#include "appearance/HoverEffects.h"
#include "controllers/ControllerHost.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"

namespace velmora::Lirado::Features::Preferences
{
namespace
{
constexpr int overlayTextColourId = 0x300001d;

// Upper-cases JUCE's description of a key press, so that a key reads the same in the row's menu
// and in the popup.
juce::String describe (const juce::KeyPress& key)
{
    return key.getTextDescription().toUpperCase();
}

// Reads the colour theme from the settings; a value other than dark counts as light. The page asks
// once, while it is constructed, and its menus keep that look.
int getTheme (ControllerHost& application)
{
    return application.getModel().getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark ? Appearance::darkTheme
                                                                                                      : Appearance::lightTheme;
}
} // namespace

using ValueComponent = KeyboardSettings::CommandComponent::ValueComponent;

//==============================================================================
KeyboardSettings::KeyPressLookAndFeel::KeyPressLookAndFeel (int theme)
    : Appearance::ComboBoxLookAndFeel (nullptr, false, theme == Appearance::darkTheme)
{
    Appearance::applyColourScheme (theme, *this);
}

void KeyboardSettings::KeyPressLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    Appearance::drawItemBackground (box, g, false);
}

void KeyboardSettings::KeyPressLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (box.getLocalBounds());
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
ValueComponent::KeyPressComponent::KeyPressComponent (const juce::KeyPress& key, juce::LookAndFeel& menuLookAndFeel) : keyPress (key)
{
    // The look-and-feel is shared by the menus of the whole page and is only referred to here, so
    // its owner has to outlive this entry.
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.setColour (juce::ComboBox::textColourId, menuLookAndFeel.findColour (0x3000001));
    menu.addItem (TRANS ("labelChangeKeyboardShortcut"), 1);
    menu.addItem (TRANS ("labelRemoveKeyboardShortcut"), 2);
    // The description is not the text of a menu item, so setting it leaves no item selected. Both
    // Change and Remove then count as a new selection when they are picked.
    menu.setText (describe (keyPress), juce::dontSendNotification);
    menu.onChange = [this]
    {
        const auto chosen = menu.getSelectedId();

        if (chosen == 1)
        {
            if (onChange != nullptr)
                onChange();

            // Puts the description back in place of the item text and clears the selected id.
            // Without this the box would go on showing the Change item, and picking it again after
            // a cancelled popup would not trigger onChange.
            menu.setText (describe (keyPress), juce::dontSendNotification);
        }
        else if (chosen == 2 && onRemove != nullptr)
        {
            // Nothing of this entry is touched after the call, because removing the key press
            // leads to the entry being replaced.
            onRemove();
        }
    };
    addAndMakeVisible (menu);
    Appearance::setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

ValueComponent::KeyPressComponent::~KeyPressComponent()
{
    // Detaches the menu before it is destroyed, since JUCE asserts when a look-and-feel goes away
    // while a component still refers to it.
    menu.setLookAndFeel (nullptr);
}

void ValueComponent::KeyPressComponent::resized()
{
    menu.setBounds (getLocalBounds());
}

//==============================================================================
ValueComponent::EditOverlay::EditOverlay (ControllerHost& applicationToUse, int commandToEdit, const juce::KeyPress& keyToEdit,
                                          juce::KeyPressMappingSet& mappings)
    : application (applicationToUse),
      keyMappings (mappings),
      commandId (commandToEdit),
      editedKey (keyToEdit),
      okButton (TRANS ("labelOk").toUpperCase()),
      cancelButton (TRANS ("labelCancel").toUpperCase())
{
    // Needed for keyPressed() to be called at all: the popup itself, not one of its children,
    // takes the keyboard focus.
    setWantsKeyboardFocus (true);

    for (auto* label : { &promptLabel, &keyLabel, &assignedLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, findColour (overlayTextColourId));
        label->setFont (juce::Font (20.0f, label == &keyLabel ? juce::Font::bold : juce::Font::plain));
        addAndMakeVisible (*label);
    }

    promptLabel.setText (TRANS ("labelPressKeyboardShortcut"), juce::dontSendNotification);

    // Nothing to apply until a key press was received: OK would otherwise only remove the key press
    // being changed.
    okButton.setEnabled (false);
    okButton.onClick = [this] { applyPressedKey(); };
    cancelButton.onClick = [this] { getHideToken().hide (true); };

    for (auto* button : { &okButton, &cancelButton })
    {
        // Clicking a button must not take the focus away from the popup, or later key presses,
        // Return and space among them, would go to the button instead of being recorded.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
}

// Takes one of two paths. A key press that no command holds is written at once, replacing the
// edited one if there is one. A key press that is already held is written only after a
// confirmation, by the callback of a separate message. In both cases this popup closes at the end.
void ValueComponent::EditOverlay::applyPressedKey()
{
    // The method is public, so it can run without the OK button having been enabled; with no
    // recorded key press it leaves the mapping and the popup as they are.
    if (! pressedKey.isValid())
        return;

    auto& commandManager = application.getCommandManager();
    // JUCE returns 0 when no command holds the key press, so 0 cannot serve as a command id here.
    const auto other = keyMappings.findCommandForKeyPress (pressedKey);

    if (other != 0)
    {
        MessageOverlay::Options options;
        options.kind = MessageOverlay::warningKind;
        options.title = TRANS ("labelConfirmReassignKeyboarShortcutTitle");
        options.buttons = MessageOverlay::cancelButton | MessageOverlay::okButton;
        options.message = TRANS ("labelKeyboardShortcutAssignedTo").replace ("%", commandManager.getNameOfCommand (other)) + "\n"
                          + TRANS ("labelConfirmReassignKeyboarShortcutDescription").replace ("%", commandManager.getNameOfCommand (commandId));
        // The popup is told to hide before the user answers, so the callback must not capture
        // `this`. It takes copies of the ids and the key, and a reference to the mapping set,
        // which therefore has to outlive the message.
        options.callback = [&mappings = keyMappings, command = commandId, key = pressedKey, other] (velmora::OverlayPlacer::HideToken token, int button)
        {
            if (button == MessageOverlay::okButton)
            {
                // The position is looked up when the answer arrives, not when the question is
                // asked, because the mapping can change in between. indexOf gives -1 if the other
                // command no longer has the key.
                const auto index = mappings.getKeyPressesAssignedToCommand (other).indexOf (key);

                if (index >= 0)
                    mappings.removeKeyPress (other, index);

                // addKeyPress does not take the key away from another command, so the removal
                // above has to come first; otherwise two commands would share one key press.
                mappings.addKeyPress (command, key);
            }

            // Closes the message for either button; with Cancel the mapping has not been touched.
            token.hide (true);
        };
        MessageOverlay::show (application, std::move (options));
    }
    else
    {
        if (editedKey.isValid())
        {
            // Looked up again: the command may have lost the key press while the popup stood.
            const auto index = keyMappings.getKeyPressesAssignedToCommand (commandId).indexOf (editedKey);

            if (index >= 0)
                keyMappings.removeKeyPress (commandId, index);
        }

        keyMappings.addKeyPress (commandId, pressedKey);
    }

    // Runs in the confirmation case too, so the popup goes away while the question is still open.
    getHideToken().hide (true);
}

// Keeps only the latest key press, so pressing Ctrl+A and then Ctrl+B leaves Ctrl+B to be applied.
// Nothing is written to the mapping here; the assigned label just names the present holder, or is
// emptied when there is none.
bool ValueComponent::EditOverlay::keyPressed (const juce::KeyPress& key)
{
    pressedKey = key;
    keyLabel.setText (describe (key), juce::dontSendNotification);

    if (const auto holder = keyMappings.findCommandForKeyPress (key); holder != 0)
        assignedLabel.setText (TRANS ("labelKeyboardShortcutAssignedTo").replace ("%", application.getCommandManager().getNameOfCommand (holder)),
                               juce::dontSendNotification);
    else
        assignedLabel.setText ({}, juce::dontSendNotification);

    okButton.setEnabled (pressedKey.isValid());
    // Returning true stops the key from travelling on to parent components and key listeners,
    // where it could trigger the very command being edited.
    return true;
}

// Colours are looked up through the parents, so the background is worked out again whenever the
// popup's place in the hierarchy changes.
void ValueComponent::EditOverlay::parentHierarchyChanged()
{
    setColour (velmora::ColoredBox::defaultColourId, Appearance::withAlphaReplaced (findColour (0x3000000), 0.85f));

    // The focus is requested from a later message, once the current change of hierarchy is over.
    // By then the popup may have been deleted or taken out of its parent, hence the safe pointer
    // and the parent check.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EditOverlay> (this)]
                                     {
                                         if (safe != nullptr && safe->getParentComponent() != nullptr)
                                             safe->grabKeyboardFocus();
                                     });
}

// Centres a block of 168 between two equal flexible spacers: three labels of 28, gaps of 10, 10
// and 20, and a button row of 44. At a height of 600 that leaves 216 above and below. The row is
// 292 wide with a gap of 10, so each button gets 141.
void ValueComponent::EditOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.flexDirection = juce::FlexBox::Direction::row;
    buttons.items.add (juce::FlexItem (cancelButton).withFlex (1.0f));
    buttons.items.add (juce::FlexItem().withWidth (10.0f));
    buttons.items.add (juce::FlexItem (okButton).withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (promptLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (keyLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (assignedLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (20.0f));
    // The item refers to the nested flex box and does not copy it, so `buttons` has to stay alive
    // until performLayout has run.
    column.items.add (juce::FlexItem (buttons).withHeight (44.0f).withWidth (292.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());
}

//==============================================================================
ValueComponent::ValueComponent (ControllerHost& applicationToUse, juce::LookAndFeel& lookAndFeelToUse, int command,
                                juce::KeyPressMappingSet& mappings)
    : application (applicationToUse),
      lookAndFeel (lookAndFeelToUse),
      commandId (command),
      keyMappings (mappings),
      addButton (TRANS ("labelAddKeyboardShortcut"))
{
    // An empty key press marks an addition: the popup then has no old key press to remove.
    addButton.onClick = [this] { showEditOverlay ({}); };
    addAndMakeVisible (addButton);
    rebuildKeyEntries();
    keyMappings.addChangeListener (this);
}

ValueComponent::~ValueComponent()
{
    keyMappings.removeChangeListener (this);
}

// Destroys and recreates all entries, so it must not run from inside a callback of one of them.
// That holds for the mapping set's changes because its broadcaster delivers them asynchronously.
void ValueComponent::rebuildKeyEntries()
{
    keyEntries.clear();
    const auto keyPresses = keyMappings.getKeyPressesAssignedToCommand (commandId);

    for (int i = 0; i < keyPresses.size(); ++i)
    {
        auto entry = std::make_unique<KeyPressComponent> (keyPresses[i], lookAndFeel);
        const auto key = keyPresses[i];
        // The key is captured by value, since the entry that shows it may be replaced while the
        // popup is open.
        entry->onChange = [this, key] { showEditOverlay (key); };
        // `i` is the key's position in the command's list as read above. It stays meaningful
        // because a change of the set leads to a rebuild, which hands out new positions.
        entry->onRemove = [this, i] { keyMappings.removeKeyPress (commandId, i); };
        addAndMakeVisible (*entry);
        keyEntries.push_back (std::move (entry));
    }

    // Adding children does not trigger a layout, and the size of this component has not changed,
    // so the new entries are placed explicitly.
    resized();
}

// Covers the whole top-level window with a modal popup, whose ownership passes to the placer. A
// component without a parent is its own top-level component; in that case there is no window to
// cover and nothing happens.
void ValueComponent::showEditOverlay (const juce::KeyPress& keyPress)
{
    auto* target = getTopLevelComponent();

    if (target == nullptr || target == this)
        return;

    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::modal;
    options.placement = [] (const juce::Component& area) { return velmora::OverlayPlacer::Coordinates::inTarget (area.getLocalBounds()); };
    // The page can be closed while the popup is still up, so the row is reached only through a
    // safe pointer.
    options.onHidden = [safe = juce::Component::SafePointer<ValueComponent> (this)]
    {
        if (safe != nullptr)
            safe->rebuildKeyEntries();
    };
    velmora::OverlayPlacer::show (std::make_unique<EditOverlay> (application, commandId, keyPress, keyMappings), *target, std::move (options));
}

// An entry takes 160 including its right margin, so with two entries the Add button starts at 320,
// provided the row is wide enough.
void ValueComponent::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;

    for (auto& entry : keyEntries)
        row.items.add (juce::FlexItem (*entry).withWidth (150.0f).withMargin ({ 0.0f, 10.0f, 0.0f, 0.0f }));

    row.items.add (juce::FlexItem (addButton).withMinWidth (44.0f));
    row.performLayout (getLocalBounds());
}

void ValueComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildKeyEntries();
}

KeyboardSettings::CommandComponent::CommandComponent (ControllerHost& application, int command, juce::KeyPressMappingSet& keyMappings,
                                                      juce::LookAndFeel& menuLookAndFeel)
    : SettingBase (application.getCommandManager().getNameOfCommand (command)),
      commandId (command),
      value (application, menuLookAndFeel, command, keyMappings)
{
}

//==============================================================================
KeyboardSettings::KeyboardSettings (ControllerHost& application)
    : lookAndFeel (getTheme (application)),
      keyMappings (*application.getCommandManager().getKeyMappings())
{
    auto& commandManager = application.getCommandManager();

    for (const auto& name : commandManager.getCommandCategories())
    {
        // The map sorts by name, so the page order differs from the order in which the manager
        // lists its categories. The reference stays valid while later categories are inserted,
        // because map nodes do not move.
        auto& category = categories[name];
        category.header = std::make_unique<GroupHeader> (name, true);
        category.header->onToggle = [this] { updateRowVisibility(); };
        addAndMakeVisible (*category.header);

        for (auto command : commandManager.getCommandsInCategory (name))
        {
            category.rows.push_back (std::make_unique<CommandComponent> (application, command, keyMappings, lookAndFeel));
            // Rows start hidden; the updateRowVisibility() call at the end shows those of expanded
            // categories.
            addChildComponent (*category.rows.back());
        }
    }

    updateRowVisibility();
}

KeyboardSettings::~KeyboardSettings()
{
    // The callbacks capture `this`, so they are cleared before the members start to be destroyed.
    for (auto& [name, category] : categories)
        category.header->onToggle = nullptr;
}

// Must add up to the same total as the layout in resized(). With two categories of three rows
// each, one of them collapsed, it gives 16 + 2 * 46 + 3 * 60 = 288.
int KeyboardSettings::getContentHeight()
{
    int height = categoryGap;

    for (auto& [name, category] : categories)
    {
        height += categoryGap + categoryHeaderHeight;

        if (category.header->isExpanded())
            height += (rowHeight + 2 * rowMargin) * (int) category.rows.size();
    }

    return height;
}

void KeyboardSettings::updateRowVisibility()
{
    for (auto& [name, category] : categories)
        for (auto& row : category.rows)
            row->setVisible (category.header->isExpanded());

    // The host may leave the bounds unchanged, so the rows are laid out here before it is told of
    // the new height.
    resized();

    if (onContentHeightChanged != nullptr)
        onContentHeightChanged();
}

// Hidden rows are left out of the column, so a collapsed category takes only its header and the
// gap below it. Headers and gaps are given minimum heights, which flexbox shrinking respects.
void KeyboardSettings::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    const auto margin = (float) rowMargin;

    for (auto& [name, category] : categories)
    {
        column.items.add (juce::FlexItem (*category.header).withMinHeight ((float) categoryHeaderHeight));

        if (category.header->isExpanded())
            for (auto& row : category.rows)
                column.items.add (juce::FlexItem (*row).withHeight ((float) rowHeight).withMargin ({ margin, 0.0f, margin, (float) rowIndent }));

        column.items.add (juce::FlexItem().withMinHeight ((float) categoryGap));
    }

    auto bounds = getLocalBounds();
    bounds.removeFromLeft (juce::jmin (rowIndent, bounds.getWidth()));
    bounds.removeFromTop (juce::jmin (categoryGap, bounds.getHeight()));
    column.performLayout (bounds);
}

juce::StringArray KeyboardSettings::getCategoryNames() const
{
    juce::StringArray names;
    for (auto& [name, category] : categories)
        names.add (name);
    return names;
}

GroupHeader* KeyboardSettings::getCategoryHeader (const juce::String& name) const
{
    const auto found = categories.find (name);
    return found != categories.end() ? found->second.header.get() : nullptr;
}

// The returned pointers are not owned by the caller and are valid only as long as the page. Rows
// of collapsed categories are included.
std::vector<KeyboardSettings::CommandComponent*> KeyboardSettings::getRows (const juce::String& name) const
{
    std::vector<CommandComponent*> found;

    if (const auto category = categories.find (name); category != categories.end())
        for (auto& row : category->second.rows)
            found.push_back (row.get());

    return found;
}

KeyboardSettings::CommandComponent* KeyboardSettings::findRow (int commandId) const
{
    for (auto& [name, category] : categories)
        for (auto& row : category.rows)
            if (row->getCommandId() == commandId)
                return row.get();

    return nullptr;
}
} // namespace velmora::Lirado::Features::Preferences
