#pragma once

#include "features/chordlane/ChordBar.h"
#include "features/chordlane/ChordBarTouchGestures.h"
#include "features/chordlane/ChordEditing.h"
#include "features/chordlane/ChordLaneActions.h"
#include "features/chordlane/ScrollingChords.h"
#include "kit/ApplicationContext.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** The chord lane of the loop view: a transparent layer at the top of the view that shows the chord
    bar, or the scrolling chords while the song plays in a scrolling mode, and nothing while chords
    are hidden, correction mode is on or no song is ready. It owns the lane's gestures and hover
    effect and opens the chord editor at the edited chord while an edit is open. [message thread] */
class ChordLayer : public juce::Component
{
public:
    /** What the owner connects: the main window's keeper of overlays, the engine's play position
        and the view state's temporary loop. Any may be left empty. */
    struct Seams
    {
        std::function<void (const velmora::OverlayPlacer::HideToken&)> keepOverlay;
        std::function<void (juce::RelativeTime)> setPosition;
        std::function<void (juce::Range<juce::RelativeTime>)> setTemporaryLoop;
    };

    ChordLayer (velmora::ApplicationContext& application, ChordEditor::ChordEditing& controller, Seams seams);
    ~ChordLayer() override;

    /** 44 px for the chord bar; while playing in a scrolling mode the scrolling chords' height (52 or
        68 px). */
    int getPreferredHeight() const;

    ChordBar& getChordBar() noexcept;
    ScrollingChords& getScrollingChords() noexcept;
    /** The lane's gesture handler; touches that the framework does not deliver go to its recogniser. */
    ChordBarTouchGestures& getGestures() noexcept;
    /** The lane's calls into the editor and the engine. */
    const ChordLaneActions& getActions() const noexcept;
    /** The token of the open editor (empty or expired while none is open). */
    velmora::OverlayPlacer::HideToken getEditorToken() const;
    /** The editor's anchor: the edited chord's rectangle on screen. */
    juce::Rectangle<int> getEditedChordBounds() const;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void resized() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ChordLayer)
};
} // namespace velmora::Lirado::Features::MainView
