/*
 * Runs the floating plug-in window: a header for moving, pinning and closing it, a toolbar for
 * presets and live input, and below them a view that the window does not own. Switches and the
 * fader are bound to model properties, so a click writes the model and a change in the model moves
 * the control. Preset actions go to the plug-in controller, whose callbacks rebuild the toolbar's
 * list. Size flows from the inside out: the view sets the size of WindowContent, and the window
 * takes over that size. The pin setting is polled by a timer that restacks the window against the
 * main window.
 */
#include "app/Views/PluginWindow.h"

#include "appearance/ColourScheme.h"
#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"
#include "app/Application.h"
#include "app/Views/IconOptions.h"
#include "app/Views/KeyCommandGate.h"
#include "app/Views/MainWindow.h"
#include "features/CommandUtils.h"
#include "model/Model.h"

namespace velmora::Lirado::Views
{
namespace
{
// The flag makes the second picture the hover image. Buttons built directly with
// makeIconButtonOptions, such as the collapse and pin switches, do not set it.
Appearance::IconButton::Options hoverIconOptions (const juce::String& name, const char* normalSvg, const char* hoverSvg)
{
    auto options = makeIconButtonOptions (name, normalSvg, hoverSvg);
    options.secondIsHoverImage = true;
    return options;
}

/** A property's value that starts a new undo step before each write that changes it, so that every
    click of a switch can be undone on its own. */
class UndoStepValueSource : public juce::Value::ValueSource,
                            private juce::Value::Listener
{
public:
    UndoStepValueSource (juce::Value propertyValue, juce::UndoManager& undoManagerToUse)
        : value (std::move (propertyValue)),
          undoManager (undoManagerToUse)
    {
        // Changes made elsewhere, an undo for instance, arrive through this listener and are
        // passed on to the button by valueChanged().
        value.addListener (this);
    }

    ~UndoStepValueSource() override { value.removeListener (this); }

    juce::var getValue() const override { return value.getValue(); }

    void setValue (const juce::var& newValue) override
    {
        // A write of the value already held must stop here. Otherwise beginNewTransaction() would
        // cut an undo step in two although nothing changed.
        if (newValue == value.getValue())
            return;

        // The new step has to begin before the write; after it, the change would still belong to
        // the previous step and be undone together with it.
        undoManager.beginNewTransaction();
        value.setValue (newValue);
    }

private:
    // Dispatched synchronously, so the button follows within the wrapped value's own notification
    // instead of waiting for one more message.
    void valueChanged (juce::Value&) override { sendChangeMessage (true); }

    juce::Value value;
    juce::UndoManager& undoManager;
};

/** The button toggles on click, and its state is the property's value (written as one undo step when
    `undo` is given, outside any history otherwise). */
void bindToggle (juce::Button& button, velmora::ModelPropertySpec& property, juce::UndoManager* undo)
{
    // A click then flips the toggle state by itself, and since that state refers to the property's
    // value, the flip is also the write to the model. No onClick handler is needed.
    button.setClickingTogglesState (true);

    // juce::Value holds its source by reference count, so the new source lives as long as the
    // button's state refers to it and needs no delete.
    if (undo != nullptr)
        button.getToggleStateValue().referTo (juce::Value (new UndoStepValueSource (property.getPropertyAsValue (undo), *undo)));
    else
        button.getToggleStateValue().referTo (property.getPropertyAsValue (nullptr));
}

bool isDarkTheme (Application& application)
{
    return application.getModel().getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark;
}
} // namespace

//==============================================================================
juce::PopupMenu::Options Toolbar::AppearOnDesktopLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework's own options: no parent component, so the menu is a desktop window of its own.
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
}

