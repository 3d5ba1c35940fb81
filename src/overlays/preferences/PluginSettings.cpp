/*
 * Fills a plug-in box from the known plug-ins and keeps the user's choice pending until
 * applySelection() stores it, either as the default for new projects or as the current project's
 * input plug-in. Model changes to the stored plug-in or the known list lead back to
 * updatePluginList(), which refills the box and resets the stored and selected descriptions
 * together. pluginBoxChanged() then moves only the selected one, and comparing the two decides
 * whether the warning shows. The search path and the two switches are bound to the settings
 * directly and do not wait for applySelection().
 */
#include "overlays/preferences/PluginSettings.h"

#include "controllers/ControllerHost.h"
#include "model/Model.h"
#include "overlays/preferences/GeneralPages.h"
#include "plugins/PluginController.h"

namespace velmora::Lirado::Features::Preferences
{
namespace
{
/** True when `item` names the plug-in `current` names; a file path differing only in letter case
    counts as the same. */
bool matches (juce::PluginDescription item, const juce::PluginDescription& current)
{
    // JUCE's identifier contains a hash of the path, so C:\Plugins\Amp.dll and c:\plugins\amp.dll
    // would not match. The item is taken by value, so adopting the other spelling does not alter
    // the caller's description.
    if (item.fileOrIdentifier.equalsIgnoreCase (current.fileOrIdentifier))
        item.fileOrIdentifier = current.fileOrIdentifier;

    return item.matchesIdentifierString (current.createIdentifierString());
}
} // namespace

PluginSettings::PluginSettings (ControllerHost& applicationToUse, bool preferencesPage, std::function<void()> onSelectionChangedToUse,
                                FileSetting::Chooser chooser)
    : application (applicationToUse),
      isPreferencesPage (preferencesPage),
      onSelectionChanged (std::move (onSelectionChangedToUse)),
      searchPath (TRANS ("labelPluginSearchPath"), TRANS ("labelLocatePluginSearchPath"),
                  chooser != nullptr ? std::move (chooser) : Services::makeChooser (applicationToUse)),
      defaultPlugin (TRANS ("labelDefaultInputPlugin"), applicationToUse),
      inputPlugin (TRANS ("labelInputPlugin"), applicationToUse),
      windowPinning (TRANS ("labelPluginWindowAlwaysOnTopToggle")),
      startupSearch (TRANS ("labelSearchForAmplitubeOnStartupToggle"))
{
    settingsButton.setButtonText (TRANS ("labelOpenPluginSettings"));
    changeWarning.setName ("labelPluginChangeWarning");
    changeWarning.setText (TRANS ("labelPluginChangeWarning"), juce::dontSendNotification);
    changeWarning.setFont (juce::Font (15.0f, juce::Font::plain));
    changeWarning.setColour (juce::Label::textColourId, findColour (0x3000002));
    changeWarning.setJustificationType (juce::Justification::centred);

    // All rows exist as members in both forms, but only those of the chosen form become children
    // and enter `rows`.
    if (isPreferencesPage)
    {
        rows = { &searchPath, &defaultPlugin, &windowPinning, &startupSearch };

        for (auto* row : rows)
            addAndMakeVisible (*row);
    }
    else
    {
        rows = { &inputPlugin };
        addAndMakeVisible (inputPlugin);
        addAndMakeVisible (settingsButton);
        // Added without being shown: the warning appears only once the choice differs from the
        // stored plug-in.
        addChildComponent (changeWarning);
    }

    auto& settings = application.getModel().getSettings();
    searchPath.bind (getSettingValue (settings.pluginSearchPath),
                     [this]
                     {
                         // The controller is looked up on each call and may be absent, in which
                         // case no scan is started.
                         if (auto* plugins = application.getController<PluginController>())
                             plugins->scanSearchPaths();
                     });

    // getPluginBox() depends on the form, so only the box that is on the page gets the handler.
    getPluginBox().onChange = [this] { pluginBoxChanged(); };
    // referTo makes the button share the setting's value, so a click changes the setting at once
    // and a change of the setting moves the switch.
    windowPinning.getButton().getToggleStateValue().referTo (getSettingValue (settings.pluginWindowIsAlwaysOnTop));
    startupSearch.getButton().getToggleStateValue().referTo (getSettingValue (settings.searchForAmplitubeOnStartup));

    settingsButton.onClick = [this]
    {
        application.showPluginSettings();
        application.getModel().getFile().viewState.isPluginWindowShown = false;
    };

    // Each form follows its own choice and the known plug-ins.
    if (isPreferencesPage)
        listenTo (settings.defaultPluginDescription);
    else
        listenTo (application.getModel().getFile().engineState.pluginState);

    listenTo (settings.knownPluginList);
    changeWarning.setVisible (false);
    updatePluginList();
}

PluginSettings::~PluginSettings() = default;

int PluginSettings::getContentHeight()
{
    if (isPreferencesPage)
        return getRowsHeight();

    // Three rows of 60 each make 180. The warning's row is counted even while it is hidden, so the
    // height does not jump when it appears.
    return 3 * 2 * rowMargin + 3 * rowHeight;
}

void PluginSettings::resized()
{
    if (isPreferencesPage)
    {
        GroupContent::resized();
        return;
    }

    const auto margin = (float) rowMargin;
    const juce::FlexItem::Margin rowMargins { margin, 0.0f, margin, 20.0f };

    // The flex shares 1, 0.84 and 0.86 add up to 2.7. A row 540 wide is thus split into 200 of
    // empty space, a button of 168 and 172 of empty space.
    juce::FlexBox buttonRow;
    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));
    buttonRow.items.add (juce::FlexItem (settingsButton).withFlex (0.84f));
    buttonRow.items.add (juce::FlexItem().withFlex (0.86f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (inputPlugin).withHeight ((float) rowHeight).withMargin (rowMargins));
    column.items.add (juce::FlexItem (buttonRow).withHeight ((float) rowHeight).withMargin (rowMargins));
    column.items.add (juce::FlexItem (changeWarning).withHeight ((float) rowHeight).withMargin (rowMargins));
    column.performLayout (getLocalBounds());
}

