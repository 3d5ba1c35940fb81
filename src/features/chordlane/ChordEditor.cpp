/*
 * Builds the floating bar in which a chord is edited, and the full-window overlay that carries it.
 * show() creates an Overlay, which places the Editor bar above the chord's label and the chord
 * selector below the bar. The buttons act through ChordEditing, while the change scope and the
 * pre-listen switch are shared juce::Value objects that need no click handling. Whether the edit
 * is of a new chord decides the bar's buttons, layout and width, so the edit must be open before
 * the overlay is built. Destroying the Editor ends the edit.
 */
#include "features/chordlane/ChordEditor.h"

#include "appearance/Icons.h"
#include "overlays/FullWindowOverlay.h"

namespace velmora::Lirado::Features::MainView::ChordEditor
{
namespace
{
/** The colour `colourId` as seen from `component` (looked up through its parents). */
juce::Colour lookUp (const juce::Component& component, int colourId)
{
    return component.findColour (colourId, true);
}

// Alpha is left as it is, so an opaque colour stays opaque; a channel of 0.6 becomes 0.5.
juce::Colour darker (juce::Colour colour)
{
    // Each channel divided by 1.2.
    return juce::Colour::fromFloatRGBA (colour.getFloatRed() / 1.2f, colour.getFloatGreen() / 1.2f,
                                        colour.getFloatBlue() / 1.2f, colour.getFloatAlpha());
}

// Root and type names with a space between, or an empty string while there is no edit or no type
// has been picked.
juce::String chordName (const ChordEditing& controller)
{
    if (const auto chord = toChord (controller.getEditedChord()))
        return juce::String (chord->getRoot().getName()) + " " + juce::String (chord->getType().getName());

    return {};
}

Appearance::IconButton::Options closeOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Close";
    options.normalSvg = Appearance::ThemeIcons.HamMen1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    return options;
}
} // namespace

// Shared by the selector button and the scope box so that both look the same. Open, the box is
// filled and shows larger bold text with a big upward arrow; closed, it leaves its background
// unpainted.
void drawDropDownBox (juce::Graphics& g, juce::Component& component, const juce::String& text, bool open)
{
    const auto b = component.getLocalBounds();
    // The arrow column starts 18 px from the right edge: at 160 in a box 178 px wide.
    const auto arrowX = b.getX() + b.getWidth() - 18;

    if (open)
    {
        g.setColour (darker (lookUp (component, 0x3000000)));
        g.fillRect (b);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setFont (juce::Font (16.0f, juce::Font::plain));
        g.setColour (lookUp (component, 0x300001d));
    }

    // Text runs from 12 px inside the left edge to 6 px before the arrow, 12 to 154 in a 178 px
    // box. In a very narrow box the right end can fall left of the start, hence the clamp to a
    // zero width below.
    const auto left = juce::jmin (arrowX - 6, b.getX()) + 12;
    const auto right = arrowX - 6;
    g.drawFittedText (text, { left, b.getY(), juce::jmax (0, right - left), juce::jmax (0, b.getHeight() - 2) },
                      juce::Justification::centredLeft, 1);

    // A negative depth turns the arrow upwards. In a box 40 px high the closed arrow goes from y
    // 19 down to 21 and the open one from 22 up to 18, both centred on 20; the x offset likewise
    // centres either width in a 12 px column.
    const auto w = open ? 12 : 6;
    const auto d = open ? -4 : 2;
    const auto x0 = (float) (arrowX + (12 - w) / 2);
    const auto y0 = (float) (b.getY() + (b.getHeight() - d) / 2);
    juce::Path chevron;
    chevron.startNewSubPath (x0, y0);
    chevron.lineTo (x0 + (float) w / 2.0f, y0 + (float) d);
    chevron.lineTo (x0 + (float) w, y0);
    g.setColour (lookUp (component, juce::ComboBox::arrowColourId).withAlpha (component.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (chevron, juce::PathStrokeType (open ? 2.0f : 1.0f));
}

ChordSelectorButton::ChordSelectorButton (ChordEditing& controllerToUse)
    : juce::Button ("ChordSelectorButton"), controller (controllerToUse)
{
    controller.addListener (this);
    // An edit may be open already when the button is made, so the name is read now instead of at
    // the next notification.
    updateText();
}

ChordSelectorButton::~ChordSelectorButton()
{
    controller.removeListener (this);
}

void ChordSelectorButton::updateText()
{
    setButtonText (chordName (controller));
}

void ChordSelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The toggle state stands for an open selector; Editor::buttonClicked shows or hides the
    // selector by it.
    drawDropDownBox (g, *this, getButtonText(), getToggleState());
}

CreateButton::CreateButton() : juce::TextButton (juce::translate ("labelCreateChord")) {}

void CreateButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = getToggleState();
    const auto colour = findColour (on ? buttonOnColourId : buttonColourId);
    g.fillAll (colour);

    // Hovering lays a 10 % veil over the button, black on a bright colour and white on a dark one,
    // so that it shows on either.
    if (highlighted)
        g.fillAll ((colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (0.1f));

    g.setColour (findColour (on ? textColourOnId : textColourOffId));
    g.setFont (juce::Font (19.0f));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}

CloseButton::CloseButton() : Appearance::IconButton (closeOptions())
{
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

void CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto colour = findColour (getToggleState() ? juce::DrawableButton::backgroundOnColourId
                                               : juce::DrawableButton::backgroundColourId);
    // On the transparent background set in the constructor this gives a faint white film while
    // hovered.
    if (highlighted)
        colour = colour.contrasting (0.1f);
    g.fillAll (colour);
}

MoreComboBox::MoreComboBox()
{
    // The item ids are the change-scope values themselves, because Editor ties the box's selected
    // id to the controller's value. Renumbering the items would change what a choice does.
    addItem (juce::translate ("labelChangeChordsThisChordOnly"), 1);
    addItem (juce::translate ("labelChangeChordsAllInLoop"), 2);
    addItem (juce::translate ("labelChangeChordsAllInSection"), 3);
    addItem (juce::translate ("labelChangeChordsAllInSameSections"), 4);
    addItem (juce::translate ("labelChangeChordsEverywhere"), 5);
    setLookAndFeel (&lookAndFeel);
}

MoreComboBox::~MoreComboBox()
{
    // The look-and-feel is a member and goes before the framework's box, which still refers to it.
    setLookAndFeel (nullptr);
}

// Starts at the owner's parent, so a colour set on the box itself is passed over; without a parent
// the owner is asked.
juce::Colour MoreComboBox::LookAndFeel::fromParent (int colourId) const
{
    if (auto* parent = owner.getParentComponent())
        return lookUp (*parent, colourId);

    return lookUp (owner, colourId);
}

void MoreComboBox::LookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    drawDropDownBox (g, box, box.getText(), box.isPopupActive());
}

