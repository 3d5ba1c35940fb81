/*
 * Swaps the chord bar and the scrolling chords in and out of one layer and anchors the chord
 * editor to the edited chord. Changes of load state, playback, model properties, visibility,
 * parent and size all end in Impl::refresh, which works out the display afresh from the model, so
 * it may be called at any time and in any order. Edit requests go out through ChordLaneActions to
 * the controller, which answers with editingStarted and editingStopped, where the editor overlay
 * is opened and hidden. The controller and the application context are held by reference and must
 * outlive the layer.
 */
#include "features/chordlane/ChordLayer.h"

#include "appearance/AppearanceFunctions.h"
#include "features/chordlane/ChordEditor.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
bool isScrollingMode (Model::Model& model)
{
    return model.getSettings().chordBarMode.get() != Model::Settings::ChordBarMode::normal;
}

ChordLaneActions makeActions (ChordEditor::ChordEditing& controller, const ChordLayer::Seams& seams)
{
    // The lambdas hold the controller by reference, so the actions must not be used after it is
    // gone. The two seam functions are copied as they are: an empty one stays empty and is then
    // treated as unset by the call wrappers.
    ChordLaneActions actions;
    actions.isEditing = [&controller] { return controller.isEditing(); };
    actions.getEditedModelChord = [&controller] { return controller.getEditedModelChord(); };
    actions.editChord = [&controller] (Model::Chord& chord) { controller.editChord (chord); };
    actions.stopEditing = [&controller] { controller.stopEditing(); };
    actions.createChord = [&controller] (const MusicTheory::Chord& proposal, juce::RelativeTime time)
    { controller.createChord (proposal, time); };
    actions.setPosition = seams.setPosition;
    actions.setTemporaryLoop = seams.setTemporaryLoop;
    return actions;
}

/** Highlights the label under the mouse and shows the pointing hand while the song plays or the
    editor is open and the mouse is over the layer. */
class ChordBarHoverEffect : public juce::MouseListener,
                            public Model::EngineState::Listener
{
public:
    ChordBarHoverEffect (velmora::ApplicationContext& applicationToUse, ChordEditor::ChordEditing& controllerToUse,
                         juce::Component& layerToUse, ChordBar& bar)
        : application (applicationToUse), controller (controllerToUse), layer (layerToUse), chordBar (bar)
    {
        // With false, only events on the layer itself arrive, not those of its children. This
        // matches isMouseOver (false) in update().
        layer.addMouseListener (this, false);
        application.getModel().getFile().engineState.addListener (this);
    }

    ~ChordBarHoverEffect() override
    {
        application.getModel().getFile().engineState.removeListener (this);
        layer.removeMouseListener (this);
    }

    void mouseMove (const juce::MouseEvent&) override
    {
        // An idle lane has no highlight to move, so plain mouse moves skip the label lookup. Enter
        // and exit update regardless, so leaving the layer clears a highlight even when idle.
        if (isBusy())
            update();
    }

    void mouseEnter (const juce::MouseEvent&) override { update(); }
    void mouseExit (const juce::MouseEvent&) override { update(); }
    void playbackStateChanged (bool) override { update(); }

    void update()
    {
        // The position is relative to the chord bar, not the layer, because getLabelAt is asked of
        // the bar.
        const auto p = chordBar.getMouseXYRelative();
        auto* label = chordBar.getLabelAt (p);
        const auto nowActive = isBusy() && layer.isMouseOver (false);

        // Nothing to do while the effect is active and the mouse stays on the same label, or stays
        // between labels, where both sides are null. When inactive the branch is always taken, so
        // a leftover highlight is removed.
        if (! (nowActive && label == hovered.getComponent()))
        {
            if (auto* previous = hovered.getComponent())
                previous->setHovered (false);
            hovered = nullptr;

            if (nowActive && label != nullptr)
            {
                label->setHovered (true);
                hovered = label;
            }
        }

        // The cursor is touched only when the active state flips, not on each mouse move.
        if (nowActive != active)
        {
            layer.setMouseCursor (nowActive ? Appearance::getIconMouseCursor() : juce::MouseCursor());
            active = nowActive;
        }
    }

    ChordLabel* getHoveredLabel() const { return hovered.getComponent(); }

private:
    bool isBusy() const
    {
        return application.getModel().getFile().engineState.isPlaying() || controller.isEditing();
    }

    velmora::ApplicationContext& application;
    ChordEditor::ChordEditing& controller;
    juce::Component& layer;
    ChordBar& chordBar;
    // Becomes null by itself when the label is deleted, so update() never calls setHovered on a
    // label that is gone.
    juce::Component::SafePointer<ChordLabel> hovered;
    bool active = false;
};
} // namespace