// Builds and binds the controls first and registers as a listener near the end, so that a callback
// finds the controls and the list's look and feel in place.
Toolbar::Toolbar (Application& applicationToUse)
    : velmora::ColoredBox (0x3000030),
      application (applicationToUse),
      previousButton (hoverIconOptions ("Prev", Appearance::ThemeIcons.Left, Appearance::ThemeIcons.Left_hov)),
      nextButton (hoverIconOptions ("Next", Appearance::ThemeIcons.Right, Appearance::ThemeIcons.Right_hov)),
      collapseButton (makeIconButtonOptions ("HideShow", Appearance::ThemeIcons.MinMax0, Appearance::ThemeIcons.MinMax1)),
      setupButton (makeIconButtonOptions ("Settings", Appearance::ThemeIcons.Settings0, Appearance::ThemeIcons.Settings1)),
      fader (0x300002f, 0x3000002, Features::MainView::Fader::horizontal, false)
{
    auto& model = application.getModel();
    auto& mixer = model.getMixer();
    auto& undo = application.getUndoManager();

    inputButton.setName ("labelInputLevel");
    inputButton.setButtonText (juce::translate ("labelInputLevel").toUpperCase());
    fxButton.setName ("labelPluginEnable");
    fxButton.setButtonText (juce::translate ("labelPluginEnable"));

    for (auto* button : { &inputButton, &fxButton })
    {
        button->setColour (juce::TextButton::buttonOnColourId, findColour (0x300002e));
        button->setColour (juce::TextButton::textColourOffId, findColour (0x3000003));
        button->setColour (juce::TextButton::textColourOnId, findColour (0x3000030));
        button->setFont (juce::Font (14.0f));
    }

    bindToggle (inputButton, mixer.liveInputEnable, &undo);
    bindToggle (fxButton, mixer.pluginEnable, &undo);

    Appearance::setHoverAndDisableStateEffect (fader, true, true, 0.7f);
    // An interval of 0 leaves the gain continuous between 0 and 1.
    fader.setRange (0.0, 1.0, 0.0);
    fader.getValueObject().referTo (mixer.liveInputGain.getPropertyAsValue (&undo));
    // A double click, or a single click with Alt held, puts the gain back to the property's
    // default.
    fader.setDoubleClickReturnValue (true, mixer.liveInputGain.getDefaultValue(), juce::ModifierKeys::altModifier);
    // A drag writes the gain many times. Opening a step once at its start gathers these writes, so
    // a drag from 0.2 through 0.5 to 0.8 is undone straight back to 0.2.
    fader.onDragStart = [&undo] { undo.beginNewTransaction(); };

    presetLabel.setColour (juce::Label::textColourId, findColour (0x3000002));
    presetLabel.setEditable (false);
    presetLabel.setBorderSize ({});
    presetLabel.setJustificationType (juce::Justification::centredLeft);

    const auto dark = isDarkTheme (application);
    // The list gets a look and feel of its own so that its menu opens as a separate desktop
    // window, not bound by the small plug-in window's edges.
    presetListLookAndFeel = std::make_unique<AppearOnDesktopLookAndFeel> (&presetList, dark, false);
    // A separate look and feel instance does not take over the application's colours, so the
    // scheme is applied to it here.
    Appearance::applyColourScheme (dark ? Appearance::darkTheme : Appearance::lightTheme, *presetListLookAndFeel);
    // Must be set before setLookAndFeel(): that call makes the box create a new text label, and
    // the hook is what styles the label and starts listening to it.
    presetListLookAndFeel->onTextBoxCreated = [this] (juce::Label* label) { styleTextBox (label); };
    presetList.setLookAndFeel (presetListLookAndFeel.get());
    Appearance::setHoverAndDisableStateEffect (presetList, true, true, 0.7f);
    presetList.setColour (juce::ComboBox::backgroundColourId, findColour (0x3000001));
    presetList.setEditableText (true);
    presetList.setTextWhenNothingSelected ("~");

    previousButton.setButtonText (juce::translate ("prevPresetButton"));
    nextButton.setButtonText (juce::translate ("nextPresetButton"));
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };

    saveButton.setName ("labelSaveButton");
    saveButton.setButtonText (juce::translate ("labelSaveButton"));
    deleteButton.setName ("labelDeleteButton");
    deleteButton.setButtonText (juce::translate ("labelDeleteButton"));

    for (auto* button : { &saveButton, &deleteButton })
        button->setFont (juce::Font (14.0f));

    // Saves under a fixed name and then selects the result. A failed save gives no valid id, and
    // the selection stays as it was.
    saveButton.onClick = [this]
    {
        if (auto* controller = getPluginController())
            if (const auto id = controller->savePreset ("New Preset"); id.hasValue() && id.getValue().isValid())
                controller->selectPreset (id.getValue());
    };
    // Acts on the controller's current preset, not on the text in the box, which may be in the
    // middle of an edit. Without a valid current id nothing happens.
    deleteButton.onClick = [this]
    {
        if (auto* controller = getPluginController())
            if (const auto id = controller->getCurrentPresetId(); id.hasValue() && id.getValue().isValid())
                controller->deletePreset (id.getValue());
    };

    // Collapsing goes into the undo history, unlike the settings switch, which WindowContent binds
    // without an undo manager.
    bindToggle (collapseButton, model.getSettings().isPluginWindowCollapsed, &undo);

    for (auto* child : std::initializer_list<juce::Component*> { &separators[0], &separators[1], &separators[2], &inputButton, &fxButton,
                                                                &fader, &presetLabel, &previousButton, &presetList, &nextButton,
                                                                &saveButton, &deleteButton, &setupButton, &collapseButton })
        addAndMakeVisible (child);

    if (auto* controller = getPluginController())
        controller->addListener (this);

    application.getEngine().addListener (this);
    rebuildPresetList();
    // Runs after the list is filled because rebuildPresetList() returns early without a plug-in
    // and then leaves the buttons untouched. This call gives them their first state in either
    // case.
    setPluginControlsEnabled (application.getEngine().getPluginDescription().has_value());
}