void MoreComboBox::LookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label& label)
{
    // The box's own label is shrunk to nothing because drawComboBox already draws the text;
    // otherwise it would appear twice.
    label.setBounds ({});
}

void MoreComboBox::LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (fromParent (0x3000000));
}

void MoreComboBox::LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                                   bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                                   const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        g.setColour (fromParent (0x3000002));
        g.fillRect (area);
    }

    // The ticked item, the scope now in force, stands out in bold white whether or not it is
    // highlighted.
    g.setFont (juce::Font (18.0f, isTicked ? juce::Font::bold : juce::Font::plain));
    g.setColour (isTicked ? juce::Colours::white : fromParent (0x3000005));
    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

void MoreComboBox::LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                           int standardMenuItemHeight, int& idealWidth,
                                                           int& idealHeight)
{
    // The base class sets both width and height, so the fixed height has to be written after this
    // call. The width stays as the base class measured it.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = 30;
}

Editor::Editor (ChordEditing& controllerToUse, const EditorOptions& options)
    : getChordBounds (options.getChordBounds),
      getChordLaneBounds (options.getChordLaneBounds),
      undoUpdater ([this] { updateUndoButton(); }),
      controller (controllerToUse),
      selectorButton (controllerToUse),
      selector (controllerToUse),
      undoButton ("Undo", Appearance::ThemeIcons.UndoArrow1, Appearance::ThemeIcons.UndoArrow1, false),
      prelistenButton ("Prelisten", Appearance::ThemeIcons.Prelisten0, Appearance::ThemeIcons.Prelisten1, false)
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 3, { 0, 2 }));
    createButton.setColour (juce::TextButton::buttonColourId, darker (findColour (0x3000000)));
    // Kept for the whole life of the bar as the reference for updateUndoButton(), so it has to be
    // read before the user can change anything.
    openingChord = toChord (controller.getEditedChord());
    setComponentEffect (&shadow);
    controller.addListener (this);

    // The order matters: referTo() shares the source the other value has at that moment.
    // changeScope is tied to the controller first, so the box, tied to changeScope below, ends up
    // on the controller's value too; the other way round it would be left on changeScope's old
    // private one.
    changeScope.referTo (controller.getChangeScopeValue());
    changeScope.addListener (this);
    prelistenButton.setClickingTogglesState (true);
    // A click writes straight into the controller's switch, which is why this button is not among
    // those listened to below.
    prelistenButton.getToggleStateValue().referTo (controller.getPrelistenValue());
    scopeBox.getSelectedIdAsValue().referTo (changeScope);
    scopeBox.setColour (juce::ComboBox::textColourId, findColour (0x3000005));

    const auto separatorColour = darker (findColour (0x3000000));
    firstSeparator.setColour (velmora::ColoredBox::defaultColourId, separatorColour);
    secondSeparator.setColour (velmora::ColoredBox::defaultColourId, separatorColour);
    selectorButton.setColour (juce::ComboBox::textColourId, findColour (0x3000005));
    // The button flips its own state before the click is reported, so buttonClicked sees the new
    // state.
    selectorButton.setClickingTogglesState (true);

    for (auto* button : std::initializer_list<juce::Button*> { &selectorButton, &createButton, &undoButton, &closeButton })
        button->addListener (this);

    // The selector is not added here: it hangs below the bar and would be clipped as its child, so
    // Overlay adopts it.
    for (auto* child : std::initializer_list<juce::Component*> { &selectorButton, &prelistenButton, &closeButton,
                                                                 &firstSeparator, &secondSeparator })
        addAndMakeVisible (child);

    // Chosen once, at construction. Resized() asks the same question and must lay out the same set
    // of buttons. Undo starts hidden, as nothing has been changed yet.
    if (controller.isCreatingNewChord())
    {
        addAndMakeVisible (createButton);
    }
    else
    {
        addChildComponent (undoButton);
        addAndMakeVisible (scopeBox);
    }
}

