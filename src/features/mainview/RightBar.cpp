/*
 * Builds a column of controls whose state lives in the model: user input writes view-state,
 * edit-state or mixer properties or fires a command, and the screen follows from property
 * notifications. The mixer menu, the step-size dial and the apply button each take the application
 * and reach its model through it. Impl owns all the controls, adds them to the bar and relays two
 * view-state properties to the edit and apply buttons. Impl must exist before the bar is laid out,
 * because resized() positions its members directly. Where a control both writes and follows a
 * property, a guard stops the echo from being written again.
 */
#include "features/mainview/RightBar.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"
#include "controllers/ViewStateController.h"
#include "features/CommandIds.h"
#include "features/mainview/MixerMenu.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
// A function rather than inline code, because the base class needs finished options in the
// constructor's initialiser list.
Appearance::IconButton::Options makeMixerToggleOptions()
{
    Appearance::IconButton::Options options;
    options.name = "MixerToggle";
    options.normalSvg = Appearance::ThemeIcons.Mixer_0;
    return options;
}

// Gives the apply button's caption. It uses the same translation keys as the dial's items, so both
// show the same word for a step size; "none" falls through to an empty string, which leaves the
// button without a caption.
juce::String getStepSizeText (Model::ViewState::ZoomStepSize size)
{
    switch (size)
    {
        case Model::ViewState::ZoomStepSize::part: return juce::translate ("labelSection");
        case Model::ViewState::ZoomStepSize::fourBar: return juce::translate ("label4Bars");
        case Model::ViewState::ZoomStepSize::bar: return juce::translate ("labelBar");
        case Model::ViewState::ZoomStepSize::beat: return juce::translate ("labelBeat");
        case Model::ViewState::ZoomStepSize::none: break;
    }

    return {};
}

// Makes a click invoke the command and lets JUCE build the tooltip from it (the last argument).
// The button's enabled state then follows the command's own. JUCE expects such a button not to
// toggle itself on a click, so the edit button, which does, is bound to a value instead.
void bindCommand (juce::Button& button, ControllerHost& application, int commandId)
{
    button.setCommandToTrigger (&application.getCommandManager(), commandId, true);
}
} // namespace

//==============================================================================
MixerToggleButton::MixerToggleButton (ControllerHost& applicationToUse, const MainViewConnections& connectionsToUse,
                                      juce::Component& rightBarToUse)
    : Appearance::IconButtonWithHoverEffect (makeMixerToggleOptions()),
      application (applicationToUse),
      connections (connectionsToUse),
      rightBar (rightBarToUse)
{
    velmora::setTooltipIdAndMode (*this, "tooltipMixerToggle", velmora::tooltipModeControl);
    listenTo (application.getModel().getFile().viewState.isMixerMenuShowing);
}

MixerToggleButton::~MixerToggleButton()
{
    // Takes a menu that is still open down together with its button.
    menuToken.hide (false, true);
}

void MixerToggleButton::clicked()
{
    application.getModel().getFile().viewState.isMixerMenuShowing = true;
}

// Acts on true only. The false written by onHidden or by showMenu() arrives here as well and ends
// without effect, so resetting the property cannot loop.
void MixerToggleButton::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    if (application.getModel().getFile().viewState.isMixerMenuShowing.get())
        showMenu();
}

// Opens the menu at most once: while the token still has an overlay, a further notification
// changes nothing. Without a window, or with a bar of empty size, it takes the property back to
// false instead.
void MixerToggleButton::showMenu()
{
    if (menuToken.getOverlay() != nullptr)
        return;

    auto* window = getTopLevelComponent();

    if (window == nullptr || rightBar.getScreenBounds().isEmpty())
    {
        // Nowhere to show it: the property must not claim an open menu.
        application.getModel().getFile().viewState.isMixerMenuShowing = false;
        return;
    }

    velmora::OverlayPlacer::Options overlayOptions;
    overlayOptions.mode = velmora::OverlayPlacer::modal;
    // The placement callback is kept by the overlay and may run later than this call, so it holds
    // a pointer that turns null if the bar is deleted, not a plain reference.
    juce::Component::SafePointer<juce::Component> bar (&rightBar);
    overlayOptions.placement = [bar] (const juce::Component&)
    {
        // Right edges are aligned by subtracting the menu's width: with a bar ending at x = 1000
        // and a menu 330 wide, the menu starts at x = 670, level with the bar's top.
        const auto barOnScreen = bar != nullptr ? bar->getScreenBounds() : juce::Rectangle<int>();
        return velmora::OverlayPlacer::Coordinates::onScreen (
            { barOnScreen.getRight() - MixerMenu::menuWidth, barOnScreen.getY(), MixerMenu::menuWidth, MixerMenu::menuHeight });
    };
    // The callback captures the model and not this button, so it needs only the model to be alive
    // when the menu hides.
    auto* model = &application.getModel();
    overlayOptions.onHidden = [model] { model->getFile().viewState.isMixerMenuShowing = false; };

    // The token is stored before it is handed on: the check at the top of this method and the
    // destructor both depend on it.
    menuToken = velmora::OverlayPlacer::show (std::make_unique<MixerMenu> (application, connections), *window, std::move (overlayOptions));
    connections.callKeepOverlay (menuToken);
}