class ChordLayer::Impl : public Model::File::Listener,
                         public Model::EngineState::Listener,
                         public velmora::ModelPropertyListener,
                         public ChordEditor::ChordEditing::Listener
{
public:
    // Members are built in the order they are declared, and later ones use earlier ones: actions
    // reads the seams member after the move, and the gestures, hover effect and scrolling chords
    // take the chord bar or the actions. Keep that order when adding members.
    Impl (ChordLayer& owner, velmora::ApplicationContext& applicationToUse, ChordEditor::ChordEditing& controllerToUse,
          Seams seamsToUse)
        : layer (owner),
          application (applicationToUse),
          controller (controllerToUse),
          seams (std::move (seamsToUse)),
          actions (makeActions (controllerToUse, seams)),
          chordBar (applicationToUse),
          gestures (applicationToUse, owner, chordBar, actions),
          hoverEffect (applicationToUse, controllerToUse, owner, chordBar),
          scrollingChords (applicationToUse, actions)
    {
        auto& file = application.getModel().getFile();
        file.addListener (this);
        file.engineState.addListener (this);
        listenTo (file.viewState.areChordsVisible, file.editState.isInCorrectionMode,
                  application.getModel().getSettings().chordBarMode);
        controller.addListener (this);
    }

    ~Impl() override
    {
        auto& file = application.getModel().getFile();
        // Destroying the editor ends the edit, so the controller is let go before the overlay is
        // hidden. Otherwise editingStopped could arrive in the middle of this teardown.
        controller.removeListener (this);
        file.engineState.removeListener (this);
        file.removeListener (this);
        // The open editor asks this layer where the chord and the lane are: it goes with the layer.
        editorToken.hide (false, true);
        editorToken = {};
        // Only detaches the displays. They are members of Impl and are destroyed with it, not by
        // the layer.
        layer.removeAllChildren();
    }

    bool isScrolling() const
    {
        return application.getModel().getFile().engineState.isPlaying() && isScrollingMode (application.getModel());
    }

    int getPreferredHeight() const
    {
        return isScrolling() ? scrollingChords.getPreferredHeight() : chordBar.getPreferredHeight();
    }

    juce::Component& getShownDisplay()
    {
        // The cast gives both branches a common type, since the two displays are different
        // classes.
        return isScrolling() ? static_cast<juce::Component&> (scrollingChords) : chordBar;
    }

    void refresh()
    {
        auto& file = application.getModel().getFile();

        // Every condition must hold for a display to show. If one fails, both are detached, so a
        // hidden layer keeps no children.
        if (layer.isShowing() && file.isReady() && file.viewState.areChordsVisible.get()
            && ! file.editState.isInCorrectionMode.get())
        {
            const auto scrolling = isScrolling();
            juce::Component& chosen = scrolling ? static_cast<juce::Component&> (scrollingChords) : chordBar;
            // The other display goes first, so the two are never children together. Removing one
            // that is not a child does nothing, and adding one that already is leaves it in place,
            // which makes repeated refreshes harmless.
            layer.removeChildComponent (scrolling ? static_cast<juce::Component*> (&chordBar) : &scrollingChords);
            layer.addAndMakeVisible (chosen, -1);
            // The display takes the layer's width but its own height. In an 800 by 44 layer,
            // scrolling chords that prefer 68 get 800 by 68 and are clipped until the owner
            // resizes the layer.
            chosen.setBounds (layer.getLocalBounds().withHeight (juce::jmax (0, getPreferredHeight())));

            if (! scrolling)
                chordBar.updateVisibleLabels();
        }
        else
        {
            layer.removeAllChildren();
        }
    }

    void loadStateChanged (Model::File::State state) override
    {
        // The state only selects when to refresh; refresh() itself asks the file whether it is
        // ready.
        if (state == Model::File::State::closing || state == Model::File::State::opened)
            refresh();
    }

    void playbackStateChanged (bool) override { refresh(); }
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { refresh(); }

    juce::Rectangle<int> getEditedChordBounds() const
    {
        // The flag separates a label that was deleted during the edit from an edit that never had
        // one, since the pointer is null in both cases.
        if (editedLabelWatched)
        {
            // The label's own position is shifted to the screen. A label at (120, 10) sized 60 by
            // 24, with the layer at screen x 200 and its parent at screen y 80, gives (320, 90)
            // with the same size.
            if (auto* label = editedLabel.getComponent())
                return label->getBounds().translated (layer.getScreenX(), parentScreenY());

            // The chord went while the editor is open: an empty rectangle at the lane's position.
            return { layer.getScreenX(), parentScreenY(), 0, 0 };
        }

        return { layer.getScreenX() + newChordX, parentScreenY(), 0, 0 };
    }

    void editingStarted() override
    {
        // No overlay is opened for a lane that is not on screen, as it would have no place to
        // anchor to.
        if (! layer.isShowing())
            return;

        // Forget the previous edit first, or a new chord would be anchored to the last edited
        // label.
        editedLabel = nullptr;
        editedLabelWatched = false;

        if (auto* modelChord = controller.getEditedModelChord())
        {
            if (auto* label = chordBar.findLabel (modelChord))
            {
                chordBar.setHighlightedLabel (label);
                editedLabel = label;
                editedLabelWatched = true;
            }
        }
        else
        {
            // Kept in layer coordinates and worked out once per edit. With newChordX at 150 and
            // the layer at screen x 200, the anchor lies at screen x 350.
            newChordX = chordBar.getRoundedXAtTime (controller.getEditTime()) + chordBar.getX();
        }

        ChordEditor::EditorOptions options;
        // These callbacks capture this Impl and are evaluated on each call, so they follow a moved
        // layer or a switch between the two displays while the editor is open. The overlay must
        // therefore be gone before Impl is.
        options.getChordBounds = [this] { return getEditedChordBounds(); };
        options.getChordLaneBounds = [this] { return getShownDisplay().getScreenBounds(); };
        options.keepOverlay = seams.keepOverlay;

        const auto previous = editorToken;
        editorToken = ChordEditor::show (application, controller, options);
        juce::ignoreUnused (previous);
    }

    void editingStopped() override
    {
        // The edited label and its flag stay as they are until the next edit starts, so
        // getEditedChordBounds() still answers for the last edit.
        editorToken.hide (false);
        chordBar.setHighlightedLabel (nullptr);
    }

    int parentScreenY() const
    {
        // Without a parent the layer's own top edge is used.
        auto* parent = layer.getParentComponent();
        return parent != nullptr ? parent->getScreenY() : layer.getScreenY();
    }

    ChordLayer& layer;
    velmora::ApplicationContext& application;
    ChordEditor::ChordEditing& controller;
    Seams seams;
    ChordLaneActions actions;
    ChordBar chordBar;
    ChordBarTouchGestures gestures;
    ChordBarHoverEffect hoverEffect;
    ScrollingChords scrollingChords;
    velmora::OverlayPlacer::HideToken editorToken;
    juce::Component::SafePointer<ChordLabel> editedLabel;
    bool editedLabelWatched = false;
    int newChordX = 0;
};