Editor::~Editor()
{
    // This editor stops listening before it ends the edit, so the resulting notification cannot
    // reach it while it is being destroyed. The shadow is a member and dies before the component
    // base that points to it, so the effect is cleared last.
    changeScope.removeListener (this);
    controller.removeListener (this);
    controller.stopEditing();
    setComponentEffect (nullptr);
}

void Editor::paint (juce::Graphics& g)
{
    const auto colour = findColour (0x3000058);
    g.setColour (colour);
    g.fillRect (getContentBounds());

    // The chord's bounds are in screen coordinates, so the bar's screen x is subtracted: a label
    // at 300, 80 px wide, under a bar component at 295 puts the tip at 45.5. The triangle fills
    // the bottom 5 px and points down at the label's centre.
    const auto chord = getChordBounds ? getChordBounds() : juce::Rectangle<int>();
    const auto tipX = (float) (chord.getX() + chord.getWidth() / 2 - getScreenX()) + 0.5f;
    const auto h = (float) getHeight();
    juce::Path pointer;
    pointer.addTriangle (tipX, h, tipX + 5.0f, h - 5.0f, tipX - 5.0f, h - 5.0f);
    g.fillPath (pointer);
}

void Editor::resized()
{
    const auto content = getContentBounds();
    // Separators are shorter than the row and centred in it: 34 px for a content height of 40.
    const auto separatorHeight = 0.85f * (float) content.getHeight();
    const juce::FlexItem::Margin m { 6.0f, 8.0f, 6.0f, 8.0f };
    const auto separator = [separatorHeight] (juce::Component& box)
    {
        return juce::FlexItem (box).withWidth (1.0f).withHeight (separatorHeight).withAlignSelf (
            juce::FlexItem::AlignSelf::center);
    };

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.items.add (juce::FlexItem (selectorButton).withWidth (178.0f));

    if (controller.isCreatingNewChord())
    {
        row.items.add (juce::FlexItem (prelistenButton).withWidth (34.0f).withMargin (m));
        row.items.add (separator (firstSeparator));
        row.items.add (juce::FlexItem (createButton).withFlex (0.8f).withMargin (m));
    }
    else
    {
        row.items.add (juce::FlexItem (undoButton).withWidth (17.0f).withMargin (m));
        row.items.add (juce::FlexItem (prelistenButton).withWidth (34.0f).withMargin (m));
        row.items.add (separator (firstSeparator));
        row.items.add (juce::FlexItem (scopeBox).withFlex (2.2f));
    }

    row.items.add (separator (secondSeparator));
    row.items.add (juce::FlexItem (closeButton).withWidth (15.0f).withMargin (m));
    row.performLayout (content);
}