// Listeners go first, so no callback can reach a toolbar that is half destroyed. The controller is
// looked up again and may be null by now.
Toolbar::~Toolbar()
{
    application.getEngine().removeListener (this);

    if (auto* controller = getPluginController())
        controller->removeListener (this);

    // A component must not keep a look and feel that is being deleted. Detaching it here makes the
    // order in which the members are destroyed irrelevant.
    presetList.setLookAndFeel (nullptr);
}

PluginController* Toolbar::getPluginController()
{
    return application.getController<PluginController>();
}

void Toolbar::currentPresetChanged() { rebuildPresetList(); }
void Toolbar::presetsChanged() { rebuildPresetList(); }
void Toolbar::pluginLoaded() { setPluginControlsEnabled (true); }
void Toolbar::pluginUnloaded() { setPluginControlsEnabled (false); }

// The live input switch and the fader are left out, so they stay usable with no plug-in loaded.
// Delete needs a user preset as well: with a plug-in loaded and a factory preset selected, it
// remains disabled.
void Toolbar::setPluginControlsEnabled (bool enabled)
{
    for (auto* control : std::initializer_list<juce::Component*> { &fxButton, &previousButton, &presetList, &nextButton, &saveButton,
                                                                  &setupButton, &collapseButton })
        control->setEnabled (enabled);

    deleteButton.setEnabled (enabled && isUserPresetSelected());
}

bool Toolbar::isUserPresetSelected()
{
    auto* controller = getPluginController();

    if (controller == nullptr)
        return false;

    const auto current = controller->getCurrentPresetId();
    // With no current preset a default entry stands in, so the id test below decides both cases
    // without a separate branch.
    const auto entry = current.hasValue() ? controller->getPresetEntry (current.getValue()) : PresetMenuEntry();
    return entry.id.isValid() && ! entry.isFactoryPreset;
}

