/*
 * Turns play positions into the x of a cursor line, and shows, moves or hides that line over the
 * layer. Times arrive from the display's frames while there is a screen and a play clock,
 * otherwise from the engine state's position reports; both end in Impl::updateCursor(), which
 * remembers the last x in lastX. The value hiddenX there means that no position is shown, and the
 * code that shows the line or reads its time tests for it. Showing or hiding the layer starts or
 * stops both sources together.
 */
#include "features/mainview/PlayCursorLayer.h"

#include "features/mainview/TimePositionManager.h"
#include "model/Model.h"

#include <limits>

namespace velmora::Lirado::Features::MainView
{
CursorLine::CursorLine()
{
    // Moving the cursor then redraws the stored image instead of running paint() with its
    // gradients at each new x.
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void CursorLine::paint (juce::Graphics& g)
{
    const auto glow = juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f).withAlpha (0.4f);
    const auto height = static_cast<float> (getHeight());

    // The left glow grows over x 0 to 3 and the right one fades over x 5 to 10. The white line
    // from 4 to 6 is drawn last because it covers the first pixel of the right glow.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f, glow, 3.0f, 0.0f, false));
    g.fillRect (0.0f, 0.0f, 3.0f, height);
    g.setGradientFill (juce::ColourGradient (glow, 5.0f, 0.0f, juce::Colours::transparentBlack, 10.0f, 0.0f, false));
    g.fillRect (5.0f, 0.0f, 5.0f, height);
    g.setColour (juce::Colours::white);
    g.fillRect (4.0f, 0.0f, 2.0f, height);
}

//==============================================================================
class PlayCursorLayer::Impl : public TimePositionManager,
                              public Model::EngineState::Listener
{
public:
    Impl (PlayCursorLayer& ownerToUse, velmora::ApplicationContext& applicationToUse)
        : application (applicationToUse), model (application.getModel()), owner (ownerToUse)
    {
    }

    ~Impl() override { stopListening(); }

    Model::EngineState& getEngineState() { return model.getFile().engineState; }

    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, owner.getWidth()) }; }

    juce::Range<juce::RelativeTime> getTimeRange() const override
    {
        return followsZoomBounds ? model.getFile().viewState.zoomBounds.get() : explicitTimeRange;
    }

    void startListening()
    {
        if (! isListening)
        {
            getEngineState().addListener (this);
            frames = std::make_unique<juce::VBlankAttachment> (&owner, [this] { frameIsDue(); });
        }
        isListening = true;
    }

    void stopListening()
    {
        // The flag makes a second call harmless, which is needed because the layer's destructor
        // and then ~Impl() both call this.
        if (isListening)
        {
            frames.reset();
            getEngineState().removeListener (this);
        }
        isListening = false;
    }

    /** True while the frames of the display place the cursor: on screen, with a play clock. */
    bool followsFrames() const
    {
        return frames != nullptr && owner.getPeer() != nullptr && model.getFile().engineState.getPlayClock() != nullptr;
    }

    void frameIsDue()
    {
        if (followsFrames() && getEngineState().isPlaying())
            updateCursor (getEngineState().getPlayPositionAt (juce::Time::getMillisecondCounterHiRes()));
    }

    void updateCursor (juce::RelativeTime time)
    {
        const auto x = getRoundedXAtTime (time);

        // Playback is tested here too because setTimeRange() and updateCursorAt() can call in
        // while the song is stopped.
        if (x < 0 || x >= owner.getWidth() || ! model.getFile().engineState.isPlaying())
        {
            cursorLine.setVisible (false);
            // Shown again wherever it reappears, also at the x it left.
            lastX = hiddenX;
            return;
        }

        if (x == lastX)
            return;

        cursorLine.setVisible (true);
        cursorLine.setBounds (x - 3, 0, CursorLine::width, owner.getHeight());
        lastX = x;
    }

    void playPositionChanged (const juce::RelativeTime& position) override
    {
        // The reported positions come every 25 ms; the frames come more often and know better.
        if (! followsFrames())
            updateCursor (position);
    }

    void playbackStateChanged (bool isPlaying) override
    {
        // When playback starts, this places the line at the current position, and when it stops,
        // hides it. The test of lastX keeps the line hidden if the position lies outside the
        // layer.
        updateCursor (model.getFile().engineState.getPlayPosition());
        cursorLine.setVisible (isPlaying && lastX != hiddenX);
    }

    // Cannot collide with a real x, since updateCursor() turns away negative ones before storing.
    static constexpr int hiddenX = std::numeric_limits<int>::min();

    velmora::ApplicationContext& application;
    Model::Model& model;
    bool followsZoomBounds = true;
    juce::Range<juce::RelativeTime> explicitTimeRange;
    PlayCursorLayer& owner;
    CursorLine cursorLine;
    int lastX = hiddenX;
    bool isListening = false;
    std::unique_ptr<juce::VBlankAttachment> frames;
};

PlayCursorLayer::PlayCursorLayer (velmora::ApplicationContext& application)
    : impl (std::make_unique<Impl> (*this, application))
{
    setInterceptsMouseClicks (false, false);
    impl->cursorLine.setVisible (false);
    addAndMakeVisible (impl->cursorLine);
    impl->cursorLine.setVisible (false);

    if (isVisible())
        impl->startListening();
}

PlayCursorLayer::~PlayCursorLayer()
{
    impl->stopListening();
}

void PlayCursorLayer::setTimeRange (juce::Range<juce::RelativeTime> range)
{
    // Cleared before the comparison: explicitTimeRange starts empty, so an empty first range
    // returns early below but must still end the following of the zoom bounds.
    impl->followsZoomBounds = false;

    if (range == impl->explicitTimeRange)
        return;

    impl->explicitTimeRange = range;
    // Without this reset updateCursor() would return early where the new range happens to give the
    // same x.
    impl->lastX = Impl::hiddenX;
    impl->updateCursor (impl->model.getFile().engineState.getPlayPosition());
}

void PlayCursorLayer::updateCursor (juce::RelativeTime time)
{
    impl->updateCursor (time);
}

void PlayCursorLayer::updateCursorAt (double millisecondCounter)
{
    impl->updateCursor (impl->getEngineState().getPlayPositionAt (millisecondCounter));
}

std::optional<juce::RelativeTime> PlayCursorLayer::getCursorTime() const
{
    if (! impl->cursorLine.isVisible() || impl->lastX == Impl::hiddenX)
        return std::nullopt;

    return impl->getTimeAtPixel (impl->lastX);
}

CursorLine& PlayCursorLayer::getCursorLine()
{
    return impl->cursorLine;
}

void PlayCursorLayer::visibilityChanged()
{
    if (isVisible())
        impl->startListening();
    else
        impl->stopListening();
}
} // namespace velmora::Lirado::Features::MainView
