/*
 * Binds the settings of a bookmark to properties of one shared tree node. The same undo manager
 * goes to the timestamp base and to each property, so it decides for the whole object whether
 * writes can enter the history. Nothing else happens here: ordering and notification belong to the
 * list that holds the bookmarks.
 */
#include "model/Bookmark.h"

#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
// The node is passed on by copy, not moved as in Beat, because the properties after the base need
// it too; a juce::ValueTree copy refers to the same underlying node. With a null `undo`, as for a
// bookmark being prepared, writes leave no undo step.
Bookmark::Bookmark (juce::ValueTree bookmarkNode, juce::UndoManager* undo)
    : TimestampedModelObject (bookmarkNode, undo),
      length (bookmarkNode, StateIDs::length, undo, juce::RelativeTime()),
      label (bookmarkNode, StateIDs::label, undo, juce::String()),
      selectedLoopBounds (bookmarkNode, StateIDs::selectedLoopBounds, undo, velmora::Optional<juce::Range<juce::RelativeTime>>()),
      loopViewContent (bookmarkNode, StateIDs::loopViewContent, undo, ViewState::LoopViewContent::none),
      isFocusExpanded (bookmarkNode, StateIDs::isFocusExpanded, undo, false),
      zoomStepSize (bookmarkNode, StateIDs::zoomStepSize, undo, ViewState::ZoomStepSize::none),
      spectrogramRange (bookmarkNode, StateIDs::spectrogramRange, undo, juce::Range<velmora::MusicTheory::Frequency>()),
      areChordsVisible (bookmarkNode, StateIDs::areChordsVisible, undo, false),
      pauseAfterLoop (bookmarkNode, StateIDs::pauseAfterLoop, undo, juce::RelativeTime()),
      isMetronomeEnabled (bookmarkNode, StateIDs::isMetronomeEnabled, undo, false),
      metronomeResolution (bookmarkNode, StateIDs::metronomeResolution, undo, Grid::Point::Type::none),
      numPrerollBars (bookmarkNode, StateIDs::numPrerollBars, undo, 0),
      repeatPreroll (bookmarkNode, StateIDs::repeatPreroll, undo, false),
      tempoFactor (bookmarkNode, StateIDs::tempoFactor, undo, 0.0),
      transpose (bookmarkNode, StateIDs::transpose, undo, 0),
      octaveUp (bookmarkNode, StateIDs::octaveUp, undo, false),
      pluginState (bookmarkNode, StateIDs::pluginState, undo, velmora::Optional<PluginState>()),
      focusState (bookmarkNode, StateIDs::focusState, undo, Focus::State::disabled),
      focusFrequencyRange (bookmarkNode, StateIDs::focusFrequencyRange, undo, juce::Range<velmora::MusicTheory::Frequency>()),
      focusAzimuthRange (bookmarkNode, StateIDs::focusAzimuthRange, undo, juce::Range<double>())
{
}

Bookmark::~Bookmark() = default;
} // namespace velmora::Lirado::Model
