/*
 * Looks up the help texts of a component once, at construction, and draws a box for it: filled and
 * framed normally, frame only while highlighted, so that what lies below shows through.
 */
#include "features/help/TooltipClientMarker.h"

#include "features/help/TooltipInfo.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int fillColourId = 0x300004e;
constexpr int frameColourId = 0x300004f;
constexpr int highlightedFrameColourId = 0x3000050;
} // namespace

TooltipClientMarker::TooltipClientMarker (velmora::ApplicationContext& application, juce::Component& targetToMark)
    : target (&targetToMark),
      app (application)
{
    // The empty position turns the sibling search off, so a target without texts of its own takes
    // those of its nearest parent that has some.
    const auto info = Help::findTooltipFor (app, &targetToMark, true, {});
    title = info.title;
    description = info.description;
}

void TooltipClientMarker::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    repaint();
}

void TooltipClientMarker::paint (juce::Graphics& g)
{
    if (! highlighted)
    {
        g.setColour (findColour (fillColourId));
        g.fillRect (getLocalBounds());
    }

    g.setColour (findColour (highlighted ? highlightedFrameColourId : frameColourId));
    g.drawRect (getLocalBounds(), frameThickness);
}
} // namespace velmora::Lirado::Features::HelpOverlays
