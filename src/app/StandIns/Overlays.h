#pragma once

// Stand-ins for the overlays until they land: each shows a small box with a title, a text and its
// buttons over the main window, and keeps the call order and callbacks the application frame relies on.
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado
{
class Application;
struct AmplitubeScanResult;

/** A closable stand-in panel with a title and a text, used for the start-up overlays. */
class StandInOverlay : public velmora::ColoredBox,
                       public velmora::OverlayPlacer::Overlay
{
public:
    StandInOverlay (const juce::String& name, const juce::String& title, const juce::String& text);

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Shows `overlay` centred over the main window (modal: backdrop click or Escape hides it). */
    static velmora::OverlayPlacer::HideToken showOverMainWindow (Application& application, std::unique_ptr<StandInOverlay> overlay,
                                                                  std::function<void()> onHidden);

private:
    juce::String title, text;
    juce::TextButton closeButton;
};

/** Reports an audio-device problem. */
class ChangeAudioSettingsOverlay : public StandInOverlay
{
public:
    ChangeAudioSettingsOverlay (Application& application, const juce::String& errorText);
};

/** First-start audio set-up. */
class InitialAudioSettingsOverlay : public StandInOverlay
{
public:
    explicit InitialAudioSettingsOverlay (Application& application);
};

namespace AmplitubeScanResultOverlay
{
/** Shows the search result; `onHidden` runs once it is hidden. */
velmora::OverlayPlacer::HideToken show (Application& application, const AmplitubeScanResult& result, std::function<void()> onHidden);
} // namespace AmplitubeScanResultOverlay
} // namespace velmora::Lirado