void Toolbar::rebuildPresetList()
{
    // An editable box keeps its text through clear(): without a selection it must show "~" again,
    // not the name of a preset that is gone.
    presetList.clear (juce::dontSendNotification);
    // Id 0 is the box's "nothing selected". The changes in this method send no notification
    // because they mirror the controller's state and are not a choice by the user.
    presetList.setSelectedId (0, juce::dontSendNotification);
    auto* controller = getPluginController();

    if (controller == nullptr || ! application.getEngine().getPluginDescription().has_value())
        return;

    auto& menu = *presetList.getRootMenu();
    controller->buildPresetMenu (menu);

    // The second argument makes the iterator descend into submenus, so a ticked preset is found at
    // any depth.
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        const auto& item = items.getItem();

        // Id 0 is skipped because the box would read it as "nothing selected".
        if (item.isTicked && item.itemID != 0)
        {
            presetList.setSelectedId (item.itemID, juce::dontSendNotification);
            break;
        }
    }

    // Editing the text means renaming the current preset, so without a selection the text cannot
    // be edited.
    presetList.setEditableText (presetList.getSelectedId() != 0);

    deleteButton.setEnabled (isUserPresetSelected());
}

// Steps through the factory presets followed by the user presets as one ring. If no entry is
// ticked, either direction selects the first one.
void Toolbar::stepPreset (int delta)
{
    auto* controller = getPluginController();

    if (controller == nullptr)
        return;

    auto entries = controller->getFactoryPresetEntries();
    const auto user = controller->getUserPresetEntries();
    entries.insert (entries.end(), user.begin(), user.end());

    if (entries.empty())
        return;

    const auto count = (int) entries.size();
    int next = 0;

    for (int i = 0; i < count; ++i)
    {
        if (entries[(size_t) i].isTicked)
        {
            // Adding count keeps the left side of % from going negative. With 5 presets, stepping
            // back from index 0 gives (0 + 5 - 1) % 5 = 4, and stepping forward from 4 gives (4 +
            // 5 + 1) % 5 = 0. Without it, -1 % 5 would be -1 and index outside the vector.
            next = (i + count + delta) % count;
            break;
        }
    }

    controller->selectPreset (entries[(size_t) next].id);
}

void Toolbar::styleTextBox (juce::Label* label)
{
    if (label == nullptr)
        return;

    label->setColour (juce::Label::textColourId, findColour (0x3000002));
    label->setColour (juce::Label::textWhenEditingColourId, findColour (0x3000002));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::highlightedTextColourId, findColour (0x3000002));
    label->setColour (juce::TextEditor::highlightColourId, findColour (0x300001a));
    label->setColour (juce::CaretComponent::caretColourId, findColour (0x300000d));
    // This is how editorShown() and editorHidden() get called. A label that the box creates later
    // passes through here too and is listened to in turn.
    label->addListener (this);
}

void Toolbar::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // The editor starts from the preset's stored name, whatever the box displays. The false
    // argument keeps this from counting as an edit.
    if (auto* controller = getPluginController())
        if (const auto current = controller->getCurrentPresetId(); current.hasValue() && current.getValue().isValid())
            editor.setText (controller->getPresetEntry (current.getValue()).name, false);

    editor.selectAll();
    // Recorded after the name is put in, so the comparison in editorHidden() sees only what the
    // user typed.
    textWhenEditorShown = editor.getText();
}

void Toolbar::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // The label takes the edited text only after this call: the decision, and a rebuild that shows the
    // preset's real name again, come after that.
    juce::MessageManager::callAsync ([toolbar = juce::Component::SafePointer<Toolbar> (this), edited = editor.getText(), shown = textWhenEditorShown]
                                     {
                                         // The toolbar may be deleted between posting this message
                                         // and running it; the SafePointer is null then.
                                         if (toolbar == nullptr)
                                             return;

                                         auto* controller = toolbar->getPluginController();
                                         const auto current = controller != nullptr ? controller->getCurrentPresetId()
                                                                                    : velmora::Optional<juce::Identifier>();
                                         // This can be true only when there is a controller, which
                                         // is why the condition below may dereference it once
                                         // hasCurrent has passed.
                                         const bool hasCurrent = current.hasValue() && current.getValue().isValid();

                                         // A refused rename (a factory preset, say) must not leave the edited
                                         // text showing as if it were the preset's name.
                                         if (! hasCurrent || edited == shown || ! controller->renamePreset (current.getValue(), edited))
                                             toolbar->rebuildPresetList();
                                     });
}

