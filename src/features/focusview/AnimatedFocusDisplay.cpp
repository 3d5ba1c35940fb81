/*
 * Shows focus points as moving dots under a selection overlay, with the work split over two
 * threads. The message thread collects size, level, tuning and colours into one struct and hands
 * it over under a lock. The rendering thread fades the last image into a spare one, draws the
 * current points there, swaps the two under the same lock and asks for a repaint. Painting the
 * component in turn releases the thread for its next frame. Stopping therefore has to wake the
 * thread from either of its two waits.
 */
#include "features/focusview/AnimatedFocusDisplay.h"

#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado::Features::FocusView
{
namespace
{
constexpr int backgroundColourId = 0x300003c;
constexpr int gridColourId = 0x300003d;
constexpr int topDotColourId = 0x3000015;
constexpr int bottomDotColourId = 0x300000f;
constexpr int selectionFrameColourId = 0x300003e;

/** The display's frequency axis over a pixel height handed to the rendering thread. */
class FixedFrequencyAxis : public FrequencyPositionManager
{
public:
    // Keeps a reference, so the settings must outlive the axis; paintPoints() creates it on the
    // stack for the length of one call.
    explicit FixedFrequencyAxis (const AnimatedFocusDisplay::FrameSettings& settingsToUse) : settings (settingsToUse) {}

    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, settings.height) }; }

    // Uses the same limits as the display's own axis, so dots drawn on the rendering thread line
    // up with the grid drawn on the message thread.
    juce::Range<MusicTheory::Frequency> getFrequencyRange() const override
    {
        return { MusicTheory::Frequency (AnimatedFocusDisplay::lowestFrequencyHz),
                 MusicTheory::Frequency (AnimatedFocusDisplay::highestFrequencyHz) };
    }

    MusicTheory::Frequency getTuningFrequency() const override { return settings.tuningFrequency; }

private:
    const AnimatedFocusDisplay::FrameSettings& settings;
};

double getLevelDb (double linearGain)
{
    return juce::Decibels::gainToDecibels (linearGain, -100.0);
}

double getMillisecondClock()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

//==============================================================================
AnimatedFocusDisplay::Renderer::Renderer (AnimatedFocusDisplay& displayToUse, FocusDataSource& sourceToUse)
    : display (displayToUse), source (sourceToUse)
{
}

AnimatedFocusDisplay::Renderer::~Renderer() = default;

// Reads the component's bounds and colours directly, which ties it to the message thread;
// paintPoints() gets the same kind of data through its settings argument instead.
void AnimatedFocusDisplay::Renderer::paintBackground (juce::Graphics& g)
{
    const auto bounds = display.getLocalBounds();
    g.setColour (display.findColour (backgroundColourId));
    g.fillRect (bounds);

    g.setColour (display.findColour (gridColourId));
    const auto width = bounds.getWidth();
    for (const auto fraction : { 0.25, 0.5, 0.75 })
        g.fillRect (juce::roundToInt (fraction * width), 0, 1, bounds.getHeight());

    double step = 10.0;
    for (double hz = 20.0; hz < highestFrequencyHz; hz += step)
    {
        // Widens the step at each power of ten: 90 is followed by 100, where the step becomes 100,
        // so the next line is 200. The 0.5 Hz margin absorbs rounding in the running sum.
        if (hz >= 10.0 * step - 0.5)
            step *= 10.0;

        const auto y = display.getRoundedYAtFrequency (MusicTheory::Frequency (hz));
        if (y >= bounds.getY() && y < bounds.getBottom())
            g.fillRect (0, y, width, 1);
    }
}

