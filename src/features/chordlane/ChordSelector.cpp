/*
 * Fills a panel with buttons built from the controller's tables and carries choices both ways
 * between them and the controller. A click reaches buttonClicked, which reads the pressed buttons
 * and calls setRootAndType; a hover goes through hoveredButton and a deferred update to
 * setPreviewChord. In the other direction chordChanged copies the controller's edit and
 * suggestions into toggle states and marks. The toggle states double as the memory of the current
 * root and type, so clicks and previews both rely on the two radio groups holding at most one
 * pressed button each.
 */
#include "features/chordlane/ChordSelector.h"

#include "appearance/AppearanceFunctions.h"

namespace velmora::Lirado::Features::MainView::ChordEditor
{
namespace
{
template <typename Buttons>
void addColumn (juce::FlexBox& row, juce::FlexBox& column, const Buttons& buttons)
{
    column.flexDirection = juce::FlexBox::Direction::column;
    column.justifyContent = juce::FlexBox::JustifyContent::center;

    for (const auto& button : buttons)
        column.items.add (juce::FlexItem (*button).withHeight (30.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch));

    // The flex item refers to the column instead of copying it, so the caller has to keep the box
    // alive until the row's layout has run.
    row.items.add (juce::FlexItem (column).withFlex (1.0f));
}
} // namespace

void ChordSelector::ButtonBase::paint (juce::Graphics& g)
{
    const auto on = getToggleState();
    const auto over = isMouseOver();

    if (on || over)
        g.fillAll (findColour (0x3000031));

    if (on)
        Appearance::drawInwardShadow (getLocalBounds(), g);

    // The suggestion colour wins over the pressed and hovered ones; a pressed suggestion still
    // stands out by its fill, shadow and larger font.
    const auto colourId = suggested ? 0x300000f : (on || over ? 0x3000017 : 0x3000003);
    Appearance::drawButtonText (*this, g, juce::Font (on ? 21.0f : 16.0f, juce::Font::plain), colourId,
                                juce::Justification::centred);
}

ChordSelector::RootButton::RootButton (MusicTheory::PitchClass root)
    : ButtonBase (root.getName()), pitchClass (root)
{
}

// The base is initialised before chordType, so the name is read before type is moved from.
ChordSelector::TypeButton::TypeButton (MusicTheory::ChordType type)
    : ButtonBase (type.getName()), chordType (std::move (type))
{
    // Looked up once, before the button has a parent; a later change of the theme colour does not
    // reach this copy.
    setColour (juce::TextButton::buttonOnColourId, findColour (0x3000031));
}

ChordSelector::ChordSelector (ChordEditing& controllerToUse)
    : hoverUpdater ([this] { updateHoverPreview(); }), controller (controllerToUse)
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 3, { 0, 2 }));

    for (const auto& root : controller.getRootPitchClasses())
        rootButtons.push_back (std::make_unique<RootButton> (root));

    // The split is by size alone: a type with 3 intervals lands in the middle column, one with 4
    // in the right one.
    for (const auto& type : controller.getSelectorChordTypes())
        (type.getNumIntervals() <= 3 ? triadButtons : extendedButtons).push_back (std::make_unique<TypeButton> (type));

    const auto setUp = [this] (ButtonBase& button, int group)
    {
        button.setClickingTogglesState (true);
        // A radio group works among siblings, so the buttons of both type columns must stay direct
        // children of this component: pressing one in either column then releases the other.
        button.setRadioGroupId (group);
        button.addListener (this);
        // Brings the button's enter and exit events to this component's own mouseEnter and
        // mouseExit, with the button as eventComponent.
        button.addMouseListener (this, false);
        addAndMakeVisible (button);
    };

    controller.addListener (this);

    for (auto& button : rootButtons)
        setUp (*button, rootGroup);
    for (auto& button : triadButtons)
        setUp (*button, typeGroup);
    for (auto& button : extendedButtons)
        setUp (*button, typeGroup);

    addAndMakeVisible (firstSeparator);
    addAndMakeVisible (secondSeparator);
    setComponentEffect (&shadow);

    // Needs the finished button lists; from here on chordChanged repeats the same two steps.
    updateSelection();
    updateSuggestions();
}