//==============================================================================
StepSizeSpinner::StepSizeSpinner (ControllerHost& applicationToUse) : application (applicationToUse)
{
    velmora::setTooltipIdAndMode (*this, "tooltipStepSizeSpinner", velmora::tooltipModeControl);

    // The ids must equal the numeric values of ZoomStepSize, since the code casts between the two
    // in both directions. Reordering the rows is harmless, renumbering them is not.
    addItem (1, juce::translate ("labelSection"));
    addItem (2, juce::translate ("label4Bars"));
    addItem (3, juce::translate ("labelBar"));
    addItem (4, juce::translate ("labelBeat"));

    auto& stepSize = application.getModel().getFile().viewState.zoomStepSize;
    {
        // Selecting an item can call selectedIndexChanged(); the flag keeps this initial selection
        // from being written back as an undoable gesture.
        const juce::ScopedValueSetter<bool> following (isFollowingModel, true);
        setSelectedId (static_cast<int> (stepSize.get()));
    }
    listenTo (stepSize);
    Appearance::setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

StepSizeSpinner::~StepSizeSpinner() = default;

// Draws one row. Besides the real items it handles two end rows: index -1, before the first, shows
// "v", and the index equal to the item count, after the last, shows "^".
void StepSizeSpinner::drawItem (juce::Graphics& g, juce::Rectangle<int> area, int index)
{
    const bool isSelected = index == getSelectedIndex();
    juce::String text;
    float fontHeight = 16.0f;

    if (index == -1)
    {
        text = "v";
        fontHeight = 11.0f;
    }
    else if (index == getNumItems())
    {
        text = "^";
    }
    else
    {
        text = getItem (index).text;
    }

    if (isSelected)
        fontHeight = 18.0f;

    g.setColour (findColour (isSelected ? 0x3000001 : 0x3000034));
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, area, juce::Justification::centred, 1, 1.0f);

    // Lines above and below the selected item.
    if (isSelected || index == getSelectedIndex() + 1)
    {
        // Each line sits on a row's top edge, so the one below the selection is drawn by the next
        // row. With the last item (index 3) selected, the "^" row at index 4 draws it. A row 44
        // wide gets a line of 35 pixels (0.8 * 44 = 35.2, rounded).
        const auto lineWidth = juce::roundToInt (0.8f * (float) area.getWidth());
        g.setColour (findColour (0x3000035));
        g.fillRect (area.getCentreX() - lineWidth / 2, area.getY() - 1 - 1, lineWidth, 2);
    }
}

// Writes a turn of the dial to the model, unless the turn came from the model itself. Ids outside
// 1 to 4 are dropped before the cast, so only the four offered step sizes can be written from
// here.
void StepSizeSpinner::selectedIndexChanged (int newIndex)
{
    if (isFollowingModel)
        return;

    const auto id = getItem (newIndex).id;

    if (id >= 1 && id <= 4)
        application.getModel().getFile().viewState.zoomStepSize.setAsGesture (static_cast<Model::ViewState::ZoomStepSize> (id), "Change step size");
}

void StepSizeSpinner::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    const auto id = static_cast<int> (application.getModel().getFile().viewState.zoomStepSize.get());

    // After the user turns the dial, the notification of that same write comes back with the id
    // already selected and stops here.
    if (id == getSelectedItem().id)
        return;

    // The flag is restored on leaving the scope, so the next turn by the user is written again.
    const juce::ScopedValueSetter<bool> following (isFollowingModel, true);
    setSelectedId (id);
}

