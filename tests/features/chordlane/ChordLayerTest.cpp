// The layer talks to a small stateful fake of the chord-edit controller (FakeChordEditing.h) until
// the real controller exists.
#include "ChordLaneTestSupport.h"
#include "FakeChordEditing.h"
#include "Screenshot.h"
#include "features/chordlane/ChordEditor.h"
#include "features/chordlane/ChordLayer.h"
#include "kit/EnglishTranslations.h"

using namespace chordlane_test;
namespace MV = velmora::Lirado::Features::MainView;

namespace
{
/** The layer filling the fixture's lane, with the chords shown. */
struct ChordLayer : ChordLaneFixture
{
    // The layer already exists when this body runs, as it is a member. It has the lane's origin
    // and size, so lane coordinates passed to press() are also layer coordinates.
    ChordLayer()
    {
        velmora::Lirado::installEnglishTranslations();
        file().viewState.areChordsVisible = true;
        file().editState.isInCorrectionMode = false;
        lane.addAndMakeVisible (layer);
        layer.setBounds (lane.getLocalBounds());
    }

    // Ends the edit and playback while the layer is still alive to react, before any member is
    // destroyed.
    ~ChordLayer() override
    {
        fake.stopEditing();
        file().engineState.setPlaying (false);
    }

    /** "bar", "scrolling" or "empty". */
    std::string shown()
    {
        // Compares the only child by address, so the answer tells which display is attached, not
        // merely that something is. More than one child, or an unknown one, gives "mixed", which
        // matches no expected value.
        if (layer.getNumChildComponents() == 0)
            return "empty";
        if (layer.getNumChildComponents() == 1 && layer.getChildComponent (0) == &layer.getChordBar())
            return "bar";
        if (layer.getNumChildComponents() == 1 && layer.getChildComponent (0) == &layer.getScrollingChords())
            return "scrolling";
        return "mixed";
    }

    // Declared before `layer`, which is constructed with it; members are destroyed in reverse
    // order, so the fake outlives the layer. The same holds for `kept`, which the layer's callback
    // fills.
    FakeChordEditing fake;
    std::vector<velmora::OverlayPlacer::HideToken> kept;
    MV::ChordLayer layer { context, fake,
                           { [this] (const velmora::OverlayPlacer::HideToken& token) { kept.push_back (token); }, {}, {} } };
};
} // namespace

// Either flag alone empties the lane. Each is set back before the next one changes, and the checks
// follow directly, so the layer has to react without messages being pumped.
TEST_F (ChordLayer, HiddenChordsAndCorrectionModeEmptyTheLane)
{
    EXPECT_EQ (shown(), "bar");
    file().viewState.areChordsVisible = false;
    EXPECT_EQ (shown(), "empty");
    file().viewState.areChordsVisible = true;
    EXPECT_EQ (shown(), "bar");
    file().editState.isInCorrectionMode = true;
    EXPECT_EQ (shown(), "empty");
    file().editState.isInCorrectionMode = false;
    EXPECT_EQ (shown(), "bar");
}

// The scrolling display needs both a scrolling mode and playback. For example, scrollingXL shows
// the 44 px bar while stopped and the 68 px scrolling chords while playing.
TEST_F (ChordLayer, ModeAndPlaybackChooseTheDisplayAndItsHeight)
{
    using Mode = Model::Settings::ChordBarMode;
    struct Case
    {
        Mode mode;
        bool playing;
        std::string display;
        int height;
    };

    const Case cases[] = {
        { Mode::normal, false, "bar", 44 },     { Mode::normal, true, "bar", 44 },
        { Mode::scrolling, false, "bar", 44 },  { Mode::scrolling, true, "scrolling", 52 },
        { Mode::scrollingXL, false, "bar", 44 }, { Mode::scrollingXL, true, "scrolling", 68 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (static_cast<int> (c.mode)) + (c.playing ? " playing" : " stopped"));
        context.model.getSettings().chordBarMode = c.mode;
        file().engineState.setPlaying (c.playing);
        EXPECT_EQ (shown(), c.display);
        EXPECT_EQ (layer.getPreferredHeight(), c.height);
        // Stops here if the lane is empty or mixed, because the next line dereferences child 0.
        ASSERT_EQ (layer.getNumChildComponents(), 1);
        EXPECT_EQ (layer.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 1920, c.height));
        // Returns to the stopped state, so the next case changes its mode with playback off.
        file().engineState.setPlaying (false);
    }
}

// Opening leaves the current display in place, closing removes it, and opened brings it back.
TEST_F (ChordLayer, LoadStatesKeepEmptyOrRefreshTheLane)
{
    using State = Model::File::State;
    file().setLoadState (State::opening);
    EXPECT_EQ (shown(), "bar") << "loading keeps the lane";
    file().setLoadState (State::closing);
    EXPECT_EQ (shown(), "empty");
    file().setLoadState (State::opened);
    EXPECT_EQ (shown(), "bar");
}