ChordSelector::~ChordSelector()
{
    controller.removeListener (this);
    // The component keeps a bare pointer to the effect, and the shadow member is destroyed before
    // the Component base.
    setComponentEffect (nullptr);

    for (auto* list : { &triadButtons, &extendedButtons })
        for (auto& button : *list)
            button->removeMouseListener (this);
    for (auto& button : rootButtons)
        button->removeMouseListener (this);
}

juce::Rectangle<int> ChordSelector::getPanelBounds() const
{
    // The 5 px margin leaves room for the drop shadow, whose radius of 3 and downward offset of 2
    // reach 5 px below the panel. Sizes under 10 px give an empty panel, not a negative one.
    const auto b = getLocalBounds();
    return { b.getX() + 5, b.getY() + 5, juce::jmax (0, b.getWidth() - 10), juce::jmax (0, b.getHeight() - 10) };
}

void ChordSelector::paint (juce::Graphics& g)
{
    const auto panel = getPanelBounds();
    g.setColour (findColour (0x3000017));
    g.fillRect (panel);

    const auto top = (float) panel.getY();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.5f), top,
                                                       juce::Colours::transparentBlack, top + 6.0f));
    g.fillRect (panel.withHeight (juce::jmin (6, panel.getHeight())));
}

void ChordSelector::resized()
{
    // All four boxes live until performLayout at the end, because the row only refers to the
    // columns. A width of 312 gives a 302 px panel: two separators of 1 px and three columns of
    // 100 px.
    juce::FlexBox row, roots, triads, extended;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.alignItems = juce::FlexBox::AlignItems::stretch;

    addColumn (row, roots, rootButtons);
    row.items.add (juce::FlexItem (firstSeparator).withWidth (1.0f));
    addColumn (row, triads, triadButtons);
    row.items.add (juce::FlexItem (secondSeparator).withWidth (1.0f));
    addColumn (row, extended, extendedButtons);

    row.performLayout (getPanelBounds());
}

void ChordSelector::visibilityChanged()
{
    if (! isVisible())
        controller.refreshFromModel();
}

void ChordSelector::mouseEnter (const juce::MouseEvent& event)
{
    // The panel also receives its own enter events here; the casts let just the selector buttons
    // through.
    if (dynamic_cast<RootButton*> (event.eventComponent) != nullptr
        || dynamic_cast<TypeButton*> (event.eventComponent) != nullptr)
    {
        hoveredButton = event.eventComponent;
        hoverUpdater.triggerAsyncUpdate();
    }
}

void ChordSelector::mouseExit (const juce::MouseEvent& event)
{
    if (dynamic_cast<RootButton*> (event.eventComponent) != nullptr
        || dynamic_cast<TypeButton*> (event.eventComponent) != nullptr)
    {
        // Clears the field only if it still names the button being left, so an exit handled after
        // the next button's enter cannot wipe the new hover. Deferring the preview lets an exit
        // and enter pair end in one update.
        if (hoveredButton == event.eventComponent)
            hoveredButton = nullptr;
        hoverUpdater.triggerAsyncUpdate();
    }
}

void ChordSelector::chordChanged()
{
    updateSelection();
    updateSuggestions();
}

const ChordSelector::RootButton* ChordSelector::getPressedRoot() const
{
    for (const auto& button : rootButtons)
        if (button->getToggleState())
            return button.get();

    return nullptr;
}

const ChordSelector::TypeButton* ChordSelector::getPressedType() const
{
    for (const auto* list : { &triadButtons, &extendedButtons })
        for (const auto& button : *list)
            if (button->getToggleState())
                return button.get();

    return nullptr;
}

void ChordSelector::buttonClicked (juce::Button* button)
{
    // A clicked radio button is on; the framework also reports the button of its group that it
    // switches off as clicked, which is not a choice of the user.
    if (! button->getToggleState())
        return;

    // After a click on a type this is the root pressed earlier. With none pressed there is no
    // chord to form, and the click is not passed on.
    const auto* root = getPressedRoot();

    if (root == nullptr)
        return;

    std::optional<MusicTheory::ChordType> type;

    // A plain click on a root sends no type; with Shift held the pressed type is kept. A click on
    // a type finds that type itself, as it is already on. updateHoverPreview repeats this rule, so
    // the two must change together.
    if (juce::ModifierKeys::currentModifiers.isShiftDown() || dynamic_cast<TypeButton*> (button) != nullptr)
        if (const auto* pressed = getPressedType())
            type = pressed->chordType;

    controller.setRootAndType (root->pitchClass, type);
}

