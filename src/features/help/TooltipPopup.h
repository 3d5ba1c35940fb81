#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::HelpOverlays
{
/** The speech bubble of the help mode: a dark rectangle with a title line (shown in capitals) and a
    description, and a triangular pointer aimed at the control it describes. The owner creates it as
    a hidden child of the component inside which it may appear (the placement area), sets its texts
    and asks it to place itself next to a target. [message thread] */
class TooltipPopup : public juce::Component
{
public:
    /** Where the pointer sits, by the side of the bubble. */
    enum ArrowSide
    {
        arrowTop = 0,    ///< popup below the target
        arrowBottom = 1, ///< popup above the target
        arrowLeft = 2,   ///< popup right of the target
        arrowRight = 3   ///< popup left of the target
    };

    /** The result of the placement: the popup's bounds in the area's coordinates and the pointer side. */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        int arrowSide = arrowTop;
    };

    /** Pointer depth, pointer base width, margin around the bubble and inner margin, in pixels. */
    static constexpr int arrowDepth = 10, arrowWidth = 20, outerMargin = 10, innerMargin = 10;
    /** Gap between title and description, distance kept from the target and from the area's edges. */
    static constexpr int titleGap = 10, targetDistance = 10, edgeDistance = 5;

    /** A hidden popup with empty texts; the labels use the light sans-serif font at 17 px. [allocates] */
    TooltipPopup();
    ~TooltipPopup() override;

    /** Shows `title` in capitals and `description` (lines split at "\n"); neither moves nor resizes
        the popup. */
    void setText (const juce::String& title, const juce::String& description);

    /** Places the popup next to `target` inside `area` (normally its parent), makes it visible and
        brings it to the front without taking the focus. The target's rectangle is its bounds in its
        own parent converted into the area's coordinates. */
    void showNextTo (juce::Component& area, juce::Component& target);

    /** The same placement for a target rectangle `targetInArea` inside an area whose local bounds are
        `areaBounds` (both in the area's coordinates); the popup's bounds are set in its parent's
        coordinates, which must be those of the area. */
    void showNextTo (juce::Rectangle<int> areaBounds, juce::Rectangle<int> targetInArea);

    /** The bubble's size (without pointer and outer margin) for the current texts: the widest line
        plus 20 by the text block's height plus 20. */
    juce::Rectangle<int> getIdealSize() const;

    /** The bubble in local coordinates: the local bounds less the pointer on its side, reduced by
        the outer margin. */
    juce::Rectangle<int> getContentBounds() const;

    /** The pointer side of the last placement (`arrowTop` before the first). */
    int getArrowSide() const noexcept { return arrowSide; }

    /** The target of the last placement, in the parent's coordinates. */
    juce::Rectangle<int> getArrowTarget() const noexcept { return arrowTarget; }

    /** The texts as shown. */
    juce::String getTitleText() const;
    juce::String getDescriptionText() const;

    /** Where a popup of `idealSize` goes next to `targetInArea` inside `areaBounds`. */
    static Placement computePlacement (juce::Rectangle<int> areaBounds, juce::Rectangle<int> targetInArea,
                                       juce::Rectangle<int> idealSize);

    /** Clicks only on the bubble; pointer, margin and shadow let them through. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    int getTitleHeight() const;
    int getGap() const;
    int getDescriptionHeight() const;

    juce::Label titleLabel;
    juce::Label descriptionLabel;
    int arrowSide = arrowTop;
    juce::Rectangle<int> arrowTarget;
    juce::DropShadowEffect shadow;

    JUCE_DECLARE_NON_COPYABLE (TooltipPopup)
};
} // namespace velmora::Lirado::Features::HelpOverlays