// Maps the level linearly from 30 dB below the reference (l = 0) to 5 dB above it (l = 1). With a
// reference of -20 dB the range is -50 to -15 dB, so a point at -32.5 dB has l = 0.5, a diameter
// of 0.25 * 55 = 13.75 pixels and is faded by about 0.15. l has no upper limit: 12 dB above the
// reference gives 1.2 and a dot of 79.2 pixels.
void AnimatedFocusDisplay::Renderer::paintPoints (juce::Graphics& g, const std::vector<FocusPoint>& points,
                                                  const FrameSettings& settings, int maxPointDiameter)
{
    if (settings.width < 1 || settings.height < 1)
        return;

    const FixedFrequencyAxis axis (settings);
    const auto low = settings.referenceLevelDb - 30.0;
    const auto high = juce::jmax (settings.referenceLevelDb + 5.0, low);
    const auto width = static_cast<double> (settings.width);
    const auto height = static_cast<float> (settings.height);

    for (const auto& point : points)
    {
        const auto hz = point.frequency.getHz();
        // Negated so that a NaN frequency is skipped too; the level test below works the same way.
        if (! (hz >= lowestFrequencyHz && hz < highestFrequencyHz))
            continue;

        const auto levelDb = getLevelDb (static_cast<double> (point.amplitude));
        if (! (levelDb > low) || ! std::isfinite (point.azimuth))
            continue;

        const auto l = high > low ? (levelDb - low) / (high - low) : 1.0;
        // Azimuth -1 lands on x = 0 and 1 on x = width; 0.5 on a 600-pixel display gives 450.
        // getAzimuthRangeOfXRange() is the inverse and has to change with it.
        const auto x = juce::roundToInt (width * (static_cast<double> (point.azimuth) + 1.0) / 2.0);
        const auto y = axis.getRoundedYAtFrequency (point.frequency);
        const auto colour = settings.topColour.interpolatedWith (settings.bottomColour, static_cast<float> (y) / height)
                                .interpolatedWith (juce::Colours::transparentBlack, static_cast<float> ((1.0 - std::sqrt (l)) / 2.0));
        const auto diameter = static_cast<float> (l * l * maxPointDiameter);

        g.setColour (colour);
        g.fillEllipse (static_cast<float> (x) - diameter / 2.0f, static_cast<float> (y) - diameter / 2.0f, diameter, diameter);
    }
}

//==============================================================================
AnimatedFocusDisplay::SoftwareRenderer::SoftwareRenderer (AnimatedFocusDisplay& displayToUse, FocusDataSource& sourceToUse)
    : Renderer (displayToUse, sourceToUse), juce::Thread ("velmora Lirado: Animated focus display")
{
}

// The thread must end first, since it uses this object's members and may post one more update just
// before it exits. Only then does cancelling leave no callback behind.
AnimatedFocusDisplay::SoftwareRenderer::~SoftwareRenderer()
{
    stop();
    cancelPendingUpdate();
}

void AnimatedFocusDisplay::SoftwareRenderer::setActive (bool shouldBeActive)
{
    if (shouldBeActive && ! isThreadRunning())
    {
        // stop() signals this event, and the signal stays set if the thread exits without waiting
        // on it. Without the reset, the first pause after a restart could end at once.
        wakeUp.reset();
        startThread();
    }
    else if (! shouldBeActive && isThreadRunning())
    {
        stop();
    }
}

bool AnimatedFocusDisplay::SoftwareRenderer::isActive() const
{
    return isThreadRunning();
}

// The thread may be in its frame pause (wakeUp) or waiting for a paint (notify), so both are
// released, after the exit flag is set so that the woken thread sees it. The -1 waits without a
// time limit.
void AnimatedFocusDisplay::SoftwareRenderer::stop()
{
    signalThreadShouldExit();
    wakeUp.signal();
    notify();
    stopThread (-1);
}

void AnimatedFocusDisplay::SoftwareRenderer::paint (juce::Graphics& g)
{
    paintBackground (g);

    {
        // Held while drawing, so the rendering thread can't swap this image out and begin to
        // overwrite it as its back buffer.
        const juce::ScopedLock lock (imageLock);
        if (isThreadRunning() && image.isValid())
            g.drawImageAt (image, 0, 0);
    }

    // Sent even if no image was drawn. If the thread is still in its frame pause, the notification
    // stays pending and its next wait (-1) returns at once.
    notify();
}

void AnimatedFocusDisplay::SoftwareRenderer::setFrameSettings (const FrameSettings& newSettings)
{
    const juce::ScopedLock lock (imageLock);
    settings = newSettings;
}

juce::Image AnimatedFocusDisplay::SoftwareRenderer::getFrontImage() const
{
    // The returned handle shares its pixels with the renderer: the next frame only reads them, but
    // the one after that reuses the image as its target.
    const juce::ScopedLock lock (imageLock);
    return image;
}