void Editor::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        controller.stopEditing();
    }
    else if (button == &undoButton)
    {
        controller.undo();
        // Hidden at once, without comparing chords.
        undoButton.setVisible (false);
    }
    else if (button == &createButton)
    {
        controller.insertNewChord();
    }
    else if (button == &selectorButton)
    {
        selector.setVisible (selectorButton.getToggleState());
    }
}

void Editor::updateUndoButton()
{
    const auto edited = controller.getEditedChord();

    if (! edited.has_value())
    {
        undoButton.setVisible (true);
        return;
    }

    // Compares with the chord the bar opened with, not with the last change, so picking that chord
    // again by hand hides the button too. A root without a type counts as no chord and thus
    // differs from any complete one. For a new chord the button has no parent and stays unseen.
    undoButton.setVisible (toChord (edited) != openingChord);
}

Overlay::Overlay (velmora::ApplicationContext& applicationToUse, ChordEditing& controllerToUse,
                  const EditorOptions& optionsToUse)
    : application (applicationToUse), controller (controllerToUse), options (optionsToUse),
      editor (controllerToUse, optionsToUse)
{
    addAndMakeVisible (editor);
    // Added after the bar and so in front of it, since the two overlap; it stays hidden until the
    // selector button is switched on.
    addChildComponent (editor.selector);
}

void Overlay::resized()
{
    const auto isNew = controller.isCreatingNewChord();
    const auto width = isNew ? 340 : 451;
    const auto anchor = (options.getChordBounds ? options.getChordBounds() : juce::Rectangle<int>()).getTopLeft();
    auto area = application.getMainWindowComponent().getScreenBounds();
    area.setWidth (juce::jmax (0, area.getWidth() - 10));

    // Works in screen coordinates. The bar starts at the label's left edge but is pushed back to
    // fit: in a window at 0, 1200 px wide, 1190 px are usable, so a 451 px bar starts at 739 at
    // the latest, even for a label at 900.
    const auto x = anchor.x >= area.getX() ? juce::jmin (anchor.x, area.getX() + juce::jmax (0, area.getWidth() - width))
                                           : area.getX();
    // The bar is 40 px high, which leaves a gap of 10 px above the label: a label at y 400 gives a
    // bar from 350 to 390. Near the window's top the bar stays inside and may cover the label.
    const auto wantedY = anchor.y - 50;
    const auto y = wantedY >= area.getY() ? juce::jmin (wantedY, area.getY() + juce::jmax (0, area.getHeight() - 40))
                                          : area.getY();
    const juce::Rectangle<int> barOnScreen { isNew ? x - 5 : x, y, juce::jmin (area.getWidth(), width),
                                             juce::jmin (area.getHeight(), 40) };

    // A null source means screen coordinates. The 5 px added on each side make room for the
    // pointer: a local bar of 451 x 40 at (300, 350) gives an editor of 461 x 50 at (295, 345) and
    // a selector at (295, 385).
    const auto bar = getLocalArea (nullptr, barOnScreen);
    editor.setBounds (bar.expanded (5));
    editor.selector.setBounds (bar.getX() - 5, bar.getBottom() - 5, 188, 407);
}

// Leaves a hole over the chord lane, so that its chords can still be clicked while the editor is
// open. Everywhere else the overlay takes the mouse, as it also does when no lane bounds are
// supplied, because an empty rectangle contains no point.
bool Overlay::hitTest (int x, int y)
{
    const auto laneOnScreen = options.getChordLaneBounds ? options.getChordLaneBounds() : juce::Rectangle<int>();
    const auto lane = getLocalArea (nullptr, laneOnScreen);
    const juce::Point<int> point { x, y };

    if (! lane.contains (point))
        return true;

    // Where the open selector covers the lane, the selector wins.
    return editor.selector.isVisible() && editor.selector.getBounds().contains (point);
}

void Overlay::mouseUp (const juce::MouseEvent& event)
{
    // Only a release on the overlay's own area ends the edit; one that belongs to the bar or the
    // selector must not close them.
    if (event.eventComponent == this)
        controller.stopEditing();
}

// Needs an open edit, because the Editor reads the opening chord and picks its buttons while being
// built. The overlay component is handed over to the full-window overlay; the caller gets the hide
// token, and so does keepOverlay when one is set.
velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application, ChordEditing& controller,
                                        const EditorOptions& options)
{
    auto token = FullWindowOverlay::showFullWindow (application, std::make_unique<Overlay> (application, controller, options));

    if (options.keepOverlay)
        options.keepOverlay (token);

    return token;
}
} // namespace velmora::Lirado::Features::MainView::ChordEditor
