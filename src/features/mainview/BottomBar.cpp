/*
 * Builds the bar at the bottom of the main view, with the key on the left, the playback buttons in
 * the middle and the tempo on the right. Most buttons only trigger an application command, while
 * the buttons in the two pop-up menus are tied to model properties through value sources that
 * translate between a property and an on/off state. Impl owns the bar's children and listens to
 * the model, the file, the focus state and the command manager. Its update methods read the
 * current state afresh instead of applying the reported change, so they can run at any time and in
 * any order.
 */
#include "features/mainview/BottomBar.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"
#include "appearance/TextButtons.h"
#include "features/CommandIds.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/SidebarValueSources.h"
#include "features/mainview/UpDownEditor.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
using CommandUtils::CommandId;

/** Options of the bar's icon buttons: the icons' own colours, no visible shadow, centred. */
Appearance::IconButton::Options makeIconOptions (const juce::String& name, const char* normalSvg, const char* secondSvg = nullptr)
{
    Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = normalSvg;
    options.secondSvg = secondSvg;
    return options;
}

// From here on the command decides whether the button is enabled and shown as on, so a button
// bound this way must not also toggle itself on clicks.
void bindCommand (juce::Button& button, ControllerHost& application, int commandId, bool generateTooltip)
{
    button.setCommandToTrigger (&application.getCommandManager(), commandId, generateTooltip);
}

// The shared condition of the metronome and play menus: both stay shut until the file is ready,
// and while correction mode is on.
bool canOpenPlayBarMenu (ControllerHost& application)
{
    auto& file = application.getModel().getFile();
    return file.isReady() && ! file.editState.isInCorrectionMode.get();
}
} // namespace

//==============================================================================
CountInValueSource::CountInValueSource (velmora::ModelProperty<int>& numPrerollBars, int countToUse)
    : property (numPrerollBars),
      count (countToUse)
{
    // The sources for one and two bars watch the same property, so a write through one makes the
    // other report its state again. That is what keeps the two buttons from being on together.
    listenTo (property);
}

juce::var CountInValueSource::getValue() const
{
    // With 2 bars stored, the source for 2 reads true and the source for 1 reads false; with 0
    // stored both are off.
    return property.get() == count;
}

void CountInValueSource::setValue (const juce::var& newValue)
{
    // Switching on stores this source's own count, replacing the other one; switching off stores
    // 0, which means no count-in. Going from one bar to two is therefore a single write from 1 to
    // 2.
    property.setAsGesture (static_cast<bool> (newValue) ? count : 0, "Change count-in");
}

void CountInValueSource::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // With true the values hear of the change before this call returns.
    sendChangeMessage (true);
}

//==============================================================================
EnumValueSource::EnumValueSource (velmora::ModelProperty<Model::Grid::Point::Type>& propertyToUse, Model::Grid::Point::Type enumeratorToUse)
    : property (propertyToUse),
      enumerator (enumeratorToUse)
{
    listenTo (property);
}

juce::var EnumValueSource::getValue() const
{
    return property.get() == enumerator;
}

void EnumValueSource::setValue (const juce::var& newValue)
{
    // Works like a radio button: only a true is written. The count-in source can store 0 for off,
    // but here no value stands for off, so a false leaves the property alone.
    if (newValue.isBool() && static_cast<bool> (newValue))
        property.setAsGesture (enumerator, "Change click resolution");

    // A button that switched itself off reads the value again and stays on.
    sendChangeMessage (false);
}

void EnumValueSource::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // With false the message is posted, so the values hear of it after the current call has
    // finished.
    sendChangeMessage (false);
}

//==============================================================================
OctaveUpButton::OctaveUpButton() : juce::Button ("OctaveUp")
{
    offDrawing = Appearance::createDrawableFromIcon (Appearance::ThemeIcons.OctOff);
    onDrawing = Appearance::createDrawableFromIcon (Appearance::ThemeIcons.OctOn);
    setButtonText (juce::translate ("labelOct"));
    Appearance::setHoverAndDisableStateEffect (*this, true, false, 0.7f);
}