TEST_F (ChordLayer, EditingHighlightsTheChordAndAnchorsTheEditorThere)
{
    MV::ChordLabel* label = nullptr;
    // The loop does not break; the null check keeps the earliest match. The label must be attached
    // and have a non-empty area, as its screen bounds are the anchor compared below.
    for (auto* l : layer.getChordBar().getLabelsInTimeOrder())
        if (label == nullptr && l->isVisible() && l->getParentComponent() != nullptr && ! l->getBounds().isEmpty()
            && l->getX() > 300)
            label = l;
    ASSERT_NE (label, nullptr);
    // Taken now because the chord is removed from the model later; after that, neither this
    // pointer nor `label` is used again.
    auto* chord = &label->getChord();

    layer.getActions().callEditChord (*chord);
    EXPECT_TRUE (label->isHighlighted());
    auto* overlay = dynamic_cast<MV::ChordEditor::Overlay*> (layer.getEditorToken().getOverlay());
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (kept.size(), 1u);
    // While the chord has a label, the editor is anchored to exactly that label's screen bounds.
    EXPECT_EQ (layer.getEditedChordBounds(), label->getScreenBounds());
    EXPECT_EQ (overlay->getEditor().getSelectorButton().getButtonText().isNotEmpty(), true);

    lirado::test::saveComponentSnapshot (context.mainWindow, "chord-layer-editing.png");

    // The chord goes while the editor is open: an empty rectangle at the lane's position.
    file().analysis.chords.remove (chord);
    EXPECT_EQ (layer.getEditedChordBounds(), juce::Rectangle<int> (layer.getScreenX(), lane.getScreenY(), 0, 0));
    // Lays the open editor out again with the empty anchor, which must work although its chord is
    // gone.
    overlay->resized();

    fake.stopEditing();
    EXPECT_EQ (layer.getEditorToken().getOverlay(), nullptr);
    // The labels are fetched again, since removing a chord may have changed the list.
    for (auto* l : layer.getChordBar().getLabelsInTimeOrder())
        EXPECT_FALSE (l->isHighlighted());
}

TEST_F (ChordLayer, ANewChordAnchorsAtItsTimeOnTheBarsTopEdge)
{
    const juce::RelativeTime time (10.0);
    layer.getActions().callCreateChord (MT::Chord (MT::PitchClass::C, MT::ChordType::major), time);
    const auto x = layer.getChordBar().getRoundedXAtTime (time);
    // A chord that is only proposed has no label to measure, so the anchor is a point of zero
    // size: x comes from the bar's time scale, y from the lane's top.
    EXPECT_EQ (layer.getEditedChordBounds(), juce::Rectangle<int> (layer.getScreenX() + x, lane.getScreenY(), 0, 0));
    ASSERT_NE (layer.getEditorToken().getOverlay(), nullptr);
    fake.stopEditing();
}

TEST_F (ChordLayer, RightClickOpensTheEditorAndTheSelectorChangesTheChord)
{
    MV::ChordLabel* label = nullptr;
    for (auto* l : layer.getChordBar().getLabelsInTimeOrder())
        if (label == nullptr && l->getParentComponent() != nullptr && l->getX() > 600)
            label = l;
    ASSERT_NE (label, nullptr);
    const auto centre = label->getBounds().getCentre();

    // Sends a move and then a right-button press; the release follows separately. The label's
    // centre serves as a lane point because the bar sits at (0, 0) in the layer and the layer at
    // (0, 0) in the lane.
    press (centre, true);
    release (centre);
    lirado::test::pumpMessagesUntil ([this] { return fake.isEditing(); }, 2000);
    ASSERT_TRUE (fake.isEditing());
    // Compares addresses: the edit must work on the model's own chord, not on an equal copy.
    EXPECT_EQ (fake.getEditedModelChord(), &label->getChord());
    auto* overlay = dynamic_cast<MV::ChordEditor::Overlay*> (layer.getEditorToken().getOverlay());
    ASSERT_NE (overlay, nullptr);
    auto& editor = overlay->getEditor();

    editor.getSelectorButton().triggerClick();
    lirado::test::pumpMessagesUntil ([&editor] { return editor.getSelector().isVisible(); }, 2000);
    ASSERT_TRUE (editor.getSelector().isVisible());

    // The bar sits above the chord, the selector below the bar.
    const auto barOnScreen = editor.getScreenBounds().reduced (5);
    // Removing the editor's 5 px margin leaves the visible bar, which ends 10 px above the label.
    // The lane starts 100 px down the window, so the 50 px needed for the gap and the bar fit
    // without clamping.
    EXPECT_EQ (barOnScreen.getBottom(), label->getScreenY() - 10);
    EXPECT_EQ (barOnScreen.getX(), label->getScreenX());
    lirado::test::saveComponentSnapshot (context.mainWindow, "chord-editor.png");

    // Clicks a button and waits until the click has been handled. JUCE calls onClick after the
    // button's listeners, so once the flag is set they have run. The handler refers to a local, so
    // it is cleared before returning; any onClick the button had before is lost.
    const auto clickOn = [] (juce::Button& button)
    {
        bool clicked = false;
        button.onClick = [&clicked] { clicked = true; };
        button.triggerClick();
        lirado::test::pumpMessagesUntil ([&clicked] { return clicked; }, 2000);
        button.onClick = nullptr;
    };

    // Kept as text, because the fake's chord itself changes with the clicks below.
    const auto opening = describe (fake.modelChord);
    auto& selector = editor.getSelector();
    for (auto& button : selector.getRootButtons())
        if (button->getButtonText() == "Bb")
            clickOn (*button);
    for (auto& button : selector.getExtendedButtons())
        if (button->getButtonText() == "min7")
            clickOn (*button);
    EXPECT_EQ (describe (fake.modelChord), "Bb min7");
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "Bb min7");

    // One undo of the editor restores the chord.
    editor.flushUndoRefresh();
    // The button's visibility is only up to date after the flush above.
    ASSERT_TRUE (editor.getUndoButton().isVisible());
    editor.buttonClicked (&editor.getUndoButton());
    EXPECT_EQ (describe (fake.modelChord), opening);
}

