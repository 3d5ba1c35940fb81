#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features
{
/** The piano roll's loop-view content for `application`. Until the piano roll's content is built
    it is a plain panel. [message thread; allocates] */
std::unique_ptr<juce::Component> createPianoRollLoopViewContent (FeatureHost& application);

/** The focus view's loop-view content for `application`. Until the focus view is connected to the
    engine's focus points it is a plain panel. [message thread; allocates] */
std::unique_ptr<juce::Component> createFocusLoopViewContent (FeatureHost& application);

/** The waveform loop-view content for `application`, drawing with the main view feature's waveform
    drawer and calling the view-state controller; a plain panel when there is no main view feature.
    [message thread; allocates] */
std::unique_ptr<juce::Component> createWaveformLoopViewContent (FeatureHost& application);
} // namespace velmora::Lirado::Features
