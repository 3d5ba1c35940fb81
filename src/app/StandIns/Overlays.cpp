#include "app/StandIns/Overlays.h"

#include "app/Application.h"
#include "app/StandIns/Controllers.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
juce::Rectangle<int> centredBox (const juce::Component& target, int width, int height)
{
    return target.getLocalBounds().withSizeKeepingCentre (juce::jmin (width, target.getWidth()), juce::jmin (height, target.getHeight()));
}

void drawTitleAndText (juce::Graphics& g, juce::Component& box, const juce::String& title, const juce::String& text, juce::Colour titleColour)
{
    auto area = box.getLocalBounds().reduced (20, 16);
    g.setColour (titleColour);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawFittedText (title, area.removeFromTop (28), juce::Justification::centredLeft, 1);
    g.setColour (box.findColour (0x300001d));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (text, area.withTrimmedBottom (40), juce::Justification::topLeft, 4);
}
} // namespace

//==============================================================================
StandInOverlay::StandInOverlay (const juce::String& name, const juce::String& titleToShow, const juce::String& textToShow)
    : velmora::ColoredBox (0x300001c),
      title (titleToShow),
      text (textToShow)
{
    setName (name);
    closeButton.setButtonText (TRANS ("labelOk"));
    closeButton.onClick = [this] { hide (true); };
    addAndMakeVisible (closeButton);
}

void StandInOverlay::resized()
{
    closeButton.setBounds (getLocalBounds().reduced (20, 14).removeFromBottom (30).removeFromRight (100));
}

void StandInOverlay::paint (juce::Graphics& g)
{
    velmora::ColoredBox::paint (g);
    drawTitleAndText (g, *this, title, text, findColour (0x300001d));
}

velmora::OverlayPlacer::HideToken StandInOverlay::showOverMainWindow (Application& application, std::unique_ptr<StandInOverlay> overlay,
                                                                       std::function<void()> onHidden)
{
    StandIns::log ("show " + overlay->getName());

    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::modal;
    options.placement = [] (const juce::Component& target)
    { return velmora::OverlayPlacer::Coordinates::inTarget (centredBox (target, 520, 200)); };
    options.backdropPainter = [] (juce::Component& backdrop, juce::Graphics& g)
    { g.fillAll (backdrop.findColour (0x3000000).withAlpha (0.5f)); };
    options.onHidden = std::move (onHidden);
    return velmora::OverlayPlacer::show (std::move (overlay), application.getMainWindow(), std::move (options));
}

ChangeAudioSettingsOverlay::ChangeAudioSettingsOverlay (Application&, const juce::String& errorText)
    : StandInOverlay ("ChangeAudioSettingsOverlay", TRANS ("labelAudioSettings"), errorText)
{
    StandIns::log ("show ChangeAudioSettingsOverlay " + errorText);
}

InitialAudioSettingsOverlay::InitialAudioSettingsOverlay (Application&)
    : StandInOverlay ("InitialAudioSettingsOverlay", TRANS ("labelInitialAudioSetup"), TRANS ("msgConfigureAudioSetup"))
{
    StandIns::log ("show InitialAudioSettingsOverlay");
}

velmora::OverlayPlacer::HideToken AmplitubeScanResultOverlay::show (Application& application, const AmplitubeScanResult& result,
                                                                    std::function<void()> onHidden)
{
    const auto text = result.status == 1 ? TRANS ("labelAmplitubeFound") : result.status == 2 ? TRANS ("labelAmplitubeInstallationDefect") : TRANS ("labelAmplitubeNotInstalled");
    auto overlay = std::make_unique<StandInOverlay> ("AmplitubeScanResultOverlay", TRANS ("labelScanningForAmplitube"), text);
    return StandInOverlay::showOverMainWindow (application, std::move (overlay), std::move (onHidden));
}

} // namespace velmora::Lirado
