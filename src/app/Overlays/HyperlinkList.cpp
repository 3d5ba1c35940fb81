/*
 * Builds link rows, sizes them from their own text and stacks them under a heading. addLink
 * creates a row, hooks its failure callback to the list's own and lays the column out again. A
 * click inside a row goes to its onOpen if one is set, and otherwise to openWebAddress. If nothing
 * could be opened, the address travels back through the row's onNotOpened to the list's.
 */
#include "app/Overlays/HyperlinkList.h"

#include "appearance/Icons.h"
#include "app/OutsideApplications.h"

namespace velmora::Lirado
{
namespace
{
constexpr float rowFontHeight = 19.0f;
constexpr int rowHeight = 45;
constexpr int headingColourId = 0x3000055;

Appearance::IconButton::Options makeIconOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Icon";
    options.normalSvg = Appearance::ThemeIcons.Tuts_Vid0;
    options.justification = juce::Justification::centred;
    return options;
}

// Rounds the text width up, because a label even a fraction of a pixel too narrow would cut its
// text. With side borders of 5 each, a text 80.2 wide gives 81 + 10 = 91.
int textWidth (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (label.getText()))) + border.getLeftAndRight();
}
} // namespace

HyperlinkComponent::HyperlinkComponent (const Link& linkToShow) : link (linkToShow), icon (makeIconOptions())
{
    titleLabel.setFont (juce::Font (rowFontHeight, juce::Font::plain));
    titleLabel.setText (link.title, juce::dontSendNotification);
    // A scale of 1 forbids squeezing the glyphs to fit, so the label needs the full width that
    // textWidth measures.
    titleLabel.setMinimumHorizontalScale (1.0f);

    detailsLabel.setFont (juce::Font ("Roboto", "Thin", rowFontHeight));
    detailsLabel.setText ("(" + link.type + ", " + link.length + ")", juce::dontSendNotification);
    detailsLabel.setMinimumHorizontalScale (1.0f);

    setTextColour (link.colour);

    for (auto* child : { static_cast<juce::Component*> (&icon), static_cast<juce::Component*> (&titleLabel),
                         static_cast<juce::Component*> (&detailsLabel) })
    {
        // With the children deaf to the mouse, enter, exit and release all arrive at the row, and
        // moving from the icon to a text does not count as leaving it.
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HyperlinkComponent::~HyperlinkComponent()
{
    // The row owns the note, but the note is a child of the row's parent, so it is taken out of
    // there before it is destroyed.
    if (notePopup != nullptr)
        if (auto* parent = notePopup->getParentComponent())
            parent->removeChildComponent (notePopup.get());
}

int HyperlinkComponent::getPreferredWidth() const
{
    // The 50 covers the icon's 30 from resized() plus 20 to spare: texts of 91 and 70 ask for 211.
    return textWidth (titleLabel) + textWidth (detailsLabel) + 50;
}

void HyperlinkComponent::resized()
{
    // The details get what the icon and title leave, so in a narrow row they lose room first.
    auto area = getLocalBounds();
    icon.setBounds (area.removeFromLeft (30));
    titleLabel.setBounds (area.removeFromLeft (textWidth (titleLabel)));
    detailsLabel.setBounds (area);
}

void HyperlinkComponent::setTextColour (juce::Colour colour)
{
    titleLabel.setColour (juce::Label::textColourId, colour);
    detailsLabel.setColour (juce::Label::textColourId, colour);
}

void HyperlinkComponent::mouseEnter (const juce::MouseEvent&)
{
    setTextColour (findColour (hoverColourId));

    if (link.note.isEmpty() || getParentComponent() == nullptr)
        return;

    // The note stands beside the row, in the row's parent, so that the row's bounds do not clip it.
    if (notePopup == nullptr)
    {
        // Made on the first hover that needs it and then reused; the row's link is set only at
        // construction, so the text stays right.
        notePopup = std::make_unique<juce::Label>("Note", link.note);
        notePopup->setColour (juce::Label::backgroundColourId, findColour (0x300001c));
        notePopup->setColour (juce::Label::textColourId, findColour (0x300001d));
        notePopup->setInterceptsMouseClicks (false, false);
    }

    getParentComponent()->addAndMakeVisible (*notePopup);
    const auto width = juce::roundToInt (notePopup->getFont().getStringWidthFloat (link.note)) + 16;
    notePopup->setBounds (getRight() + 4, getY(), width, getHeight());
}

void HyperlinkComponent::mouseExit (const juce::MouseEvent&)
{
    setTextColour (link.colour);

    // Hidden rather than deleted, so the next hover only has to show it again.
    if (notePopup != nullptr)
        notePopup->setVisible (false);
}

void HyperlinkComponent::mouseUp (const juce::MouseEvent& event)
{
    // A press released outside the row opens nothing.
    if (! getLocalBounds().contains (event.getPosition()))
        return;

    // A replacement takes over the click entirely: onNotOpened is not called from here in that
    // case.
    if (onOpen != nullptr)
    {
        onOpen (link.address);
        return;
    }

    // The opener's failure may be heard after the row has gone.
    velmora::openWebAddress (link.address.toString (true), [row = juce::Component::SafePointer<HyperlinkComponent> (this), address = link.address]
                             {
                                 if (row != nullptr && row->onNotOpened != nullptr)
                                     row->onNotOpened (address);
                             });
}

//==============================================================================
HyperlinkList::HyperlinkList()
{
    heading.setColour (juce::Label::textColourId, findColour (headingColourId));
    juce::Font font (21.0f, juce::Font::plain);
    font.setExtraKerningFactor (0.1f);
    heading.setFont (font);
    heading.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (heading);
}

HyperlinkList::~HyperlinkList() = default;

void HyperlinkList::setTitle (const juce::String& title)
{
    heading.setText (title.toUpperCase(), juce::dontSendNotification);
}

void HyperlinkList::addLink (const HyperlinkComponent::Link& link)
{
    rows.push_back (std::make_unique<HyperlinkComponent> (link));
    // The list owns its rows, so `this` outlives the callback. The list's onNotOpened is looked up
    // when a failure comes in, so it may be set after rows were added.
    rows.back()->onNotOpened = [this] (const juce::URL& address)
    {
        if (onNotOpened != nullptr)
            onNotOpened (address);
    };
    addAndMakeVisible (*rows.back());
    // Adding a child does not change the list's own bounds, so without this call the new row would
    // have no size until the next resize.
    resized();
}

int HyperlinkList::getPreferredWidth() const
{
    // Only rows count here; a heading wider than all of them does not widen the result.
    int width = 0;

    for (const auto& row : rows)
        width = juce::jmax (width, row->getPreferredWidth());

    return width;
}

void HyperlinkList::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // The minimum height holds the heading at 45 even when the list is too short and the rows
    // shrink. With enough room the row at index 2 starts at 45 + 2 * 45 = 135.
    column.items.add (juce::FlexItem (heading).withMinHeight (45.0f).withHeight (45.0f));

    for (auto& row : rows)
        column.items.add (juce::FlexItem (*row).withHeight (static_cast<float> (rowHeight)));

    column.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado
