/*
 * Paints a two-tone separator whose direction follows the component's shape and which lets mouse
 * clicks through.
 */
#include "features/libraryview/SeparatorLine.h"

namespace velmora::Lirado
{
SeparatorLine::SeparatorLine()
{
    setInterceptsMouseClicks (false, false);
}

void SeparatorLine::paint (juce::Graphics& g)
{
    // Only a colour set on this very component counts; one set on a parent under the same id is
    // passed over for the scheme's.
    const auto colourFor = [this] (int ownId, int schemeId)
    { return isColourSpecified (ownId) ? findColour (ownId) : findColour (schemeId); };

    const int width = getWidth();
    const int height = getHeight();

    // A square takes the vertical branch.
    if (width > height)
    {
        const int y = height / 2;
        g.setColour (colourFor (firstLineColourId, 0x3000021));
        g.fillRect (0, y, width, 1);
        g.setColour (colourFor (secondLineColourId, 0x3000022));
        g.fillRect (0, y + 1, width, 1);
    }
    else
    {
        const int x = width / 2;
        g.setColour (colourFor (firstLineColourId, 0x3000021));
        g.fillRect (x, 0, 1, height);
        g.setColour (colourFor (secondLineColourId, 0x3000022));
        g.fillRect (x + 1, 0, 1, height);
    }
}
} // namespace velmora::Lirado
