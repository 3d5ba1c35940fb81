#pragma once

#include "appearance/TextButtons.h"
#include "kit/OverlayPlacer.h"
#include "overlays/preferences/PluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado
{
class ControllerHost;

/** The plug-in window's settings content: the title, the plug-in page in its embedded form, OK
    (enabled after the first change of the choice; stores it) and Cancel (stores nothing). Both
    buttons then call the close callback through the message loop, and only while the overlay still
    exists. [message thread] */
class SelectPluginOverlay : public juce::Component,
                            public velmora::OverlayPlacer::Overlay
{
public:
    SelectPluginOverlay (ControllerHost& application, std::function<void()> onClose);
    ~SelectPluginOverlay() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    Features::Preferences::PluginSettings& getPage() noexcept { return page; }
    juce::Button& getOkButton() noexcept { return okButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void postClose();

    std::function<void()> onClose;
    juce::Label titleLabel;
    Features::Preferences::PluginSettings page;
    Appearance::OverlayButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE (SelectPluginOverlay)
};
} // namespace velmora::Lirado
