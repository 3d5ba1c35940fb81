#pragma once

#include "model/Tempo.h"
#include "musictheory/TimeSignature.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::MainView
{
/** What the beat-grid correction and the key and time edit page ask of the edit controller. Whoever
    builds the page connects it to the real controller; every call returns at once and the controller
    reports results and failures itself (the page and the overlay only show the model afterwards).
    [message thread] */
class KeyAndTimeEditing
{
public:
    virtual ~KeyAndTimeEditing() = default;

    /** Re-analyses the beat grid in the background from one true bar that starts at `barStart` and
        beats at `tempo` in the song's time signature. */
    virtual void correctBeats (juce::RelativeTime barStart, Model::Tempo tempo) = 0;

    /** Makes `range` the loop that playback plays and moves the play position to its start; the empty
        range 0 .. 0 clears the loop. */
    virtual void setSelectedRange (juce::Range<juce::RelativeTime> range) = 0;

    /** Re-analyses the beat grid in the background for `timeSignature`; nothing when it equals the
        song's time signature. */
    virtual void changeTimeSignature (MusicTheory::TimeSignature timeSignature) = 0;

    /** Moves the downbeat by `beats` (+1 later, -1 earlier) in the background. */
    virtual void shiftDownbeat (int beats) = 0;

    /** Restores the analysed key and re-runs the beat detection, undoing every key and time edit. */
    virtual void resetKeyAndTime() = 0;
};

/** Where the main view shows the parts that stay usable while the beat grid is corrected: the loop
    view, on which the bar is drawn, and the play and metronome buttons of the play bar. The main
    view answers; an answer may change from call to call as the window is laid out. [message thread] */
class MainViewShellParts
{
public:
    virtual ~MainViewShellParts() = default;

    /** The component shown in the loop-view slot, or null when there is none. */
    virtual juce::Component* getLoopViewContent() = 0;

    /** The play button's bounds on the screen (empty when it is not shown). */
    virtual juce::Rectangle<int> getPlayButtonScreenBounds() = 0;

    /** The metronome button's bounds on the screen (empty when it is not shown). */
    virtual juce::Rectangle<int> getMetronomeButtonScreenBounds() = 0;
};
} // namespace velmora::Lirado::Features::MainView