// Everything has a fixed width except the fader and the preset list, which share what is left
// equally. At a height of 40 the fixed widths and the margins take 560 pixels, so a toolbar 800
// wide gives each of the two (800 - 560) / 2 = 120.
void Toolbar::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;

    const auto h = (float) getHeight();
    const FlexItem::Margin margin { 0.0f, 2.5f, 0.0f, 2.5f };
    const FlexItem::Margin separatorMargin { 0.0f, 10.0f, 0.0f, 10.0f };

    const auto item = [&] (juce::Component& component, float width, float height)
    { return FlexItem (component).withWidth (width).withHeight (height).withMargin (margin).withAlignSelf (FlexItem::AlignSelf::center); };
    const auto flexible = [&] (juce::Component& component, float height)
    { return FlexItem (component).withFlex (1.0f).withHeight (height).withMargin (margin).withAlignSelf (FlexItem::AlignSelf::center); };
    const auto separator = [&] (juce::Component& component)
    { return FlexItem (component).withWidth (3.0f).withHeight (0.8f * h).withMargin (separatorMargin).withAlignSelf (FlexItem::AlignSelf::center); };

    FlexBox row;
    row.flexDirection = FlexBox::Direction::row;
    row.items = { FlexItem().withWidth (8.0f),
                  item (inputButton, 48.0f, 0.45f * h),
                  item (fxButton, 48.0f, 0.45f * h),
                  flexible (fader, h),
                  separator (separators[0]),
                  item (presetLabel, 40.0f, 0.8f * h),
                  item (previousButton, 0.8f * h, 0.8f * h),
                  flexible (presetList, 0.8f * h),
                  item (nextButton, 0.8f * h, 0.8f * h),
                  separator (separators[1]),
                  item (saveButton, 60.0f, 0.7f * h),
                  item (deleteButton, 60.0f, 0.7f * h),
                  separator (separators[2]),
                  item (setupButton, 50.0f, 0.7f * h),
                  item (collapseButton, 50.0f, 0.7f * h),
                  FlexItem().withWidth (8.0f) };
    row.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
WindowContent::WindowContent (Application& application)
    : velmora::ColoredBox (0x3000000),
      pinButton (makeIconButtonOptions ("labelPluginWindowAlwaysOnTopToggle", Appearance::ThemeIcons.onTop_0, Appearance::ThemeIcons.onTop_1)),
      closeButton (makeIconButtonOptions ("close", Appearance::ThemeIcons.xIcon))
{
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centred);
    // Presses on the title fall through to WindowContent, whose mouseDown() and mouseDrag() move
    // the window. A label that caught them would leave most of the header dead for dragging.
    titleLabel.setInterceptsMouseClicks (false, false);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &pinButton, &closeButton })
        addAndMakeVisible (child);

    toolbar = std::make_unique<Toolbar> (application);
    // No undo manager is passed: showing the settings is a matter of view state, and undo should
    // not step through it.
    bindToggle (toolbar->getSetupButton(), application.getModel().getFile().viewState.pluginWindowShowsSettings, nullptr);
    // Keeps the toolbar above the plug-in's view, which is added later as a sibling and would
    // otherwise lie in front where they overlap.
    toolbar->setAlwaysOnTop (true);
    addAndMakeVisible (*toolbar);
    resized();

    bindToggle (pinButton, application.getModel().getSettings().pluginWindowIsAlwaysOnTop, &application.getUndoManager());
    auto& viewState = application.getModel().getFile().viewState;
    // Only the model's flag is cleared. The button neither hides nor deletes the window itself.
    closeButton.onClick = [&viewState] { viewState.isPluginWindowShown = false; };
}

// The view is not owned and may be gone already, in which case the weak pointer is null. One that
// still exists is detached, not deleted.
WindowContent::~WindowContent()
{
    if (auto* component = content.getComponent())
        removeChildComponent (component);
}