void AnimatedFocusDisplay::SoftwareRenderer::restartPicture (double nowMs)
{
    {
        const juce::ScopedLock lock (imageLock);
        image = {};
    }
    // An invalid back buffer makes renderFrame() allocate a new cleared pair.
    backBuffer = {};
    lastFrameMs = nowMs;
}

// Works on two images that change roles each frame, holding the lock only to copy handles and
// settings and to swap. Besides the fade by time, each frame applies the filter's gain, also
// decayFactor: after 50 ms a flat area keeps about 0.95 * 0.95 = 0.90.
void AnimatedFocusDisplay::SoftwareRenderer::renderFrame (double nowMs)
{
    FrameSettings frame;
    juce::Image front;
    {
        const juce::ScopedLock lock (imageLock);
        frame = settings;
        front = image;
    }

    if (frame.width < 1 || frame.height < 1)
        return;

    // Both images are created together, so they match in size; the filter would leave the back
    // buffer untouched if they differed.
    if (! front.isValid() || front.getWidth() != frame.width || front.getHeight() != frame.height || ! backBuffer.isValid())
    {
        // Both buffers start cleared at the new size: the picture restarts from blank.
        front = juce::Image (juce::Image::ARGB, frame.width, frame.height, true, juce::SoftwareImageType());
        backBuffer = juce::Image (juce::Image::ARGB, frame.width, frame.height, true, juce::SoftwareImageType());
    }

    // The previous frame, faded by the time that passed, is smeared into the other buffer; the
    // shown image is only read here, so painting may draw it meanwhile.
    afterglow.process (front, backBuffer, AfterglowFilter::getFadeForElapsedTime (decayFactor, nowMs - lastFrameMs));

    // Points are drawn after the filter, so new dots appear sharp and at full strength and begin
    // to fade with the next frame.
    source.copyFocusData (points);
    {
        juce::Graphics g (backBuffer);
        paintPoints (g, points, frame, maxPointDiameter);
    }

    {
        const juce::ScopedLock lock (imageLock);
        image = backBuffer;
    }
    // The image just replaced becomes the next target, which avoids an allocation per frame.
    backBuffer = front;
    lastFrameMs = nowMs;
    ++frameCount;
}

void AnimatedFocusDisplay::SoftwareRenderer::run()
{
    // Done on this thread because the back buffer and the frame time have no lock.
    restartPicture (getMillisecondClock());

    while (! threadShouldExit())
    {
        renderFrame (getMillisecondClock());
        // Repainting belongs on the message thread, where handleAsyncUpdate() runs.
        triggerAsyncUpdate();

        // At most framesPerSecond frames, and a new one only after the last one was painted.
        wakeUp.wait (juce::roundToInt (1000.0 / framesPerSecond));
        if (threadShouldExit())
            break;
        // Waits for the notify() in paint(), so a display that isn't painted costs no rendering.
        // The time spent here counts as elapsed for the next frame: after 5 seconds the fade is
        // 0.95 ^ 100, about 0.006, and hardly anything of the old picture remains.
        wait (-1);
    }
}

void AnimatedFocusDisplay::SoftwareRenderer::handleAsyncUpdate()
{
    display.repaint();
}

//==============================================================================
AnimatedFocusDisplay::AnimatedFocusDisplay (velmora::ApplicationContext& applicationToUse, FocusDataSource& source)
    : renderer (std::make_unique<SoftwareRenderer> (*this, source)), application (applicationToUse)
{
    setInterceptsMouseClicks (false, true);
    // Tells JUCE to skip what lies behind, so paint() must cover every pixel; the background fill
    // does that as long as its colour is opaque.
    setOpaque (true);

    auto& analysis = application.getModel().getFile().analysis;
    // These are the two model values that makeFrameSettings() reads; another one used there would
    // have to be listened to as well.
    listenTo (analysis.rms, analysis.tuningFrequency);
    updateFrameSettings();
}

AnimatedFocusDisplay::~AnimatedFocusDisplay()
{
    // Declared first among the members, the renderer would otherwise be destroyed last, with its
    // thread still running while the other members go.
    renderer.reset();
}

void AnimatedFocusDisplay::setActive (bool shouldBeActive)
{
    renderer->setActive (shouldBeActive);
}

bool AnimatedFocusDisplay::isActive() const
{
    return renderer->isActive();
}

