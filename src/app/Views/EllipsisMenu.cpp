/*
 * Builds the menu under the top bar, lays it out and shows it as an overlay. A click on the button
 * picks a menu by the shown view and hands it to OverlayPlacer, with a placement that asks the
 * menu for its preferred height. Inside the menu, an entry reports clicks through two callbacks:
 * one expands it and makes the menu recompute its height, the other hides the menu. The view
 * state's isExportMenuShowing and the button's toggle state are set before the overlay appears and
 * cleared when it is hidden.
 */
#include "app/Views/EllipsisMenu.h"

#include "app/Views/IconOptions.h"
#include "appearance/Icons.h"
#include "features/libraryview/SeparatorLine.h"
#include "app/Views/MainWindow.h"
#include "app/Views/TopBar.h"
#include "features/CommandIds.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
// These heights feed both getPreferredHeight and the two layouts, which must add up to the same
// total. The collapsed export menu has five entries and four separators: 38 + 4 + 5 * 36 + 4 * 3 =
// 234 pixels.
constexpr int headerHeight = 38;
constexpr int headerGap = 4;
constexpr int entryHeight = 36;
constexpr int subEntryHeight = 39;
constexpr int separatorHeight = 3;


using MainWindowContentValue = Model::ViewState::MainWindowContent;
} // namespace

//==============================================================================
EllipsisMenu::Header::Header (const juce::String& title)
    : velmora::ColoredBox (0x3000005)
{
    label.setText (title, juce::dontSendNotification);
    label.setFont (juce::Font (21.0f));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void EllipsisMenu::Header::resized()
{
    // The colour is looked up at layout time because the constructor runs before the header has a
    // parent, whose look-and-feel may differ from the default one.
    label.setColour (juce::Label::textColourId, findColour (0x300001d));
    const auto bounds = getLocalBounds();
    label.setBounds (bounds.getX() + 15, bounds.getY(), juce::jmax (0, bounds.getWidth() - 30), bounds.getHeight());
}

//==============================================================================
void EllipsisMenu::Entry::EntryButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    auto colour = findColour (0x3000001);

    // Halves the alpha the colour already has, so a translucent scheme colour stays proportionally
    // dimmed; an opaque 255 becomes 128.
    if (! isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5f)));

    g.setColour (colour);
    g.setFont (juce::Font (17.0f, isHighlighted ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, 1);
}

EllipsisMenu::Entry::Entry (juce::ApplicationCommandManager& manager, const juce::String& text, int commandId)
    : commandManager (manager),
      expandIcon (Views::makeIconButtonOptions ("expand", Appearance::ThemeIcons.ChevronDown, Appearance::ThemeIcons.ChevronDownOn))
{
    addChildComponent (mainButton);
    mainButton.setButtonText (text);

    // With command 0 the button stays unbound and its click only reaches buttonClicked, which is
    // what an entry with sub-entries needs.
    if (commandId > 0)
        mainButton.setCommandToTrigger (&commandManager, commandId, true);

    mainButton.addListener (this);
    mainButton.setVisible (true);
    // The icon lies over the main button, so clicks on it must fall through to the button to
    // expand the entry.
    expandIcon.setInterceptsMouseClicks (false, false);
}

EllipsisMenu::Entry::~Entry()
{
    // A bound button is registered with the command manager. Unbinding all of them here ends that
    // tie before the members are destroyed.
    mainButton.setCommandToTrigger (nullptr, 0, false);

    for (auto& button : subButtons)
        button->setCommandToTrigger (nullptr, 0, false);
}

// The expand icon becomes a child only here, so an entry without sub-entries shows none.
void EllipsisMenu::Entry::addSubEntry (const juce::String& text, int commandId)
{
    auto& button = *subButtons.emplace_back (std::make_unique<EntryButton>());
    addChildComponent (button);
    button.setButtonText (text);
    button.addListener (this);

    if (commandId > 0)
        button.setCommandToTrigger (&commandManager, commandId, true);

    // A sub-entry added to a collapsed entry stays hidden until setExpanded shows it.
    button.setVisible (expanded);
    // Added again so that it lies on top.
    addAndMakeVisible (expandIcon);
}

// Changes this entry alone. Its height belongs to the menu, so expansion goes through
// EllipsisMenu::toggleExpanded, which also collapses the others and resizes the menu.
void EllipsisMenu::Entry::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    expandIcon.setToggleState (expanded, juce::dontSendNotification);

    for (auto& button : subButtons)
        button->setVisible (expanded);

    // Lays the buttons out in the current bounds, since changing the flag does not change the
    // size. When the menu then gives the entry its new height, this layout runs again.
    resized();
    repaint();
}

