/*
 * Checks where a help bubble goes and how large it is, first through the static computePlacement()
 * on plain rectangles, then on popups shown next to a target. A popup's bounds are larger than the
 * bubble it draws: an outer margin lies around it, and the pointer towards the target needs room
 * too. The checks therefore get from bounds to bubble edges through outerMargin or
 * getContentBounds(). Popups get their texts before showNextTo() places them.
 */
#include "../SharedControlsTestSupport.h"

#include "features/help/TooltipPopup.h"

using velmora::Lirado::Features::HelpOverlays::TooltipPopup;
using Rect = juce::Rectangle<int>;

namespace
{
struct TooltipPopupTest : ::testing::Test
{
    shared_controls_test::ControlsContext context;
};
} // namespace

TEST_F (TooltipPopupTest, PlacementFollowsTheRoomAroundTheTarget)
{
    struct Case
    {
        const char* name;
        Rect area, target, ideal;
        // Side of the popup that carries the pointer: 0 top, 1 bottom, 2 left, 3 right. A popup
        // below its target therefore has 0.
        int arrowSide;
        Rect bounds;
    };

    const Rect ideal (0, 0, 200, 56);
    // Bounds are the ideal size, cut to the area if need be, plus 10 px on each side and 10 px
    // more for a pointer at the bottom or right. Left of the target at x 900 the width is 200 + 20
    // + 10 = 230, and the tip lands on 680 + 230 - 10 = 900. The roomiest side need not win: the
    // target at (950, 10) has 950 px to its left, yet its popup goes below.
    const Case cases[] = {
        { "left third of a wide area: right of it, vertically centred", { 0, 0, 1000, 300 }, { 100, 130, 40, 40 }, ideal, 2, { 130, 112, 220, 76 } },
        { "near the right edge: left of it", { 0, 0, 1000, 300 }, { 900, 130, 40, 40 }, ideal, 3, { 680, 112, 230, 76 } },
        { "upper part of a tall narrow area: below", { 0, 0, 300, 1000 }, { 130, 100, 40, 40 }, ideal, 0, { 40, 130, 220, 76 } },
        { "lower part of a tall narrow area: above", { 0, 0, 300, 1000 }, { 130, 860, 40, 40 }, ideal, 1, { 40, 784, 220, 86 } },
        { "equal rooms: above or below (here above)", { 0, 0, 300, 300 }, { 130, 130, 40, 40 }, ideal, 1, { 40, 54, 220, 86 } },
        { "beside, pushed down to 5 px inside", { 0, 0, 1000, 300 }, { 10, 20, 20, 20 }, ideal, 2, { 20, -5, 220, 76 } },
        { "below, pushed left to 5 px inside", { 0, 0, 1000, 300 }, { 950, 10, 40, 20 }, ideal, 0, { 785, 20, 220, 76 } },
        { "larger than the area: cut to it less 5 px", { 0, 0, 200, 100 }, { 80, 40, 40, 20 }, { 0, 0, 400, 300 }, 1, { -5, -5, 210, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placement = TooltipPopup::computePlacement (c.area, c.target, c.ideal);
        EXPECT_EQ (placement.arrowSide, c.arrowSide);
        EXPECT_EQ (placement.bounds, c.bounds);
    }
}

TEST_F (TooltipPopupTest, ThePointerKeepsAimingAtTheTargetWhenTheBubbleIsPushedAside)
{
    juce::Component area;
    area.setBounds (0, 0, 1000, 300);
    juce::Component target;
    target.setBounds (950, 10, 40, 20);
    area.addAndMakeVisible (target);
    TooltipPopup popup;
    // Added hidden, so isVisible() below shows that showNextTo() made it visible.
    area.addChildComponent (popup);
    popup.setText ("Title", "A description");
    popup.showNextTo (area, target);

    ASSERT_TRUE (popup.isVisible());
    ASSERT_EQ (popup.getArrowSide(), TooltipPopup::arrowTop);
    EXPECT_EQ (popup.getArrowTarget(), target.getBounds());
    // The bubble stays 5 px inside the area.
    EXPECT_EQ (popup.getBounds().getRight() - TooltipPopup::outerMargin, 995);

    // The image starts fully transparent, so a pixel that paint() leaves alone has alpha 0.
    juce::Image image (juce::Image::ARGB, popup.getWidth(), popup.getHeight(), true);
    {
        juce::Graphics g (image);
        popup.paint (g);
    }

    // On the target's centre line the pointer is filled up to 2 px from its tip; 15 px aside it is not.
    const auto bubble = popup.findColour (0x3000052);
    // Target and popup share a parent, so subtracting the popup's x turns the target's centre into
    // an image column.
    const auto centreX = target.getBounds().getCentreX() - popup.getX();
    const auto tipY = TooltipPopup::outerMargin;
    EXPECT_EQ (image.getPixelAt (centreX, tipY + 2), bubble);
    EXPECT_EQ (image.getPixelAt (centreX, tipY + 9), bubble);
    EXPECT_EQ (image.getPixelAt (centreX - 15, tipY + 5).getAlpha(), 0);
}

TEST_F (TooltipPopupTest, SizesFollowTheTexts)
{
    TooltipPopup popup;
    const auto font = juce::Font ("<Sans-Serif>", "light", 17.0f);

    popup.setText ({}, "one\ntwo\nthree");
    EXPECT_EQ (popup.getIdealSize().getHeight(), 56 + 20) << "three lines at 17 px: 56.1 rounded";

    popup.setText ("Play", "one\nthe longest line\nthree");
    EXPECT_EQ (popup.getTitleText(), "PLAY");
    EXPECT_EQ (popup.getIdealSize().getHeight(), 17 + 10 + 56 + 20);
    // The widest line sets the width, not the whole text, with 20 px of padding on top.
    EXPECT_EQ (popup.getIdealSize().getWidth(), font.getStringWidth ("the longest line") + 20);

    popup.setText ({}, {});
    EXPECT_EQ (popup.getIdealSize(), Rect (0, 0, 20, 20));

    // Placed above a target (pointer at the bottom): the bubble is exactly 20 x 20.
    juce::Component area;
    area.setBounds (0, 0, 300, 300);
    area.addChildComponent (popup);
    popup.showNextTo (area.getLocalBounds(), { 140, 250, 20, 20 });
    ASSERT_EQ (popup.getArrowSide(), TooltipPopup::arrowBottom);
    EXPECT_EQ (popup.getContentBounds().getWidth(), 20);
    EXPECT_EQ (popup.getContentBounds().getHeight(), 20);
}

TEST_F (TooltipPopupTest, OnlyTheBubbleTakesClicks)
{
    juce::Component area;
    area.setBounds (0, 0, 600, 600);
    TooltipPopup popup;
    area.addChildComponent (popup);
    popup.setText ("Title", "Description");
    popup.showNextTo (area.getLocalBounds(), { 280, 50, 40, 40 });
    ASSERT_EQ (popup.getArrowSide(), TooltipPopup::arrowTop);

    const auto bubble = popup.getContentBounds();
    EXPECT_TRUE (popup.hitTest (bubble.getCentreX(), bubble.getCentreY()));
    EXPECT_TRUE (popup.hitTest (bubble.getX(), bubble.getY()));
    // getRight() is the first column past the bubble, so this pins the edge exactly.
    EXPECT_FALSE (popup.hitTest (bubble.getRight(), bubble.getCentreY())) << "outer margin";
    EXPECT_FALSE (popup.hitTest (bubble.getCentreX(), bubble.getY() - 5)) << "pointer";
    EXPECT_FALSE (popup.hitTest (2, 2)) << "shadow";
}