// Fills the background with three stacked vertical gradients that give the dial a rounded look.
// Neighbouring bands share a colour and a boundary, so no seam shows. At a height of 132 the
// boundaries lie at about 42.2 and 90.0.
void StepSizeSpinner::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool dark = application.getModel().getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark;

    const juce::Colour stops[] = {
        dark ? juce::Colour (0xff292c33).withAlpha (0.75f) : juce::Colour (0xffe1e2e6).withAlpha (0.75f),
        dark ? juce::Colour (0xff474a52) : juce::Colours::white,
        dark ? juce::Colour (0xff3d4045) : juce::Colour (0xfffcfcfd),
        dark ? juce::Colour (0xff1b1d21).withAlpha (0.75f) : juce::Colour (0xffe6e7eb).withAlpha (0.75f),
    };
    const float ys[] = { 0.0f, 0.3195f * h, 0.6816f * h, h };

    for (int i = 0; i < 3; ++i)
    {
        g.setGradientFill (juce::ColourGradient::vertical (stops[i], ys[i], stops[i + 1], ys[i + 1]));
        g.fillRect (juce::Rectangle<float> (0.0f, ys[i], w, ys[i + 1] - ys[i]));
    }
}

// Shades the edges on top of the items, so that rows moving past seem to lie inside a recess. The
// first bevel darkens the top and left; it ends 4 pixels beyond the right edge, which puts its
// right side outside the clipped area. The second darkens the bottom and right.
void StepSizeSpinner::paintOverChildren (juce::Graphics& g)
{
    juce::LookAndFeel_V2::drawBevel (g, -2, 0, getWidth() + 6, getHeight(), 4, juce::Colours::black.withAlpha (0.2f),
                                     juce::Colours::transparentBlack, true, true);
    juce::LookAndFeel_V2::drawBevel (g, 0, 1, getWidth(), getHeight(), 2, juce::Colours::transparentBlack,
                                     juce::Colours::black.withAlpha (0.1f), true, true);
}

//==============================================================================
ApplyStepSizeButton::ApplyStepSizeButton (ControllerHost& applicationToUse)
    : juce::DrawableButton ("ApplyStepSize", juce::DrawableButton::ImageFitted),
      application (applicationToUse)
{
    const auto& icons = Appearance::ThemeIcons;
    auto normal = Appearance::createDrawableFromIcon (icons.ApplyLoop0);
    auto active = Appearance::createDrawableFromIcon (icons.ApplyLoop1);
    auto disabled = Appearance::createDrawableFromIcon (icons.ApplyLoop_nA);
    // The order is normal, over, down, disabled; hovering and pressing share one image. JUCE keeps
    // its own copies, so the local drawables may go when the constructor ends.
    setImages (normal.get(), active.get(), active.get(), disabled.get());
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    Appearance::setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

void ApplyStepSizeButton::mouseEnter (const juce::MouseEvent& e)
{
    // The base class must still see the event, as it keeps the button's hover state, which selects
    // the image.
    juce::DrawableButton::mouseEnter (e);
    application.getModel().getFile().viewState.isZoomBoundsPreviewShowing = true;
}

void ApplyStepSizeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseExit (e);

    // Leaving goes through the controller if there is one; otherwise the property is cleared here,
    // so the preview does not stay on.
    if (auto* controller = application.getController<ViewStateController>())
        controller->showZoomBoundsPreview (0);
    else
        application.getModel().getFile().viewState.isZoomBoundsPreviewShowing = false;
}

