#pragma once

#include "features/mainview/TimePositionManager.h"
#include "kit/ApplicationContext.h"
#include "model/ModelPropertyListener.h"
#include "model/Tempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Features::MainView
{
/** The transparent surface over the loop view on which the user draws one true bar while the beat
    grid is corrected: press at the bar's start, drag to its end, and fine-tune either edge later by
    pressing within 10 mm of it. It keeps the drawn span, derives the tempo that the span implies for
    the song's time signature (quarter notes per minute), classifies it against the tempo limits and
    draws it with its beat and eighth-note subdivisions. The owner hears about the start, every step
    and the end of each drawing.

    It maps time to x over the view state's previewed zoom range ("zoomBoundsPreview"); with the
    piano roll in the loop view its left 61 px belong to the keyboard, so the span starts at x 61.
    [message thread] */
class BarSelectionLayer : public juce::Component,
                          public velmora::Lirado::TimePositionManager,
                          private velmora::ModelPropertyListener
{
public:
    /** What `getState` answers. */
    enum State
    {
        nothingDrawn = 0,
        validBar = 1,
        barTooShort = 2, ///< the tempo lies above the fastest accepted tempo
        barTooLong = 3   ///< the tempo lies below the slowest accepted tempo
    };

    /** Edge codes of `hitEdge` and drag modes. */
    enum Edge
    {
        noEdge = 0,
        startEdge = 1,
        endEdge = 2
    };

    /** The slowest accepted tempo: 40 bpm. */
    static constexpr double minTempoBpm = 40.0;
    /** The fastest accepted tempo: 180 bpm. */
    static constexpr double maxTempoBpm = 180.0;
    /** How close to an edge, in millimetres of the display, a press grabs that edge. */
    static constexpr double edgeGrabMillimetres = 10.0;

    /** A layer reading the song and the view state of `application`'s model. [allocates] */
    explicit BarSelectionLayer (velmora::ApplicationContext& application);
    ~BarSelectionLayer() override;

    /** Called on mouse down, before anything else. */
    std::function<void()> onDrawStarted;
    /** Called after every drag step (also the one of the mouse up). */
    std::function<void()> onDrawChanged;
    /** Called on mouse up, last. */
    std::function<void()> onDrawEnded;

    /** The drawn bar; 0 .. 0 means none. */
    juce::Range<juce::RelativeTime> getSelection() const noexcept { return selection; }
    /** Replaces the drawn bar and repaints. */
    void setSelection (juce::Range<juce::RelativeTime> newSelection);

    /** True when the span is not empty, or when it starts after 0 s (a press before the mouse moves). */
    bool hasSelection() const noexcept;

    /** The tempo of the span: eighths per bar x 30 / span in seconds, in quarter notes per minute (a
        4/4 bar of 2 s gives 120 bpm). 0 bpm ("no tempo") for an empty span. */
    Model::Tempo getTempo() const;

    /** A `State`: nothing drawn for an empty span; else too short above 180 bpm, too long below
        40 bpm, valid from 40 to 180 bpm, both included. */
    int getState() const;

    /** True when `tempo` lies within 40 .. 180 bpm (both included). The state and the colours of the
        drawing both use this rule. */
    static bool isAcceptedTempo (Model::Tempo tempo) noexcept;

    /** True while no drawing gesture is under way. */
    bool isMouseUp() const noexcept { return ! mouseIsDown; }

    /** The current drag mode (an `Edge`; `noEdge` while drawing a new bar). */
    int getDragMode() const noexcept { return dragMode; }

    /** `startEdge` when `x` lies less than 10 mm from the span's start pixel, else `endEdge` when less
        than 10 mm from its end pixel, else `noEdge`. Millimetres are those of the display under the
        layer. */
    int hitEdge (int x) const;

    /** The four colours of the drawing (fill, frame, beat lines, subdivision lines), valid or not. */
    struct Colours
    {
        juce::Colour fill, frame, beat, subdivision;
    };

    /** The colours of a bar of `valid` tempo, from the colour scheme. */
    Colours getColours (bool valid) const;

    // TimePositionManager
    juce::Range<int> getPixelRange() const override;
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    juce::MouseCursor getMouseCursor() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void dragStep (int x);
    void moveStartTo (juce::RelativeTime time);
    void moveEndTo (juce::RelativeTime time);

    velmora::ApplicationContext& application;
    juce::Range<juce::RelativeTime> selection;
    int dragMode = noEdge;
    bool mouseIsDown = false;

    JUCE_DECLARE_NON_COPYABLE (BarSelectionLayer)
};
} // namespace velmora::Lirado::Features::MainView