OctaveUpButton::~OctaveUpButton() = default;

void OctaveUpButton::enablementChanged()
{
    // The alpha applies to the whole component and dims icon and text together. The base class is
    // still called, so that the button updates its own state too.
    setAlpha (isEnabled() ? 1.0f : 0.4f);
    juce::Button::enablementChanged();
}

void OctaveUpButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Height of the icon area above and of the text area below the middle. At a height of 41 the
    // icon takes rows 0 to 19, row 20 stays free and the text takes rows 21 to 40. The jmax
    // matters at height 0, where the sum would give -1.
    const auto lower = juce::jmax (0, h - h / 2 - 1);
    const bool on = getToggleState();

    g.setColour (findColour (0x300001d).withMultipliedAlpha (on ? 1.0f : 0.3f));
    g.drawFittedText (getButtonText(), { 0, h / 2 + 1, w, lower }, juce::Justification::centredTop, 1);

    // Without a drawing only the text appears. The icon keeps its own size whatever the height of
    // the button.
    if (auto* drawing = on ? onDrawing.get() : offDrawing.get())
        drawing->drawWithin (g, juce::Rectangle<int> (0, 0, w, lower).toFloat(),
                             juce::RectanglePlacement::centred | juce::RectanglePlacement::yBottom | juce::RectanglePlacement::doNotResize, 1.0f);
}

//==============================================================================
MetronomeButton::MetronomeMenu::MetronomeMenu (ControllerHost& application, const MainViewConnections& connectionsToUse)
    : connections (connectionsToUse)
{
    const auto& icons = Appearance::ThemeIcons;
    auto& engineState = application.getModel().getFile().engineState;

    // The order of adding counts twice: startPositionAtLoopStartChanged addresses the first three
    // buttons by index, and the grid in resized fills its cells in this order. A new button put
    // among the first three would break both.
    auto* repeat = buttons.add (new Appearance::IconButton (makeIconOptions ("RepeatCountIn", icons.MetroLoop0, icons.MetroLoop1)));
    repeat->getToggleStateValue().referTo (juce::Value (new BoolModelPropertyValueSource (engineState.repeatPreroll, "Repeat count-in")));

    auto* oneBar = buttons.add (new Appearance::IconButton (makeIconOptions ("OneBarCountIn", icons.Count0, icons._1bCount1)));
    oneBar->getToggleStateValue().referTo (juce::Value (new CountInValueSource (engineState.numPrerollBars, 1)));

    auto* twoBars = buttons.add (new Appearance::IconButton (makeIconOptions ("TwoBarCountIn", icons._2bCount0, icons._2bCount1)));
    twoBars->getToggleStateValue().referTo (juce::Value (new CountInValueSource (engineState.numPrerollBars, 2)));

    using Type = Model::Grid::Point::Type;
    const std::pair<const char*, Type> resolutions[] = { { "1/16", Type::sixteenth }, { "1/8", Type::eighth }, { "1/4", Type::quarter } };

    // Three sources share one property, each standing for one resolution, so picking one turns the
    // previous one off.
    for (const auto& [text, type] : resolutions)
    {
        auto* button = buttons.add (new Appearance::BottomBarTextButton (text));
        button->setButtonText (text);
        button->getToggleStateValue().referTo (juce::Value (new EnumValueSource (engineState.metronomeResolution, type)));
    }

    for (auto* button : buttons)
    {
        // These buttons have no command behind them; a click flips the toggle state, and the value
        // it refers to carries that into the model.
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
    }

    if (connections.engine != nullptr)
        connections.engine->addListener (this);

    // Sets the first enablement, since the engine only reports later changes. It has to come after
    // the buttons are created because it indexes into them.
    startPositionAtLoopStartChanged();
}

MetronomeButton::MetronomeMenu::~MetronomeMenu()
{
    // The engine is not owned by the menu, and a registration left behind would let it call a menu
    // that has been deleted.
    if (connections.engine != nullptr)
        connections.engine->removeListener (this);
}

