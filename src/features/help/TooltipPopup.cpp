/*
 * Turns two texts and a target rectangle into a placed and painted speech bubble. The measured
 * size of the current texts feeds a static placement calculation, whose result is kept as pointer
 * side, target and component bounds. Painting, hit testing and text layout all derive the bubble
 * rectangle from the stored side, so the placement arithmetic and the content rectangle must
 * change together. The texts have to be set before the popup is placed, because placement is the
 * only step that measures them for the bounds.
 */
#include "features/help/TooltipPopup.h"

#include "features/help/HelpLabel.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int textColourId = 0x3000051;
constexpr int bubbleColourId = 0x3000052;
constexpr double lineHeightFactor = 1.1;

// Keeps blank lines, so they count towards the height: "a\n\nb" gives three lines. An empty text
// gives none, hence a description height of 0.
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;

    if (text.isNotEmpty())
        lines.addTokens (text, "\n", {});

    return lines;
}

juce::Rectangle<int> expanded (juce::Rectangle<int> r, int by)
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0, r.getWidth() + 2 * by), juce::jmax (0, r.getHeight() + 2 * by) };
}
} // namespace

TooltipPopup::TooltipPopup()
    : titleLabel ({}, {}),
      descriptionLabel ({}, {}),
      shadow()
{
    for (auto* label : { &titleLabel, &descriptionLabel })
    {
        label->setFont (HelpLabel::getHelpFont());
        // The ideal size counts bare text plus the inner margin; a label's default border would
        // take room that was never measured.
        label->setBorderSize ({});
        label->setJustificationType (juce::Justification::centred);
        label->setMinimumHorizontalScale (1.0f);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 4 }));
    setComponentEffect (&shadow);
    setVisible (false);
    lookAndFeelChanged();
}

TooltipPopup::~TooltipPopup()
{
    // The component keeps only a raw pointer to the effect, and the shadow member is destroyed
    // before the base class is.
    setComponentEffect (nullptr);
}

void TooltipPopup::lookAndFeelChanged()
{
    // The labels hold copies of the colour and need refreshing here, whereas the bubble colour is
    // looked up at each paint.
    for (auto* label : { &titleLabel, &descriptionLabel })
        label->setColour (juce::Label::textColourId, findColour (textColourId));

    repaint();
}

void TooltipPopup::setText (const juce::String& title, const juce::String& description)
{
    titleLabel.setText (title.toUpperCase(), juce::dontSendNotification);
    descriptionLabel.setText (description, juce::dontSendNotification);
    // The bounds stay the same, so no resize callback would come, yet the label heights depend on
    // the new texts.
    resized();
}

juce::String TooltipPopup::getTitleText() const { return titleLabel.getText(); }

juce::String TooltipPopup::getDescriptionText() const { return descriptionLabel.getText(); }

int TooltipPopup::getTitleHeight() const
{
    return titleLabel.getText().isEmpty() ? 0 : juce::roundToInt (titleLabel.getFont().getHeight());
}

int TooltipPopup::getGap() const
{
    return titleLabel.getText().isNotEmpty() && descriptionLabel.getText().isNotEmpty() ? titleGap : 0;
}

int TooltipPopup::getDescriptionHeight() const
{
    // Only explicit line breaks count, as nothing here wraps text. At a font height of 17, two
    // lines give 17 * 2 * 1.1 = 37.4, rounded to 37.
    const auto lines = splitLines (descriptionLabel.getText());
    return juce::roundToInt (descriptionLabel.getFont().getHeight() * (double) lines.size() * lineHeightFactor);
}

juce::Rectangle<int> TooltipPopup::getIdealSize() const
{
    int width = titleLabel.getText().isEmpty() ? 0 : titleLabel.getFont().getStringWidth (titleLabel.getText());
    const auto descriptionFont = descriptionLabel.getFont();

    for (const auto& line : splitLines (descriptionLabel.getText()))
        width = juce::jmax (width, descriptionFont.getStringWidth (line));

    return { 0, 0, width + 2 * innerMargin, getTitleHeight() + getGap() + getDescriptionHeight() + 2 * innerMargin };
}

juce::Rectangle<int> TooltipPopup::getContentBounds() const
{
    auto r = getLocalBounds();

    switch (arrowSide)
    {
        case arrowBottom: r.removeFromBottom (arrowDepth); break;
        case arrowLeft: r.removeFromLeft (arrowDepth); break;
        case arrowRight: r.removeFromRight (arrowDepth); break;
        default: r.removeFromTop (arrowDepth); break;
    }

    return r.reduced (outerMargin);
}

