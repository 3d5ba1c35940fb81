#include "app/StandIns/SeparatorLine.h"

namespace velmora::Lirado
{
void SeparatorLine::paint (juce::Graphics& g)
{
    // A dark and a light line side by side, centred across the short side.
    const auto bounds = getLocalBounds().toFloat();
    const bool horizontal = bounds.getWidth() >= bounds.getHeight();
    const auto centre = horizontal ? bounds.getCentreY() : bounds.getCentreX();
    const auto first = std::floor (centre) - 1.0f;

    for (int i = 0; i < 2; ++i)
    {
        g.setColour (findColour (i == 0 ? 0x3000021 : 0x3000022));

        if (horizontal)
            g.fillRect (bounds.getX(), first + (float) i, bounds.getWidth(), 1.0f);
        else
            g.fillRect (first + (float) i, bounds.getY(), 1.0f, bounds.getHeight());
    }
}
} // namespace velmora::Lirado
