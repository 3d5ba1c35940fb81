#pragma once

#include "features/focusview/AfterglowFilter.h"
#include "features/focusview/FocusViewServices.h"
#include "features/mainview/FrequencyPositionManager.h"
#include "kit/ApplicationContext.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::FocusView
{
/** The moving picture of the focus view: every focus point of the engine becomes a glowing dot,
    placed across by its stereo position (left edge hard left, right edge hard right) and up by its
    frequency on a logarithmic axis from 50 Hz (bottom) to 8000 Hz (top); louder points give bigger,
    more opaque dots, and the picture fades and smears into an after-glow. Over it the display
    darkens what lies outside the focus selection (or, inverted, the selection itself) and frames
    the selection.

    The picture is rendered by a thread of its own into an off-screen image while the display is
    active (see setActive); painting only copies that image. The thread never reads the model or the
    component: the message thread hands it the display size, the song's reference level, the tuning
    and the dot colours (see FrameSettings), refreshed whenever one of them changes.

    Takes no mouse clicks itself; its children may. [message thread unless stated] */
class AnimatedFocusDisplay : public juce::Component,
                             public FrequencyPositionManager,
                             private velmora::ModelPropertyListener
{
public:
    /** Lowest frequency shown (bottom edge), in hertz. */
    static constexpr double lowestFrequencyHz = 50.0;
    /** Frequency of the top edge, in hertz (not itself drawn). */
    static constexpr double highestFrequencyHz = 8000.0;

    /** What the rendering thread needs to draw a frame, copied from the message thread. */
    struct FrameSettings
    {
        /** Size of the display in pixels. */
        int width = 0, height = 0;
        /** The song's RMS level in dB (-100 for silence); dots from 30 dB below it are drawn. */
        double referenceLevelDb = -100.0;
        /** The song's tuning reference. */
        MusicTheory::Frequency tuningFrequency { 440.0 };
        /** Dot colour at 8000 Hz (colour 0x3000015) and at 50 Hz (colour 0x300000f). */
        juce::Colour topColour, bottomColour;
    };

    /** Draws the moving picture. */
    class Renderer
    {
    public:
        virtual ~Renderer();

        /** Starts (true) or stops (false) rendering. [message thread] */
        virtual void setActive (bool shouldBeActive) = 0;

        /** Paints the background and, while rendering, the latest frame. [message thread] */
        virtual void paint (juce::Graphics& g) = 0;

        /** Fills the display with colour 0x300003c and draws the grid in colour 0x300003d: vertical
            lines at a quarter, half and three quarters of the width, horizontal lines at 20 .. 90,
            100 .. 900, 1000 .. 7000 Hz where they fall inside. [message thread] */
        void paintBackground (juce::Graphics& g);

        /** Draws `points` as dots for a display described by `settings`: points from 50 Hz up to
            (not including) 8000 Hz and louder than the reference level - 30 dB; the level above that
            bound, l = (dB - low) / 35, gives the diameter l² * maxPointDiameter and the opacity; the
            colour goes from the top colour to the bottom colour with the height. [any thread] */
        static void paintPoints (juce::Graphics& g, const std::vector<FocusPoint>& points, const FrameSettings& settings,
                                 int maxPointDiameter);

        /** Frames per second at most. */
        const int framesPerSecond = 20;
        /** Brightness kept per 50 ms, and the gain of the smear. */
        const float decayFactor = 0.95f;
        /** Diameter in pixels of a dot 5 dB above the reference level. */
        const int maxPointDiameter = 55;

    protected:
        Renderer (AnimatedFocusDisplay& display, FocusDataSource& source);

        AnimatedFocusDisplay& display;
        FocusDataSource& source;
        /** The latest points, reused from frame to frame. [rendering thread] */
        std::vector<FocusPoint> points;
    };

    /** Renders in software on the thread "velmora Lirado: Animated focus display" at most 20 times a
        second, and only after the previous frame was painted. Each start begins from a blank picture;
        a change of the display's size starts again from blank. */
    class SoftwareRenderer : public Renderer,
                             private juce::Thread,
                             private juce::AsyncUpdater
    {
    public:
        SoftwareRenderer (AnimatedFocusDisplay& display, FocusDataSource& source);

        /** Stops the thread (waiting for it) first. */
        ~SoftwareRenderer() override;

        /** Starts the thread when it is not running, or stops it and waits for it when it runs. */
        void setActive (bool shouldBeActive) override;

        /** True while the thread runs. [any thread] */
        bool isActive() const;

        /** paintBackground, then the latest frame while the thread runs; then lets the thread
            render its next frame. */
        void paint (juce::Graphics& g) override;

        /** Hands the thread what it needs for the next frame. [message thread] */
        void setFrameSettings (const FrameSettings& settings);

        /** Renders one frame at `nowMs` (a millisecond clock): fades and smears the last frame by
            the time since the last one, then draws the source's current points. [the rendering
            thread; tests call it while the thread is stopped] */
        void renderFrame (double nowMs);

        /** Forgets the picture, so the next frame starts from blank at `nowMs`. [as renderFrame] */
        void restartPicture (double nowMs);

        /** A handle on the front image (null before the first frame). [any thread] */
        juce::Image getFrontImage() const;

        /** The number of frames rendered since construction. [any thread] */
        int getFrameCount() const noexcept { return frameCount.load(); }

    private:
        void run() override;
        void handleAsyncUpdate() override;
        void stop();

        mutable juce::CriticalSection imageLock;
        juce::Image image;       // the front image; guarded by imageLock
        FrameSettings settings;  // guarded by imageLock
        juce::Image backBuffer;  // rendering thread only
        double lastFrameMs = 0.0;
        AfterglowFilter afterglow { decayFactor };
        juce::WaitableEvent wakeUp;
        std::atomic<int> frameCount { 0 };
    };

    /** A display over `application`'s model with points from `source` (which must outlive it); the
        renderer is created, not started, and the selection is empty. [allocates] */
    AnimatedFocusDisplay (velmora::ApplicationContext& application, FocusDataSource& source);

    /** Stops the rendering thread before anything else goes. */
    ~AnimatedFocusDisplay() override;

    /** Starts or stops the moving picture. */
    void setActive (bool shouldBeActive);

    /** True while the picture is rendered. */
    bool isActive() const;

    /** Stores the selection rectangle (display coordinates) and repaints. */
    void setSelection (juce::Rectangle<int> selection);

    /** The selection drawn over the picture. */
    juce::Rectangle<int> getSelection() const noexcept { return selection; }

    /** The stereo positions of the columns of `r`: 2 x / width - 1 for its left and right edges (the
        end never below the start); -1 .. 1 when the display has no width. */
    juce::Range<double> getAzimuthRangeOfXRange (juce::Rectangle<int> r) const;

    /** The software renderer. */
    SoftwareRenderer& getRenderer() noexcept { return *renderer; }

    /** The settings the rendering thread gets, as the message thread sees them now. */
    FrameSettings makeFrameSettings() const;

    /** 0 .. max (0, height). */
    juce::Range<int> getPixelRange() const override;
    /** 50 Hz .. 8000 Hz. */
    juce::Range<MusicTheory::Frequency> getFrequencyRange() const override;
    /** The analysis's tuning (440 Hz when it holds none). */
    MusicTheory::Frequency getTuningFrequency() const override;

    /** The renderer's background and picture; with the piano roll as loop-view content the band of
        the spectrogram's preview range in white at alpha 0.1; with the focus enabled and a selection
        of at least 1 x 1, black at alpha 0.6 outside it (0.9 over it when inverted) and a 2-pixel
        frame in colour 0x300003e (alpha 0.5 when inverted). */
    void paint (juce::Graphics& g) override;

    /** These hand the rendering thread the new size or colours. */
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void colourChanged() override;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void updateFrameSettings();

    std::unique_ptr<SoftwareRenderer> renderer;
    velmora::ApplicationContext& application;
    juce::Rectangle<int> selection;

    JUCE_DECLARE_NON_COPYABLE (AnimatedFocusDisplay)
};
} // namespace velmora::Lirado::Features::FocusView