void WindowContent::setContent (juce::Component* component)
{
    // Passing the current view again skips the removal, so it is not hidden and taken out for
    // nothing. A replaced view is left to its owner.
    if (auto* previous = content.getComponent(); previous != nullptr && previous != component)
    {
        previous->setVisible (false);
        removeChildComponent (previous);
    }

    content = component;

    if (component != nullptr)
    {
        // updateSize() derives the window's size from the view, so a view that has no size yet
        // gets a starting one.
        if (component->getBounds().isEmpty())
            component->setBounds (0, 0, minimumWidth, 400);

        // Added without being shown: updateSize() sets the visibility, and a view set while the
        // window is collapsed must stay hidden.
        addChildComponent (component);
    }

    updateSize();
}

void WindowContent::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    updateSize();
}

void WindowContent::updateSize()
{
    // setSize() and resized() move the view, which calls childBoundsChanged() and leads back here.
    // The flag ends that loop.
    if (updatingSize)
        return;

    const juce::ScopedValueSetter<bool> updating (updatingSize, true);
    auto* component = content.getComponent();

    if (component != nullptr)
        component->setVisible (! collapsed);

    // A collapsed view counts for no height but still for its width. A view of 900 x 500 adds 500
    // below the toolbar when open and 0 when collapsed, and the window does not jump sideways.
    const auto contentHeight = component != nullptr && ! collapsed ? component->getHeight() : 0;
    const auto width = juce::jmax (minimumWidth, component != nullptr ? component->getWidth() : 0);
    setSize (width, headerHeight + toolbarHeight + contentHeight);
    // setSize() skips resized() when the size is unchanged, yet the view or its visibility may
    // have changed, so the layout is run explicitly.
    resized();
}

void WindowContent::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (headerHeight);
    pinButton.setBounds (header.removeFromLeft (32));
    closeButton.setBounds (header.removeFromRight (32));
    titleLabel.setBounds (header);

    // The toolbar is null until the constructor has created it.
    if (toolbar != nullptr)
        toolbar->setBounds (area.removeFromTop (toolbarHeight));

    // The view is centred and never resized, because its size is what the window follows. In a
    // window 100 pixels wider than the view, 50 remain on each side.
    if (auto* component = content.getComponent(); component != nullptr && component->isVisible())
        component->setCentrePosition (area.getCentre());
}

// A plug-in view that changes its own size makes the window follow. Bounds changes of the other
// children come from resized() and are ignored.
void WindowContent::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr && child == content.getComponent())
        updateSize();
}

void WindowContent::mouseDown (const juce::MouseEvent&)
{
    if (auto* window = getTopLevelComponent())
        windowPositionAtDragStart = window->getPosition();
}

void WindowContent::mouseDrag (const juce::MouseEvent& event)
{
    // The offset counts from the press, so it is added to the position stored then. From x = 100,
    // offsets of 10 and then 20 give 110 and 120; added to the current position they would give
    // 110 and 130.
    if (auto* window = getTopLevelComponent())
        window->setTopLeftPosition (windowPositionAtDragStart + event.getOffsetFromDragStart());
}

//==============================================================================
ZOrderMaintainer::ZOrderMaintainer (Application& applicationToUse, juce::Component& pluginWindow)
    : application (applicationToUse),
      window (&pluginWindow)
{
    // The stacking is polled every 50 ms, since a change in the order of desktop windows does not
    // have to come with a focus change.
    startTimer (50);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ZOrderMaintainer::~ZOrderMaintainer()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
}

void ZOrderMaintainer::timerCallback()
{
    auto* pluginWindow = window.getComponent();

    if (pluginWindow == nullptr || ! application.getModel().getSettings().pluginWindowIsAlwaysOnTop.get())
        return;

    auto& mainWindow = application.getMainWindow();

    // Windows that do not overlap need no order, so the stacking call is skipped for them. The
    // counter rises only when keepBehind() returns true.
    if (pluginWindow->getScreenBounds().intersects (mainWindow.getScreenBounds()) && stacking.keepBehind (mainWindow, *pluginWindow))
        ++reorders;
}

