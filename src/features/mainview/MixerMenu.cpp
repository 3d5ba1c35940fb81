/*
 * Builds the mixer panel and ties its controls straight to the model. The constructor sets up the
 * buttons and faders and then binds them, so no code here copies levels back and forth: a control
 * and its property share one value, and fader writes go through the undo manager. The one state
 * worked out by hand is whether the Fx button is enabled, which depends on the live input and on
 * the plug-in. resized lays out five channel rows beside a column with the balance fader and the
 * close button.
 */
#include "features/mainview/MixerMenu.h"

#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"
#include "features/mainview/SidebarValueSources.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
Appearance::IconButton::Options makeCloseButtonOptions()
{
    Appearance::IconButton::Options options;
    options.name = "XFadeIcon";
    options.normalSvg = Appearance::ThemeIcons.Mixer_1;
    return options;
}

template <typename Property>
void bindFader (Fader& fader, Property& property, juce::UndoManager& undo)
{
    fader.setRange (0.0, 1.0, 0.0);
    fader.getValueObject().referTo (property.getPropertyAsValue (&undo));
    // A double click, or a single click with Alt held, puts the level back to the property's
    // default.
    fader.setDoubleClickReturnValue (true, property.getDefaultValue(), juce::ModifierKeys::altModifier);
    // A drag, a wheel turn or a double click is one gesture (the slider brackets each with a drag
    // start): its writes are one step of their own.
    fader.onDragStart = [&undo] { undo.beginNewTransaction ("Change level"); };
}

// Expects a button whose clicks already toggle it, which the constructor sees to for all six
// before binding.
void bindToggle (juce::Button& button, velmora::ModelProperty<bool>& property)
{
    button.getToggleStateValue().referTo (juce::Value (new BoolModelPropertyValueSource (property, "Switch mixer channel")));
}
} // namespace

MixerMenu::MixerMenu (ControllerHost& applicationToUse, const MainViewConnections& connectionsToUse)
    : velmora::ColoredBox (0x3000030),
      application (applicationToUse),
      connections (connectionsToUse),
      songFader (0x300000d, 0x3000002, Fader::horizontal, false),
      inputFader (0x300002f, 0x3000002, Fader::horizontal, false),
      notesFader (0x300002f, 0x3000002, Fader::horizontal, false),
      chordsFader (0x300002f, 0x3000002, Fader::horizontal, false),
      clickFader (0x300002f, 0x3000002, Fader::horizontal, false),
      balanceFader (0x300002f, 0x300000d, Fader::vertical, true),
      closeButton (makeCloseButtonOptions())
{
    setComponentID ("MixerMenu");

    for (auto* separator : { &verticalSeparator, &horizontalSeparator })
    {
        separator->setColour (SeparatorLine::firstLineColourId, findColour (0x300003a));
        separator->setColour (SeparatorLine::secondLineColourId, findColour (0x300003a));
    }

    // The translation key also serves as the component name, so the name stays the same in every
    // language.
    const std::pair<juce::TextButton*, const char*> texts[] = {
        { &songButton, "labelSongLevel" },     { &fxButton, "labelPluginEnable" },  { &inputButton, "labelInputLevel" },
        { &notesButton, "labelNoteSynthLevel" }, { &chordsButton, "labelChordsLevel" }, { &clickButton, "labelMetronomeLevel" }
    };

    for (const auto& [button, key] : texts)
    {
        button->setButtonText (juce::translate (key));
        button->setName (key);
        button->setColour (juce::TextButton::buttonOnColourId, findColour (0x300000e));
        button->setColour (juce::TextButton::textColourOffId, findColour (0x3000003));
        button->setColour (juce::TextButton::textColourOnId, findColour (0x3000030));
        button->setClickingTogglesState (true);
    }

    for (auto* fader : { &songFader, &inputFader, &notesFader, &chordsFader, &clickFader, &balanceFader })
        Appearance::setHoverAndDisableStateEffect (*fader, true, true, 0.7f);

    closeButton.onClick = [this] { hide (true); };

    // The shadower is a member of this class, so it is destroyed before the Component base it
    // watches.
    shadower.setOwner (this);

    for (auto* child : std::initializer_list<juce::Component*> { &verticalSeparator, &horizontalSeparator, &songButton, &inputButton, &fxButton,
                                                                &clickButton, &songFader, &inputFader, &clickFader, &balanceFader,
                                                                &closeButton, &notesButton, &chordsButton, &notesFader, &chordsFader })
        addAndMakeVisible (child);

    auto& model = application.getModel();
    auto& mixer = model.getMixer();
    auto& undo = application.getUndoManager();

    bindToggle (songButton, mixer.fileEnable);
    bindToggle (fxButton, mixer.pluginEnable);
    bindToggle (inputButton, mixer.liveInputEnable);
    bindToggle (notesButton, mixer.synthEnable);
    bindToggle (chordsButton, mixer.chordEnable);
    // The metronome is split: its switch is in the file's engine state, its level in the mixer
    // like the other levels.
    bindToggle (clickButton, model.getFile().engineState.isMetronomeEnabled);

    bindFader (songFader, mixer.fileGain, undo);
    bindFader (inputFader, mixer.liveInputGain, undo);
    bindFader (notesFader, mixer.synthGain, undo);
    bindFader (chordsFader, mixer.chordGain, undo);
    bindFader (clickFader, mixer.metronomeGain, undo);
    bindFader (balanceFader, mixer.balance, undo);

    // Sets the starting state; later changes of the two properties below come in through
    // modelPropertyChanged. The plug-in state is just the cue to ask connections again.
    updateFxButton();
    listenTo (mixer.liveInputEnable, model.getFile().engineState.pluginState);
}