void MetronomeButton::MetronomeMenu::startPositionAtLoopStartChanged()
{
    const bool enabled = connections.callIsStartPositionAtLoopStart();

    // Only the repeat, one-bar and two-bar buttons depend on the start position; the three
    // resolutions stay usable.
    for (int i = 0; i < 3; ++i)
        buttons[i]->setEnabled (enabled);
}

void MetronomeButton::MetronomeMenu::paint (juce::Graphics& g)
{
    ButtonWithMenu::Menu::paint (g);
    g.setColour (findColour (0x3000002));
    // A 1 px line where the two button rows meet: at a height of 80 it lies at y 40.
    g.fillRect (0, getHeight() / 2, getWidth(), 1);
}

void MetronomeButton::MetronomeMenu::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    // Six equal cells, filled row by row: the count-in buttons on top, the click resolutions
    // below.
    grid.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };
    grid.templateRows = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };

    for (auto* button : buttons)
        grid.items.add (juce::GridItem (*button));

    grid.performLayout (getLocalBounds());
}

MetronomeButton::MetronomeButton (ControllerHost& applicationToUse, const MainViewConnections& connectionsToUse)
    : application (applicationToUse),
      connections (connectionsToUse),
      mainButton (makeIconOptions ("Metronome", Appearance::ThemeIcons.MetroOff, Appearance::ThemeIcons.MetroOn1))
{
    setName ("Metronome");
    bindCommand (mainButton, application, CommandId::toggleMetronome, true);
}

std::unique_ptr<ButtonWithMenu::Menu> MetronomeButton::createMenu()
{
    // Each opening gets a new menu, which reads the model's current state while it is built.
    return std::make_unique<MetronomeMenu> (application, connections);
}

bool MetronomeButton::canOpenMenu()
{
    return canOpenPlayBarMenu (application);
}

void MetronomeButton::menuShown (velmora::OverlayPlacer::HideToken tokenToKeep)
{
    // The token is the only link to the menu on screen; getOpenMenu uses it to reach the overlay.
    token = tokenToKeep;
    connections.callKeepOverlay (token);
}

MetronomeButton::MetronomeMenu* MetronomeButton::getOpenMenu() const
{
    // Asks isMenuOpen first, because nothing here resets the token when a menu closes. The cast
    // gives null if the overlay is of another type.
    return isMenuOpen() ? dynamic_cast<MetronomeMenu*> (token.getOverlay()) : nullptr;
}

//==============================================================================
PlayButton::PlayModeMenu::PlayModeMenu (ControllerHost& application)
    : loopButton (makeIconOptions ("PlayToStop", Appearance::ThemeIcons.PlayOn, Appearance::ThemeIcons.Play_to_stop_On))
{
    auto& isLooping = application.getModel().getFile().engineState.isLooping;
    loopButton.setButtonText ("Loop");
    loopButton.setClickingTogglesState (true);
    loopButton.getToggleStateValue().referTo (juce::Value (new BoolModelPropertyValueSource (isLooping, "Change play mode")));
    addAndMakeVisible (loopButton);
    // Besides the button's own value source, the menu itself listens to the property, in order to
    // close when it changes.
    listenTo (isLooping);
}

void PlayButton::PlayModeMenu::resized()
{
    loopButton.setBounds (getLocalBounds());
}

void PlayButton::PlayModeMenu::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // A click on the button writes isLooping through the value source, and that change comes back
    // here and closes the menu. A change from elsewhere closes it as well.
    hide (true);
}

PlayButton::PlayButton (ControllerHost& applicationToUse, const MainViewConnections& connectionsToUse)
    : application (applicationToUse),
      connections (connectionsToUse),
      mainButton (makeIconOptions ("Play", Appearance::ThemeIcons.PlayOff, Appearance::ThemeIcons.PlayOn))
{
    setName ("Play");
    bindCommand (mainButton, application, CommandId::playPause, true);
    listenTo (application.getModel().getFile().engineState.isLooping);
}