// Hovering reads the live pointer: this case moves the X pointer and runs while no other test runs.
TEST_F (ChordLayer, HoverAndThePointingHandShowOnlyWhilePlayingOrEditing)
{
    context.model.getSettings().chordBarMode = Model::Settings::ChordBarMode::normal;
    MV::ChordLabel* label = nullptr;
    for (auto* l : layer.getChordBar().getLabelsInTimeOrder())
        if (label == nullptr && l->getParentComponent() != nullptr && l->getX() > 600)
            label = l;
    ASSERT_NE (label, nullptr);

    // Hovering reads the live pointer: the server's pointer is put there and the window told of it.
    const auto movePointerUntil = [this] (juce::Point<int> position, bool over)
    {
        // Moving the pointer is not enough: the window learns of it through messages, so they are
        // pumped until the layer, children included, agrees with `over` or 5 seconds pass.
        return lirado::test::movePointerTo (position)
            && lirado::test::pumpMessagesUntil ([&] { return layer.isMouseOver (true) == over; }, 5000);
    };

    ASSERT_TRUE (movePointerUntil (label->getScreenBounds().getCentre(), true));
    EXPECT_FALSE (label->isHovered()) << "neither playing nor editing";
    EXPECT_TRUE (layer.getMouseCursor() == juce::MouseCursor());

    // The pointer stays still here, so the hover and the cursor must change from the playback
    // state alone, without a new mouse event.
    file().engineState.setPlaying (true);
    EXPECT_TRUE (label->isHovered());
    EXPECT_FALSE (layer.getMouseCursor() == juce::MouseCursor());

    file().engineState.setPlaying (false);
    EXPECT_FALSE (label->isHovered());
    EXPECT_TRUE (layer.getMouseCursor() == juce::MouseCursor());

    // Away from the layer nothing is hovered, even while playing.
    ASSERT_TRUE (movePointerUntil (lane.localPointToGlobal (juce::Point<int> (100, 290)), false));
    file().engineState.setPlaying (true);
    EXPECT_FALSE (label->isHovered());
    file().engineState.setPlaying (false);
}

TEST_F (ChordLayer, AnEditorOpenWhenTheLayerGoesIsClosedWithIt)
{
    // An optional lets the test destroy this layer at a chosen moment, while the fixture's own
    // layer and the fake live on.
    std::optional<MV::ChordLayer> second;
    second.emplace (context, fake, MV::ChordLayer::Seams {});
    lane.addAndMakeVisible (*second);
    second->setBounds (lane.getLocalBounds());
    layer.setVisible (false);

    // Both layers share one fake, so an edit begun through the first layer's actions also opens
    // the second layer's editor.
    layer.getActions().callCreateChord (MT::Chord (MT::PitchClass::C, MT::ChordType::major), juce::RelativeTime (10.0));
    // A copy, since the layer that holds the original token is destroyed next. It must then report
    // no overlay.
    const auto token = second->getEditorToken();
    ASSERT_NE (token.getOverlay(), nullptr);

    second.reset();
    EXPECT_EQ (token.getOverlay(), nullptr);
}
