#pragma once

#include "controllers/ControllerHost.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado
{
/** Stand-in for the plug-in setup page until the real page lands: a title and a Cancel button that
    finishes the page. [message thread] */
class SelectPluginOverlay : public juce::Component,
                            public velmora::OverlayPlacer::Overlay
{
public:
    /** `onClose` is called, through the message queue and only while the page exists, when the user
        closes the page. */
    SelectPluginOverlay (ControllerHost& application, std::function<void()> onClose);
    ~SelectPluginOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::function<void()> onClose;
    juce::Label title;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (SelectPluginOverlay)
};
} // namespace velmora::Lirado