void ZOrderMaintainer::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* pluginWindow = window.getComponent();

    // A null component means that nothing in the application has the focus, so the main window was
    // not clicked.
    if (pluginWindow == nullptr || focusedComponent == nullptr || ! application.getModel().getSettings().pluginWindowIsAlwaysOnTop.get())
        return;

    // Restacked only: bringing the plug-in window to the front through the window manager would make
    // it the active window, and the keyboard would leave the main window the user just clicked.
    if (focusedComponent->getTopLevelComponent() == &application.getMainWindow())
        timerCallback();
}

//==============================================================================
namespace
{
/** Keeps a clicked button of the plug-in window from holding the keyboard: Return, which no table
    lists for the window, would click it again (another preset saved, the pin toggled), and would not
    reach a question that waits in the main window. The focus goes to the window itself, whose keys
    pass the gate. Only while the window holds the keyboard: taking the focus would take the window
    system's too. [message thread] */
class ButtonFocusKeeper : private juce::FocusChangeListener
{
public:
    explicit ButtonFocusKeeper (juce::Component& windowToWatch) : window (windowToWatch)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~ButtonFocusKeeper() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        auto* peer = window.getPeer();

        // The cast also rejects a null focus. Grabbing the focus calls this method again with the
        // window itself, which is not a button, so it ends after one round.
        if (dynamic_cast<juce::Button*> (focused) != nullptr && window.isParentOf (focused) && peer != nullptr && peer->isFocused())
            window.grabKeyboardFocus();
    }

    juce::Component& window;
};
} // namespace

// Holds the parts whose lifetime the window controls explicitly. They refer to the window or to
// each other, so they must be gone before the window is.
struct PluginWindow::Impl
{
    Impl (Application& applicationToUse, PluginWindow& owner)
        : application (applicationToUse),
          zOrder (applicationToUse, owner),
          content (applicationToUse),
          focusKeeper (owner)
    {
    }

    Application& application;
    ZOrderMaintainer zOrder;
    WindowContent content;
    ButtonFocusKeeper focusKeeper;
    std::unique_ptr<CommandUtils::CommandKeyListener> keys;
    // Declared after the listener it refers to, so it is destroyed before it.
    std::unique_ptr<KeyCommandGate> gate;
};

PluginWindow::PluginWindow (Application& application)
    : juce::ResizableWindow ({}, true)
{
    impl = std::make_unique<Impl> (application, *this);
    // A provisional size, so that the window does not start out empty. The first setContent() or
    // setCollapsed() replaces it through updateSize().
    impl->content.setSize (100, 100);
    // The true argument ties the window's size to the content's, now and at each later change,
    // which is how updateSize() resizes the window.
    setContentNonOwned (&impl->content, true);

    if (auto* mappings = application.getCommandManager().getKeyMappings())
    {
        // The keys pass the main window's gate: the song is behind whatever covers it there.
        impl->keys = std::make_unique<CommandUtils::CommandKeyListener> (*mappings);
        impl->gate = std::make_unique<KeyCommandGate> (application, application.getMainWindow(), *mappings, *impl->keys);
        addKeyListener (impl->gate.get());
    }
}

PluginWindow::~PluginWindow()
{
    // The window stores a plain pointer to the gate, so it has to be removed before the gate is
    // deleted with the rest of impl.
    if (impl->gate != nullptr)
        removeKeyListener (impl->gate.get());

    // The content is a member of impl and not owned by the window. This detaches it without
    // deleting it, and has to come before impl is released.
    clearContentComponent();
    impl.reset();
}

void PluginWindow::setContent (juce::Component* content) { impl->content.setContent (content); }
void PluginWindow::setCollapsed (bool shouldBeCollapsed) { impl->content.setCollapsed (shouldBeCollapsed); }
WindowContent& PluginWindow::getWindowContent() noexcept { return impl->content; }
ZOrderMaintainer& PluginWindow::getZOrderMaintainer() noexcept { return impl->zOrder; }
} // namespace velmora::Lirado::Views