ChordLayer::ChordLayer (velmora::ApplicationContext& application, ChordEditor::ChordEditing& controller, Seams seams)
    : impl (std::make_unique<Impl> (*this, application, controller, std::move (seams)))
{
    // The layer paints nothing itself but must receive the mouse for the hover effect, while its
    // children keep receiving their own clicks.
    setInterceptsMouseClicks (true, true);
}

ChordLayer::~ChordLayer()
{
    // Leave the parent while the displays still exist, so that no hierarchy call reaches a layer
    // without them.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // reset() clears the pointer before it deletes Impl, so a component callback that arrives
    // during the teardown finds null and returns.
    impl.reset();
}

int ChordLayer::getPreferredHeight() const { return impl->getPreferredHeight(); }
ChordBar& ChordLayer::getChordBar() noexcept { return impl->chordBar; }
ScrollingChords& ChordLayer::getScrollingChords() noexcept { return impl->scrollingChords; }
ChordBarTouchGestures& ChordLayer::getGestures() noexcept { return impl->gestures; }
const ChordLaneActions& ChordLayer::getActions() const noexcept { return impl->actions; }
velmora::OverlayPlacer::HideToken ChordLayer::getEditorToken() const { return impl->editorToken; }
juce::Rectangle<int> ChordLayer::getEditedChordBounds() const { return impl->getEditedChordBounds(); }

void ChordLayer::visibilityChanged()
{
    if (impl != nullptr)
        impl->refresh();
}

void ChordLayer::parentHierarchyChanged()
{
    if (impl != nullptr)
        impl->refresh();
}

void ChordLayer::resized()
{
    if (impl != nullptr)
        impl->refresh();
}
} // namespace velmora::Lirado::Features::MainView
