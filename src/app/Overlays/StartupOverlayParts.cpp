#include "app/Overlays/StartupOverlayParts.h"

#include "app/Application.h"
#include "app/OutsideApplications.h"
#include "app/Views/MainWindow.h"

namespace velmora::Lirado
{
WebLinkButton::WebLinkButton()
{
    setJustificationType (juce::Justification::centred);
}

void WebLinkButton::clicked()
{
    // The framework's own click handling would launch the browser through a shell.
    if (onOpen != nullptr)
        onOpen (getURL());
    else
        velmora::openWebAddress (getURL().toString (true));
}

velmora::OverlayPlacer::HideToken StartupOverlayParts::show (Application& application, std::unique_ptr<FullWindowOverlay> overlay,
                                                             std::function<void()> onHidden)
{
    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::passThrough;
    options.placement = [] (const juce::Component& target)
    { return velmora::OverlayPlacer::Coordinates::inTarget (target.getLocalBounds()); };
    options.onHidden = std::move (onHidden);

    auto token = velmora::OverlayPlacer::show (std::move (overlay), application.getMainWindowComponent(), std::move (options));
    application.getMainWindow().keepOverlay (token);
    return token;
}

void StartupOverlayParts::styleLabel (juce::Label& label, int colourId, float height)
{
    label.setColour (juce::Label::textColourId, label.findColour (colourId));
    label.setFont (juce::Font (height, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (1.0f);
}

int StartupOverlayParts::getTextWidth (const juce::Label& label)
{
    return juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (label.getText()))) + label.getBorderSize().getLeftAndRight();
}
} // namespace velmora::Lirado
