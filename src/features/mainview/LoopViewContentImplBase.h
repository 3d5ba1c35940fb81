#pragma once

#include "features/mainview/BeatMarks.h"
#include "features/mainview/NavigationButtonsLayer.h"
#include "features/mainview/PlayCursorLayer.h"
#include "features/mainview/TemporaryLoopMarkers.h"
#include "kit/ApplicationContext.h"
#include "kit/ComponentWithAnimatableDragOffset.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** What the waveform and piano-roll loop-view contents share: a bar-number strip on top, the grid
    lines below it, the chord lane, the play cursor, the navigation buttons, the temporary loop
    markers and two help regions (bar numbers and chord bar). A content keeps its state in an Impl
    derived from this class; the base decides which layers are children of the content, stacks them
    around the content's own views, lays them out for the effective chord-bar mode and shows or hides
    them as playback, note editing and touch drags change.

    The content has children only while its kind is the view state's chosen loop-view content and a
    song is opened; otherwise it has none. The subclass supplies its views through
    `getContentComponents` and calls `updateChildComponents` once it is fully built, and
    `layOutLayers` from its `resized`. [message thread] */
class LoopViewContentImplBase : public velmora::ModelPropertyListener,
                                public Model::File::Listener,
                                public Model::EngineState::Listener,
                                public Model::Settings::Listener,
                                public velmora::TouchGestures::ComponentWithAnimatableDragOffset::Listener
{
public:
    using BeatMarks = Features::MainView::BeatMarks;
    using PlayCursorLayer = Features::MainView::PlayCursorLayer;
    using NavigationButtonsLayer = Features::MainView::NavigationButtonsLayer;
    using TemporaryLoopMarkers = Features::MainView::TemporaryLoopMarkers;
    using ChordLayerHeight = std::function<int()>;

    /** The subclass's views and where they go in the stacking order (each list bottom to top). */
    struct ContentComponents
    {
        std::vector<juce::Component*> bottom;
        std::vector<juce::Component*> middle;
        std::vector<juce::Component*> top;
    };

    /** Height of the bar-number strip's base, in pixels (without its bottom edge). */
    static constexpr int barStripHeight = 18;
    /** Height of the chord-bar help region, in pixels. */
    static constexpr int chordBarHelpHeight = 32;

    /** The shared layers of `owner` (which must outlive this), a content of kind `contentKind` (1
        waveform, 2 piano roll) over `application`'s model. Adds no child yet. [allocates] */
    LoopViewContentImplBase (juce::Component& owner, velmora::ApplicationContext& application, int contentKind);
    ~LoopViewContentImplBase() override;

    /** The subclass's views. */
    virtual ContentComponents getContentComponents() = 0;

    /** Called once all children were added; does nothing by default. */
    virtual void contentComponentsAdded() {}

    /** Creates the temporary loop markers following `view`, replacing earlier ones. */
    void createTemporaryLoopMarkers (juce::Component& view);

    /** Follows the touch drags of `component` (null: none): the play cursor and the navigation
        buttons hide while it is dragged. */
    void setDragOffsetComponent (velmora::TouchGestures::ComponentWithAnimatableDragOffset* component);

    /** Passes the grid to both beat-mark layers. */
    void setBeatMarksGrid (int resolution, int tupletMode);

    /** Installs the chord lane layer in place of the empty one the content starts with, with the
        function that answers its preferred height (null: the default, see
        `getDefaultChordLayerHeight`). Rebuilds the children and lays the owner out again. */
    void setChordLayer (std::unique_ptr<juce::Component> layer, std::function<int()> preferredHeight);

    /** The chord lane layer. */
    juce::Component& getChordLayer() noexcept { return *chordLayer; }

    /** The chord layer's preferred height: 52 px (68 px in the XL mode) while the song plays in a
        scrolling chord-bar mode, else 44 px, the chord bar's height. */
    int getDefaultChordLayerHeight() const;

    /** The setting "chordBarMode" (0 normal, 1 scrolling, 2 scrolling XL) while the song plays, the
        chords are visible and neither note editing nor beat-grid correction is on; otherwise 0. */
    int getEffectiveChordBarMode() const;

    /** The top inset of the content's main view: 52 px in mode 1, 68 px in mode 2, else 18 px. */
    int getMainViewTopInset() const;

    /** Lays out every shared layer inside `bounds` (the owner's local bounds). */
    void layOutLayers (juce::Rectangle<int> bounds);

    /** Rebuilds the owner's children for the current content kind and load state. */
    void updateChildComponents();

    // Parts, for the subclasses and for tests.
    BeatMarks& getBarNumberStrip() noexcept { return barNumberStrip; }
    BeatMarks& getGridMarks() noexcept { return gridMarks; }
    PlayCursorLayer& getPlayCursorLayer() noexcept { return playCursorLayer; }
    NavigationButtonsLayer& getNavigationButtons() noexcept { return navigationButtons; }
    TemporaryLoopMarkers* getTemporaryLoopMarkers() noexcept { return temporaryLoopMarkers.get(); }
    juce::Component& getBarNumbersHelpRegion() noexcept { return barNumbersHelpRegion; }
    juce::Component& getChordBarHelpRegion() noexcept { return chordBarHelpRegion; }

protected:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileOpened() override;
    void playbackStateChanged (bool isPlaying) override;
    void settingsPropertyChanged (velmora::ModelPropertySpec& property) override;
    void dragStarted() override;
    void dragEnded() override;

    juce::Component& owner;
    velmora::ApplicationContext& application;
    Model::Model& model;
    const int contentKind;

private:
    bool isReadyAndNotEditingNotes() const;
    void updateVisibilities();

    BeatMarks barNumberStrip;
    std::unique_ptr<TemporaryLoopMarkers> temporaryLoopMarkers;
    BeatMarks gridMarks;
    std::unique_ptr<juce::Component> chordLayer;
    ChordLayerHeight chordLayerHeight;
    PlayCursorLayer playCursorLayer;
    NavigationButtonsLayer navigationButtons;
    juce::Component barNumbersHelpRegion;
    juce::Component chordBarHelpRegion;
    velmora::TouchGestures::ComponentWithAnimatableDragOffset* dragOffsetComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE (LoopViewContentImplBase)
};
} // namespace velmora::Lirado