MixerMenu::~MixerMenu() = default;

// With the live input off the connection is not asked. Disabling leaves the toggle state alone, so
// pluginEnable keeps its value until the button can be used again.
void MixerMenu::updateFxButton()
{
    fxButton.setEnabled (application.getModel().getMixer().liveInputEnable.get() && connections.callIsLiveInputPluginLoaded());
}

void MixerMenu::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    updateFxButton();
}

void MixerMenu::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;

    // Builds one row: buttons that share the spare width, then a fader with 150 pixels and 20 of
    // side margins. In the 330 pixel panel a row has 330 - 44 - 2 - 10 = 274, which leaves 104 for
    // one button, or 49.5 for each of two after the 5 pixel gap.
    auto channelRow = [] (juce::Component* secondButton, juce::Component& button, juce::Component& fader)
    {
        FlexBox row;
        row.flexDirection = FlexBox::Direction::row;

        if (secondButton != nullptr)
        {
            row.items.add (FlexItem (*secondButton).withHeight (19.0f).withFlex (1.0f).withAlignSelf (FlexItem::AlignSelf::center));
            row.items.add (FlexItem().withWidth (5.0f));
        }

        row.items.add (FlexItem (button).withHeight (19.0f).withFlex (1.0f).withAlignSelf (FlexItem::AlignSelf::center));
        row.items.add (FlexItem (fader).withWidth (150.0f).withMargin ({ 0.0f, 13.0f, 0.0f, 7.0f }));
        return row;
    };

    FlexBox rows[] = { channelRow (nullptr, songButton, songFader), channelRow (&fxButton, inputButton, inputFader),
                       channelRow (nullptr, notesButton, notesFader), channelRow (nullptr, chordsButton, chordsFader),
                       channelRow (nullptr, clickButton, clickFader) };

    const FlexItem::Margin rowMargin { 5.0f, 0.0f, 5.0f, 10.0f };
    FlexBox channels;
    channels.flexDirection = FlexBox::Direction::column;
    // The separator sets the song's row apart from the other four. In a panel 204 pixels high the
    // five rows share 204 - 3 - 50 of margins = 151, about 30 each.
    channels.items.add (FlexItem (rows[0]).withFlex (1.0f).withMargin (rowMargin));
    channels.items.add (FlexItem (horizontalSeparator).withHeight (3.0f));

    for (int i = 1; i < 5; ++i)
        channels.items.add (FlexItem (rows[i]).withFlex (1.0f).withMargin (rowMargin));

    FlexBox balance;
    balance.flexDirection = FlexBox::Direction::column;
    // The minimum sizes keep the fader from shrinking in a smaller panel. The close button starts
    // at 10 + 125 + 2 = 137 from the top, so changing one of these sizes moves it off the right
    // bar's mixer button.
    balance.items.add (FlexItem (balanceFader).withWidth (31.0f).withHeight (125.0f).withMinWidth (31.0f).withMinHeight (125.0f).withAlignSelf (FlexItem::AlignSelf::center));
    balance.items.add (FlexItem (closeButton).withHeight (44.0f).withMargin ({ 2.0f, 0.0f, 0.0f, 0.0f }));

    FlexBox body;
    body.flexDirection = FlexBox::Direction::row;
    body.items.add (FlexItem (channels).withFlex (1.0f));
    body.items.add (FlexItem (verticalSeparator).withWidth (2.0f));
    body.items.add (FlexItem (balance).withWidth (44.0f).withMargin ({ 10.0f, 0.0f, 8.0f, 0.0f }));

    FlexBox outer;
    outer.flexDirection = FlexBox::Direction::row;
    outer.items.add (FlexItem (body).withFlex (1.0f));
    outer.performLayout (getLocalBounds().toFloat());
}
} // namespace velmora::Lirado::Features::MainView
