#include "features/viewfeatures/LoopViewContentFactories.h"

#include "controllers/ViewStateController.h"
#include "features/FeatureHost.h"
#include "features/mainview/Feature.h"
#include "features/mainview/TimelineCalls.h"
#include "features/waveformview/LoopViewContent.h"

namespace velmora::Lirado::Features
{
namespace
{
/** A panel with a name, standing where a loop-view content goes. */
class PlainPanel : public juce::Component
{
public:
    explicit PlainPanel (const juce::String& nameToShow) { setName (nameToShow); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (0x300001c).darker (0.05f));
        g.setColour (findColour (0x3000002).withAlpha (0.6f));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (getName(), getLocalBounds().reduced (10), juce::Justification::centred, 1);
    }
};

/** The time line's calls connected to the view-state controller and the main window. */
MainView::TimelineCalls makeTimelineCalls (FeatureHost& app)
{
    using RT = juce::RelativeTime;
    const auto controller = [&app] { return app.getController<ViewStateController>(); };
    MainView::TimelineCalls calls;

    calls.setSelectedLoopBounds = [controller] (std::optional<juce::Range<RT>> range)
    {
        if (auto* c = controller())
            c->setSelectedLoopBounds (range);
    };
    calls.toggleTemporaryLoop = [controller] (RT time)
    {
        if (auto* c = controller())
            c->toggleTemporaryLoop (time);
    };
    calls.endTemporaryLoop = [controller]
    {
        if (auto* c = controller())
            c->endTemporaryLoop();
    };
    calls.increaseStepSize = [controller] (bool refit, RT time)
    {
        if (auto* c = controller())
            c->increaseStepSize (refit, time);
    };
    calls.decreaseStepSize = [controller] (bool refit, RT time)
    {
        if (auto* c = controller())
            c->decreaseStepSize (refit, time);
    };
    calls.stepLoop = [controller] (int kind, bool forward)
    {
        if (auto* c = controller())
            c->stepLoop (kind, forward ? 1 : 0);
    };
    calls.zoomInAt = [controller] (RT time)
    {
        if (auto* c = controller())
            c->zoomInAt (time);
    };
    calls.zoomOutAt = [controller] (RT time)
    {
        if (auto* c = controller())
            c->zoomOutAt (time);
    };
    calls.shiftLoop = [controller] (RT offset)
    {
        if (auto* c = controller())
            c->shiftLoop (offset);
    };
    calls.keepOverlay = [&app] (const velmora::OverlayPlacer::HideToken& token) { app.keepOverlay (token); };
    return calls;
}
} // namespace

std::unique_ptr<juce::Component> createPianoRollLoopViewContent (FeatureHost&)
{
    return std::make_unique<PlainPanel> ("Piano roll");
}

std::unique_ptr<juce::Component> createFocusLoopViewContent (FeatureHost&)
{
    return std::make_unique<PlainPanel> ("Focus");
}

std::unique_ptr<juce::Component> createWaveformLoopViewContent (FeatureHost& application)
{
    auto* mainView = application.getFeature<MainView::Feature>();

    if (mainView == nullptr)
        return std::make_unique<PlainPanel> ("Waveform");

    auto content = std::make_unique<WaveformView::LoopViewContent> (application, mainView->getWaveformDrawer());
    content->setCalls (makeTimelineCalls (application));
    return content;
}
} // namespace velmora::Lirado::Features