// Replaces the standard button painting and draws only the caption. The icon still appears because
// JUCE shows it as a child component, painted after this text. A disabled button shows its icon
// alone.
void ApplyStepSizeButton::paint (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    g.setColour (findColour (0x3000001).withMultipliedAlpha (0.7f));
    g.setFont (juce::Font (14.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

// Returns the image's own size centred in the button, so fitting it keeps a scale of 1 instead of
// stretching the icon. An image of 20 x 10 in a 44 x 44 button lands at x = 12, y = 17. Without a
// current image the whole button area is used.
juce::Rectangle<float> ApplyStepSizeButton::getImageBounds() const
{
    const auto* image = getCurrentImage();

    if (image == nullptr)
        return getLocalBounds().toFloat();

    const auto size = image->getDrawableBounds();
    return juce::Rectangle<float> (size.getWidth(), size.getHeight()).withCentre (getLocalBounds().toFloat().getCentre());
}

//==============================================================================
class RightBar::Impl : public velmora::ModelPropertyListener
{
public:
    Impl (ControllerHost& appToUse, const MainViewConnections& connections, RightBar& ownerToUse)
        : app (appToUse),
          owner (ownerToUse),
          model (app.getModel()),
          mixerToggleButton (app, connections, owner),
          stepSizeSpinner (app),
          applyStepSizeButton (app)
    {
        auto& undo = app.getUndoManager();
        auto& balance = model.getMixer().balance;
        // An interval of 0 makes the fader continuous between 0 and 1.
        balanceFader.setRange (0.0, 1.0, 0.0);
        // Binds both ways: moving the fader writes the property through the undo manager, and a
        // change to the property moves the fader.
        balanceFader.getValueObject().referTo (balance.getPropertyAsValue (&undo));
        // In JUCE the modifier adds a second way to reset: a single click with Alt held, besides
        // the double click.
        balanceFader.setDoubleClickReturnValue (true, balance.getDefaultValue(), juce::ModifierKeys::altModifier);
        // A drag, a wheel turn or a double click is one gesture (the slider brackets each with a drag
        // start): its writes are one step of their own.
        balanceFader.onDragStart = [&undo] { undo.beginNewTransaction ("Change balance"); };

        // This area only carries the help text. It lies in front of the fader, so it must let the
        // mouse through or the fader could not be dragged.
        balanceArea.setInterceptsMouseClicks (false, false);
        velmora::setTooltipIdAndMode (balanceArea, "tooltipMixerBalanceFader", velmora::tooltipModeControl);

        bindCommand (waveButton, app, CommandUtils::showWaveformInLoopView);
        bindCommand (pianoButton, app, CommandUtils::showPianoRollInLoopView);
        bindCommand (applyStepSizeButton, app, CommandUtils::applyStepSizeToLoopLength);
        bindCommand (pluginWindowButton, app, CommandUtils::toggleShowHidePluginWindow);

        editButton.setClickingTogglesState (true);
        // The button's toggle state becomes the model property itself, so no click handler is
        // needed. The Value takes shared ownership of the new source.
        editButton.getToggleStateValue().referTo (
            juce::Value (new BoolModelPropertyValueSource (model.getFile().editState.isInNoteEditMode, "Edit notes")));
        velmora::setTooltipIdAndMode (editButton, "tooltipPianoRollEditButton", velmora::tooltipModeControl);

        // Later children lie in front. The wave and piano buttons start 4 pixels from the left and
        // so overlap the 7-pixel shadow; added after it, they stay on top.
        for (auto* child : std::initializer_list<juce::Component*> { &balanceFader, &balanceArea, &mixerToggleButton, &pluginWindowButton,
                                                                    &stepSizeSpinner, &applyStepSizeButton, &shadowBox, &waveButton,
                                                                    &pianoButton })
            owner.addAndMakeVisible (child);

        // Added hidden: its visibility depends on the loop view's content.
        owner.addChildComponent (editButton);

        // The first notifications give the apply button its text and the edit button its visibility at once.
        listenTo (juce::sendNotificationSync, model.getFile().viewState.loopViewContent);
        listenTo (juce::sendNotificationSync, model.getFile().viewState.zoomStepSize);
    }

    // Serves both properties registered in the constructor and tells them apart by name. It uses
    // the edit and apply buttons, so registration with immediate notification has to wait until
    // they are constructed.
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& viewState = model.getFile().viewState;

        if (property.getName() == viewState.loopViewContent.getName())
            editButton.setVisible (viewState.loopViewContent.get() == Model::ViewState::LoopViewContent::pianoRoll);
        else if (property.getName() == viewState.zoomStepSize.getName())
            applyStepSizeButton.setButtonText (getStepSizeText (viewState.zoomStepSize.get()));
    }

    ControllerHost& app;
    RightBar& owner;
    // Initialised from app, and the controls below take app and owner, so these three must stay
    // declared first: members are constructed in declaration order.
    Model::Model& model;
    Fader balanceFader { 0x300002f, 0x300000d, Fader::vertical, true };
    juce::Component balanceArea;
    MixerToggleButton mixerToggleButton;
    PluginWindowButton pluginWindowButton { "PluginEditor", Appearance::ThemeIcons.openFX_0, Appearance::ThemeIcons.openFx_1, false };
    Appearance::RightBarIconButton waveButton { "Wave", Appearance::ThemeIcons.Wave_0, Appearance::ThemeIcons.Wave_1, true };
    Appearance::RightBarIconButton pianoButton { "Piano", Appearance::ThemeIcons.Keys_0, Appearance::ThemeIcons.Keys_1, true };
    EditButton editButton { "Edit", Appearance::ThemeIcons.EditOff, Appearance::ThemeIcons.EditON, false };
    StepSizeSpinner stepSizeSpinner;
    ApplyStepSizeButton applyStepSizeButton;
    // The hex colours have no alpha byte and would be fully transparent on their own; withAlpha
    // sets the fade from 0 to 0.14.
    velmora::ColourGradientBox shadowBox { juce::Colour (0x002f84).withAlpha (0.0f), juce::Colour (0x001740).withAlpha (0.14f), 0, 1 };
};

RightBar::RightBar (ControllerHost& application, const MainViewConnections& connections)
{
    setComponentID ("RightBar");
    // Impl adds its controls to the bar passed here and gets its first notifications while being
    // constructed.
    impl = std::make_unique<Impl> (application, connections, *this);
    velmora::setTooltipIdAndMode (*this, "tooltipRightBar", velmora::tooltipModeRegion);
}

RightBar::~RightBar() = default;

// These accessors return references to members of Impl, valid only as long as the bar exists.
Fader& RightBar::getBalanceFader() noexcept { return impl->balanceFader; }
juce::Component& RightBar::getBalanceArea() noexcept { return impl->balanceArea; }
MixerToggleButton& RightBar::getMixerToggleButton() noexcept { return impl->mixerToggleButton; }
juce::Button& RightBar::getPluginWindowButton() noexcept { return impl->pluginWindowButton; }
juce::Button& RightBar::getWaveButton() noexcept { return impl->waveButton; }
juce::Button& RightBar::getPianoButton() noexcept { return impl->pianoButton; }
juce::Button& RightBar::getEditButton() noexcept { return impl->editButton; }
StepSizeSpinner& RightBar::getStepSizeSpinner() noexcept { return impl->stepSizeSpinner; }
ApplyStepSizeButton& RightBar::getApplyStepSizeButton() noexcept { return impl->applyStepSizeButton; }
juce::Component& RightBar::getShadowBox() noexcept { return impl->shadowBox; }

// Leaves the leftmost 7 pixels unfilled for the shadow strip: a bar 51 wide is filled from x = 7
// over 44 pixels. The lower limit of 0 avoids a negative width when the bar is narrower than the
// strip.
void RightBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    g.setColour (findColour (0x3000030));
    g.fillRect (b.getX() + 7, b.getY(), juce::jmax (0, b.getWidth() - 7), b.getHeight());
}

// Stacks the controls in a column of fixed heights and shares the spare height among four spacers.
// The fixed part is 519 pixels including margins, so at a height of 869 the remaining 350 split by
// 0.25 : 1 : 0.25 : 2 into 25, 100, 25 and 200.
void RightBar::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;
    auto& d = *impl;

    // Margins are given as top, right, bottom, left.
    auto left = [] (float margin) { return FlexItem::Margin { 0.0f, 0.0f, 0.0f, margin }; };

    FlexBox box;
    box.flexDirection = FlexBox::Direction::column;
    // The minimum sizes equal the preferred ones, so the fader keeps its 31 x 125 when the bar is
    // too short and other items shrink.
    box.items.add (FlexItem (d.balanceFader)
                       .withWidth (31.0f)
                       .withHeight (125.0f)
                       .withMinWidth (31.0f)
                       .withMinHeight (125.0f)
                       .withAlignSelf (FlexItem::AlignSelf::center)
                       .withMargin (left (7.0f)));
    box.items.add (FlexItem (d.mixerToggleButton).withHeight (34.0f).withMargin ({ 7.0f, 0.0f, 5.0f, 6.0f }));
    box.items.add (FlexItem (d.pluginWindowButton).withHeight (44.0f).withMargin (left (7.0f)));
    box.items.add (FlexItem().withFlex (0.25f));
    box.items.add (FlexItem (d.waveButton).withHeight (44.0f).withMargin (left (4.0f)));
    box.items.add (FlexItem (d.pianoButton).withHeight (44.0f).withMargin (left (4.0f)));
    // The edit button keeps its place in the column even while hidden, so the others do not jump
    // when it appears.
    box.items.add (FlexItem (d.editButton).withHeight (40.0f).withMargin (left (7.0f)));
    box.items.add (FlexItem().withFlex (1.0f));
    box.items.add (FlexItem (d.stepSizeSpinner).withHeight (132.0f).withMargin (left (7.0f)));
    box.items.add (FlexItem().withFlex (0.25f));
    box.items.add (FlexItem (d.applyStepSizeButton).withHeight (44.0f).withMargin (left (7.0f)));
    box.items.add (FlexItem().withFlex (2.0f));
    box.performLayout (getLocalBounds().toFloat());

    // Must follow performLayout(), as it reads the new bounds. The help area takes the fader's
    // vertical extent but the mixer button's wider horizontal one.
    d.balanceArea.setBounds (d.mixerToggleButton.getX(), d.balanceFader.getY(), d.mixerToggleButton.getWidth(), d.balanceFader.getHeight());
    d.shadowBox.setBounds (0, 0, juce::jmin (7, getWidth()), getHeight());
}
} // namespace velmora::Lirado::Features::MainView
