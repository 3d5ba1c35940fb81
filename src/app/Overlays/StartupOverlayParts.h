#pragma once

#include "overlays/FullWindowOverlay.h"
#include "overlays/LinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class Application;

/** A hyperlink button that opens its address through the desktop's opener (http and https only),
    never through a shell. Tests replace `onOpen`. [message thread] */
class WebLinkButton : public LinkButton
{
public:
    WebLinkButton();
};

namespace StartupOverlayParts
{
/** Opens `address` through the desktop's opener (http and https only), never through a shell. */
void openWebLink (const juce::URL& address);

/** Shows `overlay` over the whole main window of `application` (pass-through mode), with
    `onHidden` run once when it is hidden by whatever means, and hands its token to the main window.
    Allocates. */
velmora::OverlayPlacer::HideToken show (Application& application, std::unique_ptr<FullWindowOverlay> overlay,
                                        std::function<void()> onHidden = {});

/** The width of `label`'s text in its font, plus its borders. */
int getTextWidth (const juce::Label& label);
} // namespace StartupOverlayParts
} // namespace velmora::Lirado