void ChordSelector::updateHoverPreview()
{
    const RootButton* hoveredRoot = nullptr;
    const TypeButton* hoveredType = nullptr;

    // The button that the pointer entered last and has not left; followed through the enter and
    // exit events rather than the live pointer, so that it matches the events that triggered this.
    for (const auto& button : rootButtons)
        if (button.get() == hoveredButton)
            hoveredRoot = button.get();

    for (const auto* list : { &triadButtons, &extendedButtons })
        for (const auto& button : *list)
            if (button.get() == hoveredButton)
                hoveredType = button.get();

    // A hovered type borrows the pressed root, as a click on it would. If no root is pressed, root
    // stays empty and the preview is cleared below.
    std::optional<MusicTheory::PitchClass> root;

    if (hoveredRoot != nullptr)
        root = hoveredRoot->pitchClass;
    else if (hoveredType != nullptr)
        if (const auto* pressed = getPressedRoot())
            root = pressed->pitchClass;

    std::optional<MusicTheory::ChordType> type;

    if (hoveredType != nullptr)
        type = hoveredType->chordType;
    else if (juce::ModifierKeys::currentModifiers.isShiftDown())
        if (const auto* pressed = getPressedType())
            type = pressed->chordType;

    if (root.has_value())
        controller.setPreviewChord (EditedChord { *root, type });
    else
        controller.setPreviewChord (std::nullopt);
}

void ChordSelector::updateSelection()
{
    const auto edited = controller.getEditedChord();

    // Without an edited chord the buttons keep their last state.
    if (! edited.has_value())
        return;

    RootButton* rootMatch = nullptr;
    for (auto& button : rootButtons)
        if (button->pitchClass == edited->root)
            rootMatch = button.get();

    // Pressing one button releases the rest of its group, but a group has no call for "none", so
    // the other branch releases each by hand. Without dontSendNotification the change would come
    // back through buttonClicked and be written to the controller as a choice.
    if (rootMatch != nullptr)
        rootMatch->setToggleState (true, juce::dontSendNotification);
    else
        for (auto& button : rootButtons)
            button->setToggleState (false, juce::dontSendNotification);

    TypeButton* typeMatch = nullptr;
    // An edit without a type releases both type columns; if several buttons equal the type, the
    // first one is pressed.
    if (edited->type.has_value())
        for (auto* list : { &triadButtons, &extendedButtons })
            for (auto& button : *list)
                if (typeMatch == nullptr && button->chordType == *edited->type)
                    typeMatch = button.get();

    if (typeMatch != nullptr)
        typeMatch->setToggleState (true, juce::dontSendNotification);
    else
        for (auto* list : { &triadButtons, &extendedButtons })
            for (auto& button : *list)
                button->setToggleState (false, juce::dontSendNotification);
}

void ChordSelector::updateSuggestions()
{
    const auto keyRoots = controller.getKeyRootSuggestions();
    const auto types = controller.getTypeSuggestions();

    for (auto& button : rootButtons)
    {
        // Roots are matched by chroma index here, while updateSelection uses ==, so a button is
        // marked for a suggestion that shares its index.
        button->suggested = std::any_of (keyRoots.begin(), keyRoots.end(), [&] (const auto& root)
                                         { return root.getChromaIndex() == button->pitchClass.getChromaIndex(); });
        // The mark is a plain field, so nothing redraws the button unless it is asked to.
        button->repaint();
    }

    for (auto* list : { &triadButtons, &extendedButtons })
        for (auto& button : *list)
        {
            button->suggested = std::any_of (types.begin(), types.end(),
                                             [&] (const auto& type) { return type == button->chordType; });
            button->repaint();
        }
}
} // namespace velmora::Lirado::Features::MainView::ChordEditor
