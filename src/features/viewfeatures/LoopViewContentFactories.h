#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features
{
/** The piano roll's loop-view content for `application` (a `PianoRollView::LoopViewContent`): its
    pitch zoom calls the spectrogram controller, its gestures the view-state controller, its note
    edits the synthesiser controller and the undo history. [message thread; allocates] */
std::unique_ptr<juce::Component> createPianoRollLoopViewContent (FeatureHost& application);

/** The focus view's loop-view content for `application` (a `FocusView::LoopViewContent`) showing the
    engine's focus points and sending edits to the focus and spectrogram controllers.
    [message thread; allocates] */
std::unique_ptr<juce::Component> createFocusLoopViewContent (FeatureHost& application);

/** The waveform loop-view content for `application`, drawing with the main view feature's waveform
    drawer and calling the view-state controller; a plain panel when there is no main view feature.
    [message thread; allocates] */
std::unique_ptr<juce::Component> createWaveformLoopViewContent (FeatureHost& application);
} // namespace velmora::Lirado::Features
