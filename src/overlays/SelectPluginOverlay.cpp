#include "overlays/SelectPluginOverlay.h"

namespace velmora::Lirado
{
SelectPluginOverlay::SelectPluginOverlay (ControllerHost& application, std::function<void()> onCloseToUse)
    : onClose (std::move (onCloseToUse)),
      title ("title", juce::translate ("labelSelectPluginLabel").toUpperCase()),
      closeButton (juce::translate ("labelCancel"))
{
    juce::ignoreUnused (application);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (28.0f));
    title.setColour (juce::Label::textColourId, findColour (0x3000054, true));
    closeButton.setName ("close");
    closeButton.onClick = [this]
    {
        juce::MessageManager::callAsync ([page = juce::Component::SafePointer<SelectPluginOverlay> (this)]
                                         {
                                             if (page == nullptr || ! page->onClose)
                                                 return;

                                             // The call may delete the page, and with it the function.
                                             const auto callback = page->onClose;
                                             callback();
                                         });
    };
    addAndMakeVisible (title);
    addAndMakeVisible (closeButton);
}

SelectPluginOverlay::~SelectPluginOverlay() = default;

void SelectPluginOverlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0x3000000, true));
}

void SelectPluginOverlay::resized()
{
    auto area = getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), 400), juce::jmin (getHeight(), 110));
    title.setBounds (area.removeFromTop (35));
    area.removeFromTop (40);
    closeButton.setBounds (area.removeFromTop (35).withSizeKeepingCentre (80, 35));
}
} // namespace velmora::Lirado
