#include "features/mainview/MainWindowContent.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** Share of the height that the loop-view slot takes, at the bottom. */
constexpr float loopViewShare = 0.6f;
} // namespace

MainWindowContent::MainWindowContent() = default;

MainWindowContent::~MainWindowContent()
{
    setLoopViewContent (nullptr);
}

void MainWindowContent::initialise (FeatureHost&, WaveformDrawer&)
{
    initialised = true;
    repaint();
}

void MainWindowContent::setLoopViewContent (juce::Component* component)
{
    if (component == loopViewContent.getComponent())
        return;

    if (loopViewContent != nullptr)
        removeChildComponent (loopViewContent.getComponent());

    loopViewContent = component;

    if (component != nullptr)
    {
        addAndMakeVisible (component);
        resized();
    }
}

juce::Component* MainWindowContent::getLoopViewContent() const noexcept
{
    return loopViewContent.getComponent();
}

juce::Rectangle<int> MainWindowContent::getPlayButtonScreenBounds() const { return {}; }
juce::Rectangle<int> MainWindowContent::getMetronomeButtonScreenBounds() const { return {}; }

bool MainWindowContent::isInitialised() const noexcept { return initialised; }

void MainWindowContent::paint (juce::Graphics& g)
{
    if (! initialised)
        return;

    g.fillAll (findColour (0x300001c));
    g.setColour (findColour (0x3000002));
    g.setFont (juce::Font (17.0f));
    const auto textArea = getLocalBounds().withHeight (juce::roundToInt ((float) getHeight() * (1.0f - loopViewShare)));
    g.drawFittedText (TRANS ("labelDropAudioFileHere"), textArea.reduced (20), juce::Justification::centred, 2);
}

void MainWindowContent::resized()
{
    if (loopViewContent != nullptr)
    {
        auto area = getLocalBounds();
        loopViewContent->setBounds (area.removeFromBottom (juce::roundToInt ((float) getHeight() * loopViewShare)));
    }
}
} // namespace velmora::Lirado::Features::MainView
