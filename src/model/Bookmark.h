#pragma once

#include "model/Focus.h"
#include "model/Grid.h"
#include "model/ModelProperty.h"
#include "model/PluginState.h"
#include "model/TimestampedModelObject.h"
#include "model/ViewState.h"

namespace velmora::Lirado::Model
{
/** One bookmark, on a "BOOKMARK" node: a named loop of the song (its start is the "timestamp")
    together with a snapshot of how the user practised it, taken and restored by the bookmark
    controller. The snapshot's defaults are those of an empty snapshot, not those of the live
    view, engine and focus state. Only "timestamp" is always present in the node.
    [message thread only] */
class Bookmark : public velmora::TimestampedModelObject
{
public:
    /** Wraps a "BOOKMARK" node; writes only a missing "timestamp", outside the undo history.
        `undoManager` is the list's, or null for a bookmark prepared for insertion.
        [message thread; allocates] */
    Bookmark (juce::ValueTree bookmarkNode, juce::UndoManager* undoManager);

    ~Bookmark() override;

    /** Length of the loop. Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> length;

    /** The name shown to the user. Default empty. */
    velmora::ModelProperty<juce::String> label;

    /** The view state's selected loop. Default empty. */
    velmora::ModelProperty<velmora::Optional<juce::Range<juce::RelativeTime>>> selectedLoopBounds;

    /** The view state's loop-view content. Default none. */
    velmora::ModelProperty<ViewState::LoopViewContent> loopViewContent;

    /** The view state's focus panel switch. Default false. */
    velmora::ModelProperty<bool> isFocusExpanded;

    /** The view state's zoom step size. Default none. */
    velmora::ModelProperty<ViewState::ZoomStepSize> zoomStepSize;

    /** The view state's spectrogram range. Default [0 Hz, 0 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> spectrogramRange;

    /** The view state's chord bar switch. Default false. */
    velmora::ModelProperty<bool> areChordsVisible;

    /** The engine state's pause after the loop. Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> pauseAfterLoop;

    /** The engine state's metronome switch. Default false. */
    velmora::ModelProperty<bool> isMetronomeEnabled;

    /** The engine state's metronome resolution. Default none (stored as "none"). */
    velmora::ModelProperty<Grid::Point::Type> metronomeResolution;

    /** The engine state's number of count-in bars. Default 0. */
    velmora::ModelProperty<int> numPrerollBars;

    /** The engine state's count-in repeat switch. Default false. */
    velmora::ModelProperty<bool> repeatPreroll;

    /** The engine state's tempo divided by the song's analysed tempo. Default 0. */
    velmora::ModelProperty<double> tempoFactor;

    /** The engine state's transposition in semitones (taken as stored; the engine state keeps its
        own range). Default 0. */
    velmora::ModelProperty<int> transpose;

    /** The engine state's octave switch. Default false. */
    velmora::ModelProperty<bool> octaveUp;

    /** The engine state's live-input plug-in state. Default empty. */
    velmora::ModelProperty<velmora::Optional<PluginState>> pluginState;

    /** The focus state. Default disabled. */
    velmora::ModelProperty<Focus::State> focusState;

    /** The focus's (transposed) frequency band. Default [0 Hz, 0 Hz]. */
    velmora::ModelProperty<juce::Range<velmora::MusicTheory::Frequency>> focusFrequencyRange;

    /** The focus's span of stereo positions. Default [0, 0]. */
    velmora::ModelProperty<juce::Range<double>> focusAzimuthRange;
};
} // namespace velmora::Lirado::Model