// Stacks the main button and, while expanded, the sub-buttons indented by another 10 pixels. In a
// 223 pixel wide entry the main button is 223 - 30 - 20 = 173 wide and a sub-button 163.
void EllipsisMenu::Entry::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (mainButton).withHeight ((float) entryHeight).withMargin (juce::FlexItem::Margin (0.0f, 20.0f, 0.0f, 30.0f)));

    if (expanded)
        for (auto& button : subButtons)
            box.items.add (juce::FlexItem (*button).withHeight ((float) subEntryHeight).withMargin (juce::FlexItem::Margin (0.0f, 20.0f, 0.0f, 40.0f)));

    box.performLayout (getLocalBounds());

    if (! subButtons.empty())
    {
        // The icon is set at the right end of the main button after the layout has fixed that
        // button's bounds. An image 12 pixels wide gives an icon 13 wide, from x 190 to 203 in a
        // 223 pixel entry; without an image the width is 1.
        const auto main = mainButton.getBounds();
        const auto* image = expandIcon.getNormalImage();
        const auto imageWidth = image != nullptr ? juce::roundToInt (image->getDrawableBounds().getWidth()) : 0;
        const auto c = juce::jmin (imageWidth + 1, main.getWidth());
        expandIcon.setBounds (main.getRight() - c, main.getY(), c, main.getHeight());
    }
}

void EllipsisMenu::Entry::paint (juce::Graphics& g)
{
    // A collapsed entry has no area below its own row, so it draws nothing itself.
    if (! expanded)
        return;

    const auto area = getLocalBounds().withTrimmedTop (entryHeight).toFloat();
    g.setColour (findColour (0x3000023));
    g.fillRect (area);

    // A soft inward shadow below the entry's own row.
    const auto top = area.getY();
    // The shadow rises to 10 percent black over the first two pixels, then fades over the next
    // six: from y 36 through 38 to 44.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, top, juce::Colours::black.withAlpha (0.1f), 0.0f, top + 2.0f, false));
    g.fillRect (area.withHeight (2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.1f), 0.0f, top + 2.0f, juce::Colours::transparentBlack, 0.0f, top + 8.0f, false));
    g.fillRect (area.withTrimmedTop (2.0f).withHeight (6.0f));
}

// A main button with sub-entries only asks for expansion and never falls through to onClicked.
// Sub-buttons and plain entries call onClicked, which closes the menu.
void EllipsisMenu::Entry::buttonClicked (juce::Button* button)
{
    if (button == &mainButton && ! subButtons.empty())
    {
        if (onExpand)
            onExpand (*this);
    }
    else if (onClicked)
    {
        onClicked();
    }
}

//==============================================================================
EllipsisMenu::EllipsisMenu (Application& application, const juce::String& title)
    : velmora::ColoredBox (0x300001c),
      app (application),
      header (title),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 0, 0 }))
{
    shadower.setOwner (this);
    addAndMakeVisible (header);
    app.addListener (this);
    // Records that the application still holds this listener, so that shutdown and the destructor
    // together remove it just once.
    registered = true;
}

EllipsisMenu::~EllipsisMenu()
{
    if (registered)
        app.removeListener (this);
}

void EllipsisMenu::applicationShuttingDown()
{
    if (registered)
    {
        app.removeListener (this);
        registered = false;
    }

    // Deleting the entries now unbinds their buttons from the command manager during shutdown,
    // even if the menu itself lives on.
    items.clear();
}

void EllipsisMenu::addEntry (const juce::String& text, int commandId)
{
    auto entry = std::make_unique<Entry> (app.getCommandManager(), text, commandId);
    addAndMakeVisible (*entry);
    // Both callbacks capture the menu itself, which is sound because the menu owns the entry that
    // holds them.
    entry->onExpand = [this] (Entry& e) { toggleExpanded (e); };
    entry->onClicked = [this] { hide (true); };
    items.push_back (std::move (entry));
}

void EllipsisMenu::addSeparator()
{
    auto separator = std::make_unique<SeparatorLine>();
    addAndMakeVisible (*separator);
    items.push_back (std::move (separator));
}

EllipsisMenu::Entry* EllipsisMenu::findEntry (const juce::String& text) const
{
    // Separators fail the cast and are skipped. If two entries share a text, only the first can be
    // found, so sub-entries meant for the second would land in the first.
    for (auto& item : items)
        if (auto* entry = dynamic_cast<Entry*> (item.get()))
            if (entry->getMainButton().getButtonText().equalsIgnoreCase (text))
                return entry;

    return nullptr;
}