void AnimatedFocusDisplay::setSelection (juce::Rectangle<int> newSelection)
{
    selection = newSelection;
    repaint();
}

// On a 400-pixel display, x from 100 to 300 gives -0.5 to 0.5. The result isn't limited to -1 .. 1
// if the rectangle reaches past the display.
juce::Range<double> AnimatedFocusDisplay::getAzimuthRangeOfXRange (juce::Rectangle<int> r) const
{
    if (getWidth() < 1)
        return { -1.0, 1.0 };

    const auto width = static_cast<double> (getWidth());
    const auto start = 2.0 * r.getX() / width - 1.0;
    return { start, juce::jmax (start, 2.0 * (r.getX() + r.getWidth()) / width - 1.0) };
}

juce::Range<int> AnimatedFocusDisplay::getPixelRange() const
{
    return { 0, juce::jmax (0, getHeight()) };
}

juce::Range<MusicTheory::Frequency> AnimatedFocusDisplay::getFrequencyRange() const
{
    return { MusicTheory::Frequency (lowestFrequencyHz), MusicTheory::Frequency (highestFrequencyHz) };
}

MusicTheory::Frequency AnimatedFocusDisplay::getTuningFrequency() const
{
    const auto tuning = application.getModel().getFile().analysis.tuningFrequency.get();
    return tuning.getHz() > 0.0 ? tuning : MusicTheory::Frequency (440.0);
}

AnimatedFocusDisplay::FrameSettings AnimatedFocusDisplay::makeFrameSettings() const
{
    FrameSettings frame;
    frame.width = getWidth();
    frame.height = getHeight();
    frame.referenceLevelDb = getLevelDb (application.getModel().getFile().analysis.rms.get().getGain());
    frame.tuningFrequency = getTuningFrequency();
    frame.topColour = findColour (topDotColourId);
    frame.bottomColour = findColour (bottomDotColourId);
    return frame;
}

// Replaces the whole struct at once, so a frame never mixes old and new values. The callbacks
// below all lead here.
void AnimatedFocusDisplay::updateFrameSettings()
{
    renderer->setFrameSettings (makeFrameSettings());
}

void AnimatedFocusDisplay::paint (juce::Graphics& g)
{
    renderer->paint (g);

    auto& model = application.getModel();
    const auto& viewState = model.getFile().viewState;
    const auto width = getWidth();
    const auto height = getHeight();

    if (viewState.loopViewContent.get() == Model::ViewState::LoopViewContent::pianoRoll)
    {
        const auto band = getRoundedYRangeOfFrequencyRange (viewState.spectrogramRangePreview.get());
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (0, band.getStart(), width, band.getLength());
    }

    const auto& focus = model.getFile().engineState.focus;
    if (! focus.isEnabled() || selection.getWidth() < 1 || selection.getHeight() < 1)
        return;

    const auto inverted = focus.isInverted();
    const auto& s = selection;

    if (inverted)
    {
        g.setColour (juce::Colours::black.withAlpha (0.9f));
        g.fillRect (s);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The strips above and below span the full width and the side strips only the selection's
        // height, so none overlap and no area is darkened twice. For a selection at (100, 50) of
        // 200 x 100 in a 400 x 300 display, the side strips are each 100 x 100.
        g.fillRect (0, 0, width, s.getY());
        g.fillRect (0, s.getBottom(), width, height - s.getBottom());
        g.fillRect (0, s.getY(), s.getX(), s.getHeight());
        g.fillRect (s.getRight(), s.getY(), width - s.getRight(), s.getHeight());
    }

    // Drawn after the shading so that the frame stays undimmed.
    g.setColour (findColour (selectionFrameColourId).withAlpha (inverted ? 0.5f : 1.0f));
    g.drawRect (s, 2);
}

void AnimatedFocusDisplay::resized()
{
    updateFrameSettings();
}

void AnimatedFocusDisplay::lookAndFeelChanged()
{
    updateFrameSettings();
}

// A new parent can bring a different look-and-feel, and with it other dot colours.
void AnimatedFocusDisplay::parentHierarchyChanged()
{
    updateFrameSettings();
}

void AnimatedFocusDisplay::colourChanged()
{
    updateFrameSettings();
}

void AnimatedFocusDisplay::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    updateFrameSettings();
}
} // namespace velmora::Lirado::Features::FocusView