// Both properties lead to the same full refill, so it does not matter which one changed. The
// refill also drops a choice that has not been applied yet.
void PluginSettings::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    updatePluginList();
}

// Returns an empty description when nothing is stored, which is the same value as the "No plug-in"
// entry and therefore selects it.
juce::PluginDescription PluginSettings::getCurrentDescription()
{
    if (isPreferencesPage)
    {
        const auto stored = application.getModel().getSettings().defaultPluginDescription.get();
        return stored.hasValue() ? stored.getValue() : juce::PluginDescription();
    }

    const auto state = application.getModel().getFile().engineState.pluginState.get();
    return state.hasValue() ? state.getValue().getPluginDescription() : juce::PluginDescription();
}

void PluginSettings::updatePluginList()
{
    auto& box = getPluginBox();
    box.clear (juce::dontSendNotification);
    itemDescriptions.clearQuick();
    // The empty description comes first, so "No plug-in" has id 1 and the known plug-ins follow
    // from id 2, even when there is no controller to supply any.
    itemDescriptions.add (juce::PluginDescription());

    if (auto* plugins = application.getController<PluginController>())
        itemDescriptions.addArray (plugins->getKnownPluginList().getTypes());

    const auto current = getCurrentDescription();
    // Both descriptions start out equal, so applying without a new choice keeps what was stored.
    storedDescription = current;
    selectedDescription = current;
    int tickedId = -1;

    for (int i = 0; i < itemDescriptions.size(); ++i)
    {
        const auto& description = itemDescriptions.getReference (i);
        const auto text = description.name.isEmpty() ? TRANS ("labelNoPlugin")
                                                      : description.name + " (" + description.pluginFormatName + ")";
        // Ids are the index plus one because a combo box uses id 0 for "nothing selected".
        box.addItem (text, i + 1);

        if (matches (description, current))
            tickedId = i + 1;
    }

    // A stored plug-in that is not in the known list leaves the box blank, while
    // selectedDescription still holds it. No notification is sent, as filling the box is not a
    // choice by the user.
    if (tickedId > 0)
        box.setSelectedId (tickedId, juce::dontSendNotification);
    else
        box.setSelectedId (0, juce::dontSendNotification);
}

void PluginSettings::pluginBoxChanged()
{
    // With nothing selected the id is 0 and the index -1; the previous choice then stays in place.
    const auto index = getPluginBox().getSelectedId() - 1;

    if (index >= 0 && index < itemDescriptions.size())
        selectedDescription = itemDescriptions[index];

    changeWarning.setVisible (! selectedDescription.matchesIdentifierString (storedDescription.createIdentifierString()));

    // Called last, so that the callback can already read the new choice from
    // getSelectedDescription().
    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

// The preferences form writes the default in any case, whereas the project form writes only when
// the choice differs from the stored plug-in.
void PluginSettings::applySelection()
{
    auto& model = application.getModel();

    if (isPreferencesPage)
    {
        // "No plug-in" leaves no default plug-in at all.
        if (selectedDescription.name.isEmpty())
            model.getSettings().defaultPluginDescription = velmora::Optional<juce::PluginDescription>();
        else
            model.getSettings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (selectedDescription);
    }
    else if (! selectedDescription.matchesIdentifierString (storedDescription.createIdentifierString()))
    {
        // Only another plug-in starts from an empty state: the project's own plug-in keeps its state.
        // The plug-in's current setting is written down first (no step of its own), so that undoing
        // the choice brings the previous plug-in back as it sounded; the choice is a step of its own.
        // The write fills this page again: the choice is taken before it.
        const auto chosen = selectedDescription;
        application.storeLiveInputPluginState();
        // The empty memory block means the new plug-in starts without saved settings. Choosing "No
        // plug-in" here stores a state with an empty description, not an empty optional as for the
        // default plug-in; getCurrentDescription() yields an empty description for both.
        model.getFile().engineState.pluginState.setAsGesture (
            velmora::Optional<Model::PluginState> (Model::PluginState (chosen, juce::MemoryBlock())), "Choose plug-in");
    }
}
} // namespace velmora::Lirado::Features::Preferences
