/*
 * Gives the start-up overlays a shared way to open web links, show themselves and measure label
 * text.
 */
#include "app/Overlays/StartupOverlayParts.h"

#include "app/Application.h"
#include "app/OutsideApplications.h"
#include "app/Views/MainWindow.h"

namespace velmora::Lirado
{
WebLinkButton::WebLinkButton()
{
    setJustificationType (juce::Justification::centred);
    onOpen = &StartupOverlayParts::openWebLink;
}

void StartupOverlayParts::openWebLink (const juce::URL& address)
{
    // Passing true keeps the query part of the address.
    velmora::openWebAddress (address.toString (true));
}

velmora::OverlayPlacer::HideToken StartupOverlayParts::show (Application& application, std::unique_ptr<FullWindowOverlay> overlay,
                                                             std::function<void()> onHidden)
{
    // The overlay's ownership moves on here, so only the token is left to refer to it, for the
    // main window and the caller alike.
    auto token = FullWindowOverlay::showFullWindow (application, std::move (overlay), std::move (onHidden));
    application.getMainWindow().keepOverlay (token);
    return token;
}

int StartupOverlayParts::getTextWidth (const juce::Label& label)
{
    // Rounded up, so that the label is not a fraction of a pixel too narrow.
    return juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (label.getText()))) + label.getBorderSize().getLeftAndRight();
}
} // namespace velmora::Lirado