// Swaps the pair of icons to tell the two play modes apart: one pair while looping, the
// play-to-stop pair otherwise. The button's name and its command stay the same.
void PlayButton::updateIcons()
{
    const auto& icons = Appearance::ThemeIcons;

    if (application.getModel().getFile().engineState.isLooping.get())
        mainButton.setOptions (makeIconOptions ("Play", icons.PlayOff, icons.PlayOn));
    else
        mainButton.setOptions (makeIconOptions ("Play", icons.Play_to_stop_Off, icons.Play_to_stop_On));
}

void PlayButton::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    updateIcons();
}

std::unique_ptr<ButtonWithMenu::Menu> PlayButton::createMenu()
{
    return std::make_unique<PlayModeMenu> (application);
}

bool PlayButton::canOpenMenu()
{
    return canOpenPlayBarMenu (application);
}

void PlayButton::menuShown (velmora::OverlayPlacer::HideToken tokenToKeep)
{
    token = tokenToKeep;
    connections.callKeepOverlay (token);
}

PlayButton::PlayModeMenu* PlayButton::getOpenMenu() const
{
    return isMenuOpen() ? dynamic_cast<PlayModeMenu*> (token.getOverlay()) : nullptr;
}

//==============================================================================
class BottomBar::Impl : public velmora::ModelPropertyListener,
                        public Model::File::Listener,
                        public Model::Focus::Listener,
                        private juce::ApplicationCommandManagerListener,
                        private juce::AsyncUpdater
{
public:
    using KeyEditor = UpDownEditor<velmora::LabelAlignedToBaseline>;

    // Sets up in a fixed order: bind the commands, add the children, register as a listener, then
    // fill the labels. The listeners only report later changes, so the first state has to be read
    // here.
    Impl (BottomBar& ownerToUse, ControllerHost& applicationToUse, const MainViewConnections& connections)
        : owner (ownerToUse),
          application (applicationToUse),
          model (application.getModel()),
          metronomeButton (application, connections),
          playButton (application, connections)
    {
        keyEditor.label.setColour (juce::Label::textColourId, owner.findColour (0x300001d));
        tempoEditor.label.setColour (juce::Label::textColourId, owner.findColour (0x300001d));
        velmora::setTooltipIdAndMode (keyEditor, "tooltipKeyEditor", velmora::tooltipModeControl);
        velmora::setTooltipIdAndMode (tempoEditor, "tooltipTempoEditor", velmora::tooltipModeControl);
        velmora::setTooltipIdAndMode (tempoButtonsArea, "tooltipTempoButtons", velmora::tooltipModeControl);
        // An empty component that carries one tooltip id for the four speed buttons together. It
        // lets the mouse through, so it cannot take their clicks.
        tempoButtonsArea.setInterceptsMouseClicks (false, false);

        // The arrows and the speed buttons pass false and get no tooltip from their command; the
        // ids set above on the two editors and the speed area cover them.
        bindCommand (keyEditor.upButton, application, CommandId::transposeUp, false);
        bindCommand (keyEditor.downButton, application, CommandId::transposeDown, false);
        bindCommand (keyResetButton, application, CommandId::transposeReset, true);
        bindCommand (bookmarkButton, application, CommandId::toggleBookmark, true);
        bindCommand (focusButton, application, CommandId::toggleFocusState, true);
        bindCommand (octaveUpButton, application, CommandId::toggleOneOctaveUp, true);
        bindCommand (quarterSpeedButton, application, CommandId::setQuarterSpeed, false);
        bindCommand (halfSpeedButton, application, CommandId::setHalfSpeed, false);
        bindCommand (threeQuarterSpeedButton, application, CommandId::setThreeQuarterSpeed, false);
        bindCommand (fullSpeedButton, application, CommandId::setOriginalSpeed, false);
        bindCommand (tempoEditor.upButton, application, CommandId::increaseTempo1Bpm, false);
        bindCommand (tempoEditor.downButton, application, CommandId::decreaseTempo1Bpm, false);

        const std::pair<juce::TextButton*, const char*> speeds[] = {
            { &quarterSpeedButton, "1/4" }, { &halfSpeedButton, "1/2" }, { &threeQuarterSpeedButton, "3/4" }, { &fullSpeedButton, "1" }
        };

        for (const auto& [button, text] : speeds)
            button->setButtonText (text);

        // Later children lie in front of earlier ones, so the speed area, added first, ends up
        // behind the speed buttons.
        for (auto* child : std::initializer_list<juce::Component*> { &tempoButtonsArea, &keyEditor, &bookmarkButton, &metronomeButton, &playButton,
                                                                    &quarterSpeedButton, &halfSpeedButton, &threeQuarterSpeedButton,
                                                                    &fullSpeedButton, &tempoEditor, &focusButton, &octaveUpButton })
            owner.addAndMakeVisible (child);

        // Added without being made visible: updateKeyLabel shows it only while the song is
        // transposed.
        owner.addChildComponent (keyResetButton);

        updateFocusButton();
        // The command buttons take their enablement from the command's state; the focus button also
        // needs a ready file, so it is checked again after each command-state update.
        application.getCommandManager().addListener (this);

        auto& file = model.getFile();
        // All three properties report to modelPropertyChanged, which sorts them by name.
        listenTo (file.engineState.transpose, file.engineState.tempo, file.analysis.key);
        file.addListener (this);
        file.engineState.focus.addListener (this);

        updateKeyLabel();
        updateTempoLabel();
    }

    // Unregisters while the members still exist. An update still pending at this point is dropped
    // by the AsyncUpdater base.
    ~Impl() override
    {
        application.getCommandManager().removeListener (this);
        model.getFile().engineState.focus.removeListener (this);
        model.getFile().removeListener (this);
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        // Everything that is not the tempo is the transposition or the analysed key, and both of
        // those feed the key label.
        if (property.getName() == model.getFile().engineState.tempo.getName())
            updateTempoLabel();
        else
            updateKeyLabel();
    }

    // The key comes from the file as a whole and the focus button needs a ready file, so both are
    // read again on closing and on opening, not just on property changes.
    void fileClosing() override
    {
        updateKeyLabel();
        updateFocusButton();
    }

    void fileOpened() override
    {
        updateKeyLabel();
        updateFocusButton();
    }

    void focusPropertyChanged (velmora::ModelPropertySpec&) override { updateFocusButton(); }

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    // Buttons bound to a command listen for this notification too and set their enablement from
    // the command alone. Posting the update makes it run after all of them, so the stricter rule
    // for the focus button wins; several notifications in a row lead to one update.
    void applicationCommandListChanged() override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { updateFocusButton(); }

    void updateKeyLabel()
    {
        auto& file = model.getFile();
        // Done before the early return below, so the reset button follows the transposition even
        // when no key is known.
        keyResetButton.setVisible (file.engineState.transpose.get() != 0);
        keyEditor.label.clear();

        const auto key = file.getTransposedKey();

        // The label has been cleared already, so a file without a key shows an empty label and not
        // the previous key.
        if (key.getTonic() == MusicTheory::PitchClass::none)
            return;

        keyEditor.label.addText (key.getTonic().getName(), juce::Font (22.0f, juce::Font::plain));
        // The type follows the tonic in smaller capitals: a type named "minor" is added as "
        // MINOR" at 14 px beside the 22 px tonic.
        keyEditor.label.addText (" " + juce::String (key.getType().getName()).toUpperCase(), juce::Font (14.0f, juce::Font::plain));
    }

    void updateTempoLabel()
    {
        tempoEditor.label.clear();
        const auto bpm = model.getFile().engineState.tempo.get().getBpm();

        // Tempo 0 stands for "no tempo": the label stays empty.
        if (bpm == 0.0 || ! std::isfinite (bpm))
            return;

        // Rounds to whole beats per minute for display only: 119.6 is shown as 120. A tie goes to
        // the even number in the default rounding mode, so 120.5 also gives 120. The finite check
        // above matters because converting infinity or NaN to an integer is undefined.
        tempoEditor.label.addText (juce::String ((juce::int64) std::nearbyint (bpm)), juce::Font (22.0f, juce::Font::plain));
        tempoEditor.label.addText (" BPM", juce::Font (14.0f, juce::Font::plain));
    }

    void updateFocusButton()
    {
        auto& file = model.getFile();
        const auto& focus = file.engineState.focus;
        const auto& icons = Appearance::ThemeIcons;
        // Three looks: off, on and inverted. The inverted flag only counts while focus is enabled.
        const char* icon = ! focus.isEnabled() ? icons.Focus0 : (focus.isInverted() ? icons.Focus2 : icons.Focus1);
        focusButton.setOptions (makeIconOptions ("Focus", icon));
        // Both conditions are needed: the command may be active while the file is not ready. This
        // overrides what the button took from its command.
        focusButton.setEnabled (file.isReady() && isFocusCommandActive());
    }

    bool isFocusCommandActive()
    {
        // The id 0 is only a start value; when a target is found, the command manager fills in the
        // id and the current flags. No target means nobody can carry out the command, which counts
        // as inactive.
        juce::ApplicationCommandInfo info (0);

        if (application.getCommandManager().getTargetForCommand (CommandId::toggleFocusState, info) == nullptr)
            return false;

        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    void layout()
    {
        using juce::FlexBox;
        using juce::FlexItem;

        // Read again at every layout, and the same colour for off and on, so the background does
        // not depend on the toggle state.
        keyResetButton.setColour (juce::DrawableButton::backgroundColourId, owner.findColour (0x300003b));
        keyResetButton.setColour (juce::DrawableButton::backgroundOnColourId, owner.findColour (0x300003b));

        FlexBox keyGroup;
        keyGroup.items.add (FlexItem (keyEditor).withWidth (112.0f));
        keyGroup.items.add (FlexItem().withWidth (2.0f));
        // The reset button keeps its 28 px even while hidden, so nothing moves when it appears.
        // The flexible item after it pushes the group to the left.
        keyGroup.items.add (FlexItem (keyResetButton).withWidth (28.0f));
        keyGroup.items.add (FlexItem().withFlex (1.0f));

        FlexBox buttonGroup;
        buttonGroup.items.add (FlexItem().withFlex (1.0f));

        // Each button takes 64 px plus 16 px on either side, so the five need 480 px; the equal
        // flexible items around them keep them centred.
        for (auto* button : std::initializer_list<juce::Component*> { &bookmarkButton, &metronomeButton, &playButton, &focusButton, &octaveUpButton })
            buttonGroup.items.add (FlexItem (*button).withWidth (64.0f).withMargin ({ 0.0f, 16.0f, 0.0f, 16.0f }));

        buttonGroup.items.add (FlexItem().withFlex (1.0f));

        FlexBox tempoGroup;
        // Takes up the spare room on the left, so the speed buttons, the 14 px gap and the tempo
        // editor, 318 px together, sit at the right edge.
        tempoGroup.items.add (FlexItem().withFlex (1.0f));

        for (auto* button : std::initializer_list<juce::Component*> { &quarterSpeedButton, &halfSpeedButton, &threeQuarterSpeedButton, &fullSpeedButton })
            tempoGroup.items.add (FlexItem (*button).withWidth (48.0f));

        tempoGroup.items.add (FlexItem().withMinWidth (14.0f).withMinHeight (14.0f));
        tempoGroup.items.add (FlexItem (tempoEditor).withWidth (112.0f));

        FlexBox bar;
        // The width is shared 1 : 1.2 : 1, so a bar of 1600 px gives 500, 600 and 500. The middle
        // group gets its full 480 px from a bar width of 1280 upwards.
        bar.items.add (FlexItem (keyGroup).withFlex (1.0f));
        bar.items.add (FlexItem (buttonGroup).withFlex (1.2f));
        bar.items.add (FlexItem (tempoGroup).withFlex (1.0f));
        bar.performLayout (owner.getLocalBounds().toFloat());

        const auto first = quarterSpeedButton.getBounds();
        const auto last = fullSpeedButton.getBounds();
        // Must follow performLayout, which sets the bounds read here. The four buttons stand side
        // by side, so the union of the first and last covers them all; if the last has no area,
        // the first alone is used.
        tempoButtonsArea.setBounds (last.isEmpty() ? first : first.getUnion (last));
    }

    BottomBar& owner;
    ControllerHost& application;
    // Initialised from `application`, as are the buttons with menus further down, so `application`
    // has to stay declared before them.
    Model::Model& model;
    KeyEditor keyEditor { 0x300003b, false };
    Appearance::IconButton keyResetButton { makeIconOptions ("KeyReset", Appearance::ThemeIcons.UndoArrow1) };
    Appearance::IconButton bookmarkButton { makeIconOptions ("Bookmark", Appearance::ThemeIcons.StarOff, Appearance::ThemeIcons.StarOffCopy) };
    MetronomeButton metronomeButton;
    PlayButton playButton;
    Appearance::IconButton focusButton { makeIconOptions ("Focus", Appearance::ThemeIcons.Focus0) };
    OctaveUpButton octaveUpButton;
    Appearance::BottomBarTextButton quarterSpeedButton { "1/4" }, halfSpeedButton { "1/2" }, threeQuarterSpeedButton { "3/4" },
        fullSpeedButton { "1" };
    KeyEditor tempoEditor { 0x300003b, true };
    juce::Component tempoButtonsArea;
};

BottomBar::BottomBar (ControllerHost& application, const MainViewConnections& connections) : velmora::ColoredBox (0x3000000)
{
    setComponentID ("BottomBar");
    velmora::setTooltipIdAndMode (*this, "tooltipBottomBar", velmora::tooltipModeRegion);
    // Created in the body, once the bar itself is a complete component, because Impl adds children
    // to it and reads its colours. resized uses impl without a check, so nothing before this line
    // may change the bar's size.
    impl = std::make_unique<Impl> (*this, application, connections);
}

// Defined here because destroying Impl needs its full definition.
BottomBar::~BottomBar() = default;

// The accessors hand out references to children that Impl owns, so these are valid only as long as
// the bar exists.
juce::Component& BottomBar::getKeyEditor() noexcept { return impl->keyEditor; }
velmora::LabelAlignedToBaseline& BottomBar::getKeyLabel() noexcept { return impl->keyEditor.label; }
juce::Button& BottomBar::getKeyResetButton() noexcept { return impl->keyResetButton; }
juce::Button& BottomBar::getBookmarkButton() noexcept { return impl->bookmarkButton; }
MetronomeButton& BottomBar::getMetronomeButton() noexcept { return impl->metronomeButton; }
PlayButton& BottomBar::getPlayButton() noexcept { return impl->playButton; }
Appearance::IconButton& BottomBar::getFocusButton() noexcept { return impl->focusButton; }
OctaveUpButton& BottomBar::getOctaveUpButton() noexcept { return impl->octaveUpButton; }
juce::Component& BottomBar::getTempoEditor() noexcept { return impl->tempoEditor; }
velmora::LabelAlignedToBaseline& BottomBar::getTempoLabel() noexcept { return impl->tempoEditor.label; }
juce::Button& BottomBar::getTempoUpButton() noexcept { return impl->tempoEditor.upButton; }
juce::Button& BottomBar::getTempoDownButton() noexcept { return impl->tempoEditor.downButton; }
juce::Button& BottomBar::getKeyUpButton() noexcept { return impl->keyEditor.upButton; }
juce::Button& BottomBar::getKeyDownButton() noexcept { return impl->keyEditor.downButton; }
juce::Component& BottomBar::getTempoButtonsArea() noexcept { return impl->tempoButtonsArea; }

juce::Button& BottomBar::getSpeedButton (int index) noexcept
{
    juce::Button* buttons[] = { &impl->quarterSpeedButton, &impl->halfSpeedButton, &impl->threeQuarterSpeedButton, &impl->fullSpeedButton };
    // An index out of range is clamped: -1 gives the quarter-speed button and 7 the full-speed
    // one.
    return *buttons[juce::jlimit (0, 3, index)];
}

void BottomBar::resized()
{
    impl->layout();
}
} // namespace velmora::Lirado::Features::MainView
