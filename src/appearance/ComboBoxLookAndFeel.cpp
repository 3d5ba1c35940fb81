/*
 * Paints combo boxes and their popups from two style flags, one for the closed box and one for the
 * popup. Colours of the box are looked up through the box, those of the popup through this object,
 * so both need the colour scheme. The served component is held by a safe pointer, since it may be
 * deleted first; popup width and press repaints depend on it.
 */
#include "appearance/ComboBoxLookAndFeel.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Appearance
{
// The icons are parsed here and kept, so an icon set selected later does not change an existing
// instance.
ComboBoxLookAndFeel::ComboBoxLookAndFeel (juce::Component* ownerToServe, bool flat, bool shaded)
    : flatFace (flat),
      shadedHighlight (shaded),
      arrowIcon (createDrawableFromIcon (ThemeIcons.ChevronUpOn)),
      scrollUpIcon (createDrawableFromIcon (ThemeIcons.ChevronDownOn)),
      scrollDownIcon (createDrawableFromIcon (ThemeIcons.ChevronUpOn)),
      owner (ownerToServe),
      pressListener (ownerToServe)
{
    // Only the flat face looks different while the popup is open, so only it needs repaints on a
    // press. Passing true also reports presses on children such as the text label.
    if (flatFace && owner != nullptr)
        owner->addMouseListener (&pressListener, true);
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel()
{
    // Repeats the constructor's condition. The listener is a member of this object, so a surviving
    // owner must not keep a pointer to it.
    if (flatFace && owner != nullptr)
        owner->removeMouseListener (&pressListener);
}

void ComboBoxLookAndFeel::OwnerPressListener::mouseDown (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->repaint();
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int buttonX, int buttonY, int buttonW,
                                        int buttonH, juce::ComboBox& box)
{
    // An open popup switches the flat box to the sunken face, which is also the permanent look of
    // a box that is not flat.
    if (flatFace && ! box.isPopupActive())
    {
        drawItemBackground (box, g, true);
    }
    else
    {
        g.setColour (box.findColour (0x3000015));
        g.fillRect (g.getClipBounds());
        drawInwardShadow (box.getLocalBounds(), g);
    }

    // Centres a 17-pixel square on the button: with `buttonX` 80 and `buttonW` 24 it starts at 80
    // + 12 - 8 = 84.
    if (arrowIcon != nullptr)
        arrowIcon->drawWithin (g, juce::Rectangle<float> ((float) (buttonX + buttonW / 2 - 8), (float) (buttonY + buttonH / 2 - 8), 17.0f, 17.0f),
                               juce::RectanglePlacement::centred, 1.0f);
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (15.0f, juce::Font::bold);
}

juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = juce::LookAndFeel_V4::createComboBoxTextBox (box);
    // A scale of 1 stops the label from squeezing long text horizontally.
    label->setMinimumHorizontalScale (1.0f);

    // Runs before the combo box has received the label, so the callback may adjust it but must not
    // delete it.
    if (onTextBoxCreated)
        onTextBoxCreated (label);

    return label;
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    auto* top = box.getTopLevelComponent();

    // Using the content component as parent keeps the popup clear of the window's title bar and
    // border.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        return options.withParentComponent (window->getContentComponent());

    return options.withParentComponent (top);
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (shadedHighlight ? 0x3000017 : 0x300001c));
    g.fillRect (0, 0, width, height);
    drawInwardShadow ({ 0, 0, width, height }, g);
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                             bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // In the other style a highlighted item gets no background and differs by its text colour
    // alone.
    if (shadedHighlight && isHighlighted)
    {
        g.setColour (findColour (0x3000015));
        g.fillRect (g.getClipBounds());
        drawInwardShadow (area, g);
    }

    auto colour = findColour (shadedHighlight ? 0x3000001 : (isHighlighted ? 0x300001f : 0x3000002));
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (juce::Font (15.0f, isTicked ? juce::Font::bold : juce::Font::plain));
    // Leaves 6 pixels on both sides, so an area 200 wide gives text 188 wide; `jmax` prevents a
    // negative width below 12.
    g.drawText (text, juce::Rectangle<int> (area.getX() + 6, area.getY(), juce::jmax (0, area.getWidth() - 12), juce::jmax (0, area.getHeight())),
                juce::Justification::centredLeft, true);
}

void ComboBoxLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto dark = juce::Colours::black.withAlpha (0.2f);
    const auto clear = juce::Colours::transparentBlack;
    const auto h = (float) height;
    // The shade is darkest at the outer edge of the menu: the top for the upper arrow, the bottom
    // for the lower one.
    g.setGradientFill (isScrollUpArrow ? juce::ColourGradient (dark, 0.0f, 0.0f, clear, 0.0f, h, false)
                                       : juce::ColourGradient (clear, 0.0f, 0.0f, dark, 0.0f, h, false));
    g.fillRect (0, 0, width, height);

    if (auto* icon = (isScrollUpArrow ? scrollUpIcon : scrollDownIcon).get())
        icon->drawWithin (g, juce::Rectangle<float> ((float) (width / 2 - 8), (float) (height / 2 - 8), 17.0f, 17.0f),
                          juce::RectanglePlacement::centred, 1.0f);
}

void ComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // Makes the popup as wide as the box: an owner 200 wide with a border of 2 gives items of 196.
    // Without an owner the inherited width stays.
    if (owner != nullptr)
        idealWidth = owner->getWidth() - 2 * getPopupMenuBorderSize();

    idealHeight = 28;
}

void ComboBoxLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    // The property holds the counted reference, so the shadower lives until the window drops its
    // properties.
    auto* holder = new DropShadowerHolder (juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 12, { 0, 4 }));
    newWindow.getProperties().set ("shadow", holder);
    holder->shadower.setOwner (&newWindow);
}
} // namespace velmora::Lirado::Appearance