TooltipPopup::Placement TooltipPopup::computePlacement (juce::Rectangle<int> a, juce::Rectangle<int> t, juce::Rectangle<int> idealSize)
{
    const auto w = idealSize.getWidth();
    const auto h = idealSize.getHeight();
    const auto e = expanded (t, targetDistance);

    const auto acx = a.getX() + a.getWidth() / 2;
    const auto acy = a.getY() + a.getHeight() / 2;
    const auto ecx = e.getX() + e.getWidth() / 2;
    const auto ecy = e.getY() + e.getHeight() / 2;

    // The distance of the target's centre from the nearer edge, horizontally and vertically.
    const auto horizontalRoom = ecx < acx ? ecx : a.getWidth() - e.getWidth() / 2 - e.getX();
    // The far-edge distances use the area's width and height alone, so the area must start at 0,
    // 0, as local bounds do.
    const auto verticalRoom = ecy < acy ? ecy : a.getHeight() - e.getHeight() / 2 - e.getY();

    Placement result;
    int x = 0, y = 0;

    // The popup goes beside the target when a side edge is nearer than the top or bottom, and
    // towards the area's middle; a tie goes above or below. Example: area 800 by 600, target 100,
    // 300, 40 by 20, grown to 90, 290, 60 by 40. The rooms are 120 and 290, so x is 150 with the
    // pointer on the left.
    if (horizontalRoom < verticalRoom)
    {
        y = ecy - h / 2;

        if (ecx < acx)
        {
            x = e.getRight();
            result.arrowSide = arrowLeft;
        }
        else
        {
            x = e.getX() - w;
            result.arrowSide = arrowRight;
        }
    }
    else
    {
        x = ecx - w / 2;

        if (ecy < acy)
        {
            y = e.getBottom();
            result.arrowSide = arrowTop;
        }
        else
        {
            y = e.getY() - h;
            result.arrowSide = arrowBottom;
        }
    }

    // Keep the bubble inside the area less the edge distance; the left or top edge wins.
    const auto inner = a.reduced (edgeDistance);
    juce::Rectangle<int> r (x, y, juce::jmin (w, juce::jmax (0, inner.getWidth())), juce::jmin (h, juce::jmax (0, inner.getHeight())));
    r.setX (juce::jmax (inner.getX(), juce::jmin (r.getX(), inner.getRight() - r.getWidth())));
    r.setY (juce::jmax (inner.getY(), juce::jmin (r.getY(), inner.getBottom() - r.getHeight())));

    // Room for the pointer: on the left or on top only the position moves.
    switch (result.arrowSide)
    {
        // The size stays, so the pointer's strip comes out of the bubble: an ideal width of 200
        // leaves 190, which still holds 180 of text. On the right or bottom the bounds grow
        // instead.
        case arrowLeft: r.setX (r.getX() - arrowDepth); break;
        case arrowRight: r.setWidth (r.getWidth() + arrowDepth); break;
        case arrowBottom: r.setHeight (r.getHeight() + arrowDepth); break;
        default: r.setY (r.getY() - arrowDepth); break;
    }

    result.bounds = expanded (r, outerMargin);
    return result;
}

void TooltipPopup::showNextTo (juce::Component& area, juce::Component& target)
{
    const auto targetInArea = area.getLocalArea (target.getParentComponent(), target.getBounds());
    showNextTo (area.getLocalBounds(), targetInArea);
}

void TooltipPopup::showNextTo (juce::Rectangle<int> areaBounds, juce::Rectangle<int> targetInArea)
{
    const auto placement = computePlacement (areaBounds, targetInArea, getIdealSize());
    setVisible (true);
    // Must precede setBounds, whose resize callback lays out the labels from this side.
    arrowSide = placement.arrowSide;
    arrowTarget = targetInArea;
    setBounds (placement.bounds);
    toFront (false);
    // setBounds reports a resize only when the size changes. A left and a top pointer give equal
    // sizes, ideal plus 20 each way, but different content rectangles.
    resized();
    repaint();
}

bool TooltipPopup::hitTest (int x, int y)
{
    return getContentBounds().contains (x, y);
}

void TooltipPopup::paint (juce::Graphics& g)
{
    const auto bubble = getContentBounds().toFloat();
    juce::Path path;
    path.addRectangle (bubble);

    // The target is stored in the parent's coordinates. Aiming at its centre keeps the pointer on
    // it even when the bubble was shifted to stay inside the area.
    const auto t = getLocalArea (getParentComponent(), arrowTarget).toFloat();
    const auto inner = getLocalBounds().reduced (outerMargin).toFloat();
    juce::Point<float> tip, base;

    switch (arrowSide)
    {
        case arrowLeft:
            tip = { inner.getX(), t.getCentreY() };
            base = { bubble.getCentreX(), tip.y };
            break;
        case arrowRight:
            tip = { inner.getRight(), t.getCentreY() };
            base = { bubble.getCentreX(), tip.y };
            break;
        case arrowBottom:
            tip = { t.getCentreX(), inner.getBottom() };
            base = { tip.x, bubble.getCentreY() };
            break;
        default:
            tip = { t.getCentreX(), inner.getY() };
            base = { tip.x, bubble.getCentreY() };
            break;
    }

    // With a shaft thickness of 0 only the triangular head shows, filling the strip between the
    // bubble's edge and the tip.
    path.addArrow ({ base, tip }, 0.0f, (float) arrowWidth, (float) arrowDepth);
    g.setColour (findColour (bubbleColourId));
    g.fillPath (path);
}

void TooltipPopup::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    // This stretching spacer and the equal one at the end centre the text block vertically; an
    // empty text takes no height.
    box.items.add (juce::FlexItem().withFlex (1.0f));
    box.items.add (juce::FlexItem (titleLabel).withHeight ((float) getTitleHeight()).withFlex (0.0f));
    box.items.add (juce::FlexItem().withHeight ((float) getGap()));
    box.items.add (juce::FlexItem (descriptionLabel).withHeight ((float) getDescriptionHeight()).withFlex (0.0f));
    box.items.add (juce::FlexItem().withFlex (1.0f));
    box.performLayout (getContentBounds());
}
} // namespace velmora::Lirado::Features::HelpOverlays