void EllipsisMenu::addSubEntry (const juce::String& parentText, const juce::String& text, int commandId)
{
    if (auto* entry = findEntry (parentText))
        entry->addSubEntry (text, commandId);
}

// Must use the same sums as resized. Separators hidden by toggleExpanded still count, as they keep
// their space in the layout. With the three sub-entries of the MIDI notes entry expanded, the
// export menu grows from 234 to 234 + 3 * 39 = 351 pixels.
int EllipsisMenu::getPreferredHeight() const
{
    int height = headerHeight + headerGap;

    for (auto& item : items)
    {
        if (auto* entry = dynamic_cast<Entry*> (item.get()))
            height += entryHeight + (entry->isExpanded() ? subEntryHeight * entry->getNumSubEntries() : 0);
        else
            height += separatorHeight;
    }

    return height;
}

// The expansion states are settled first, since both the separators and the preferred height are
// derived from them.
void EllipsisMenu::toggleExpanded (Entry& entry)
{
    entry.setExpanded (! entry.isExpanded());

    // At most one entry stays expanded: opening one closes the others, while closing one leaves
    // nothing else to change.
    if (entry.isExpanded())
        for (auto& item : items)
            if (auto* other = dynamic_cast<Entry*> (item.get()); other != nullptr && other != &entry && other->isExpanded())
                other->setExpanded (false);

    // Visibility is set anew for each separator, so one hidden by an earlier expansion comes back.
    // Expanding the entry at index 4 hides the separator at index 5.
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (dynamic_cast<SeparatorLine*> (items[i].get()) == nullptr)
            continue;

        const auto* above = i > 0 ? dynamic_cast<Entry*> (items[i - 1].get()) : nullptr;
        items[i]->setVisible (above == nullptr || ! above->isExpanded());
    }

    const auto preferred = juce::jmax (0, getPreferredHeight());

    // setSize does not call resized when the size is unchanged. That happens when switching
    // between two entries with two sub-entries each, where the export menu is 312 pixels high
    // before and after, so the layout is run directly.
    if (getHeight() == preferred)
        resized();
    else
        setSize (getWidth(), preferred);
}

void EllipsisMenu::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (header).withHeight ((float) headerHeight));
    box.items.add (juce::FlexItem().withHeight ((float) headerGap));

    for (auto& item : items)
    {
        // An expanded entry gets room for its sub-buttons here, which in turn triggers its own
        // layout.
        if (auto* entry = dynamic_cast<Entry*> (item.get()))
            box.items.add (juce::FlexItem (*entry).withHeight ((float) (entryHeight + (entry->isExpanded() ? subEntryHeight * entry->getNumSubEntries() : 0))));
        else
            box.items.add (juce::FlexItem (*item).withHeight ((float) separatorHeight).withMargin (juce::FlexItem::Margin (0.0f, 20.0f, 0.0f, 20.0f)));
    }

    box.performLayout (getLocalBounds());
}

//==============================================================================
EllipsisMenuButton::EllipsisMenuButton (Application& application)
    : Appearance::IconButton (Views::makeIconButtonOptions ("EllipsisMenu", Appearance::ThemeIcons.RMenu, Appearance::ThemeIcons.RMenuAct)),
      app (application)
{
    velmora::setTooltipIdAndMode (*this, "tooltipEllipsisMenu", velmora::tooltipModeRegion);
    listenTo (app.getModel().getFile().viewState.mainWindowContent);
    updateEnablement();
}

void EllipsisMenuButton::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    updateEnablement();
}

void EllipsisMenuButton::updateEnablement()
{
    const auto content = app.getModel().getFile().viewState.mainWindowContent.get();
    // Enabled for just the views that clicked has a menu for; a view added to one must be added to
    // the other.
    setEnabled (content == MainWindowContentValue::mainView || content == MainWindowContentValue::libraryView);
}

std::unique_ptr<EllipsisMenu> EllipsisMenuButton::createExportMenu()
{
    auto menu = std::make_unique<EllipsisMenu> (app, TRANS ("labelExport"));
    menu->addEntry (TRANS ("labelProject"), CommandUtils::exportProject);
    menu->addSeparator();
    menu->addEntry (TRANS ("labelAudioLoop"), CommandUtils::exportLoop);
    menu->addSeparator();
    // Command 0 makes this a pure parent. The sub-entries find it by its translated text, so they
    // must be added after it and with the same key.
    menu->addEntry (TRANS ("labelMidiNotes"), 0);
    menu->addSubEntry (TRANS ("labelMidiNotes"), TRANS ("labelMidiNotesSong"), CommandUtils::exportSongNotesToMidi);
    menu->addSubEntry (TRANS ("labelMidiNotes"), TRANS ("labelMidiNotesLoop"), CommandUtils::exportLoopNotesToMidi);
    menu->addSubEntry (TRANS ("labelMidiNotes"), TRANS ("labelMidiNotesLoopAndOpen"), CommandUtils::exportLoopNotesToMidiAndOpen);
    menu->addSeparator();
    menu->addEntry (TRANS ("labelMidiChords"), 0);
    menu->addSubEntry (TRANS ("labelMidiChords"), TRANS ("labelMidiChordsSong"), CommandUtils::exportSongChordsToMidi);
    menu->addSubEntry (TRANS ("labelMidiChords"), TRANS ("labelMidiChordsLoop"), CommandUtils::exportLoopChordsToMidi);
    menu->addSeparator();
    menu->addEntry (TRANS ("labelLeadSheet"), 0);
    menu->addSubEntry (TRANS ("labelLeadSheet"), TRANS ("labelLeadSheetSong"), CommandUtils::exportSongLeadSheet);
    menu->addSubEntry (TRANS ("labelLeadSheet"), TRANS ("labelLeadSheetLoop"), CommandUtils::exportLoopLeadSheet);
    return menu;
}

void EllipsisMenuButton::clicked()
{
    auto& viewState = app.getModel().getFile().viewState;
    std::unique_ptr<EllipsisMenu> menu;

    switch (viewState.mainWindowContent.get())
    {
        case MainWindowContentValue::mainView:
            menu = createExportMenu();
            break;
        case MainWindowContentValue::libraryView:
            menu = std::make_unique<EllipsisMenu> (app, TRANS ("labelSelectedProject"));
            menu->addEntry (TRANS ("labelRemove"), CommandUtils::deleteSelectedLibraryItem);
            break;
        case MainWindowContentValue::none:
        case MainWindowContentValue::preferencesView:
            // These views have no menu, so nothing is shown and no state is changed.
            return;
    }

    auto* topLevel = getTopLevelComponent();

    if (topLevel == nullptr)
        return;

    // Taken before the menu is moved into the placer: the placement needs the menu's height, and
    // moving the unique_ptr leaves the object at the same address.
    auto* menuPointer = menu.get();
    auto& topBar = app.getTopBar();
    juce::Component::SafePointer<EllipsisMenuButton> safeThis (this);

    velmora::OverlayPlacer::Options placerOptions;
    placerOptions.mode = velmora::OverlayPlacer::modal;
    // Aligns the menu's right edge with the top bar's and its top with the bar's bottom. If the
    // bar ends at x 1000 on screen, the menu starts at 777.
    placerOptions.placement = [menuPointer, &topBar] (const juce::Component&)
    {
        const auto b = topBar.getScreenBounds();
        return velmora::OverlayPlacer::Coordinates::onScreen ({ b.getRight() - EllipsisMenu::width, b.getBottom(), EllipsisMenu::width,
                                                                menuPointer->getPreferredHeight() });
    };
    // The button may be gone by the time the menu is hidden, hence the safe pointer. The view
    // state is captured by reference and must outlive the overlay.
    placerOptions.onHidden = [&viewState, safeThis]
    {
        viewState.isExportMenuShowing = false;

        if (safeThis != nullptr)
            safeThis->setToggleState (false, juce::dontSendNotification);
    };

    velmora::OverlayPlacer::Animation animation;
    animation.startOffset = { 0, 0 };
    // Starts at full width and zero height, so the menu unfolds downwards. The placement must be
    // read here, before placerOptions is moved into showAnimated.
    animation.startSize = { placerOptions.getPlacementInTarget (*topLevel).getWidth(), 0 };
    animation.shownAlpha = 1.0f;
    animation.startAlpha = 1.0f;
    animation.durationMs = 150;
    animation.useProxyComponent = false;
    animation.startSpeed = 1.0;
    animation.endSpeed = 0.0;

    // Set before the menu is shown, so that onHidden, whenever it runs, has the last word.
    viewState.isExportMenuShowing = true;
    setToggleState (true, juce::dontSendNotification);

    const auto token = velmora::OverlayPlacer::showAnimated (std::move (menu), *topLevel, std::move (placerOptions), animation);

    // The token goes to the window that holds this button, or to the application's main window
    // when the top-level component is of another type.
    if (auto* window = dynamic_cast<Views::MainWindow*> (topLevel))
        window->keepOverlay (token);
    else
        app.getMainWindow().keepOverlay (token);
}
} // namespace velmora::Lirado
