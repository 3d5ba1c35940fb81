/*
 * Checks how the waveform content of the loop view stacks, sizes and hides its layers as the model
 * changes. The tests write settings, view, edit and engine state, or drag the view directly, and
 * read bounds and visibility straight afterwards without pumping messages, so the content has to
 * react within the change itself. Each test calls `open()`, because the content has no children
 * until the song is opened; it also fixes the 1000 x 600 px on which most expected rectangles
 * rest. `play()` then starts playback in a chord-bar mode, which decides how far the bar numbers
 * and the view move down.
 */
#include "WaveformViewTestSupport.h"

namespace
{
using namespace waveformview_test;
using velmora::Lirado::Model::Settings;

struct LoopViewContent : ::testing::Test, ContentFixture
{
    // The song is opened before the view state is written, so the choices made here stand over
    // whatever opening the song puts there.
    void open()
    {
        lirado::test::openTestSong (context.model);
        file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
        file().viewState.areChordsVisible = true;
        content.setBounds (0, 0, 1000, 600);
    }

    void play (Settings::ChordBarMode mode)
    {
        context.model.getSettings().chordBarMode = mode;
        file().engineState.setPlaying (true);
    }

    // Back to front, the order in which JUCE keeps children: the grid marks lie behind the rest,
    // the play cursor in front of it. A new layer has to be entered here at its depth, since the
    // tests compare the whole list.
    std::vector<juce::Component*> expectedOrder()
    {
        auto& l = layers();
        return { &l.getGridMarks(), &l.getBarNumberStrip(), l.getTemporaryLoopMarkers(), &view(), &l.getChordLayer(),
                 &l.getNavigationButtons(), &l.getBarNumbersHelpRegion(), &l.getChordBarHelpRegion(), &l.getPlayCursorLayer() };
    }

    std::vector<juce::Component*> children()
    {
        std::vector<juce::Component*> result;
        for (auto* child : content.getChildren())
            result.push_back (child);
        return result;
    }
};

TEST_F (LoopViewContent, HasChildrenOnlyOnceTheSongIsOpenedStackedInTheirOrder)
{
    EXPECT_EQ (content.getNumChildComponents(), 0) << "no song yet";
    open();
    ASSERT_NE (layers().getTemporaryLoopMarkers(), nullptr);
    EXPECT_EQ (children(), expectedOrder());

    for (auto* child : children())
        EXPECT_TRUE (child->isVisible()) << child->getName();

    // Both flags start as the opposite of what is expected, so the checks pass only if the call
    // really writes them. The content lets clicks through where no child takes them.
    bool selfClicks = true, childClicks = false;
    content.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
}

TEST_F (LoopViewContent, ChoosingThePianoRollEmptiesTheWaveformContentAndChoosingItBackRefillsIt)
{
    open();
    ASSERT_GT (content.getNumChildComponents(), 0);
    file().viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll;
    EXPECT_EQ (content.getNumChildComponents(), 0);
    file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
    EXPECT_EQ (children(), expectedOrder());
}

// While playing, the scrolling chords fill the top 52 px (68 px in XL) and push down the strip and
// the view. At 52 the view is 600 - 52 = 548 px high, and the grid marks start 18 px lower, at 70,
// with 530 px left. Stopped, the strip is back at 0 and the view fills the 582 px from 18 on, with
// the 44 px chord bar over its top.
TEST_F (LoopViewContent, TheScrollingChordBarMovesTheStripAndTheViewDownWhilePlaying)
{
    open();
    struct Case
    {
        Settings::ChordBarMode mode;
        int top;
    };
    for (const auto& c : { Case { Settings::ChordBarMode::scrolling, 52 }, Case { Settings::ChordBarMode::scrollingXL, 68 } })
    {
        SCOPED_TRACE (c.top);
        play (c.mode);
        EXPECT_EQ (layers().getEffectiveChordBarMode(), static_cast<int> (c.mode));
        EXPECT_EQ (layers().getBarNumberStrip().getY(), c.top);
        EXPECT_EQ (layers().getBarNumberStrip().getHeight(), 22);
        EXPECT_EQ (view().getBounds(), juce::Rectangle<int> (0, c.top, 1000, 600 - c.top));
        EXPECT_EQ (layers().getChordLayer().getBounds(), juce::Rectangle<int> (0, 0, 1000, c.top)) << "the scrolling chords' height";
        EXPECT_EQ (layers().getGridMarks().getBounds(), juce::Rectangle<int> (0, c.top + 18, 1000, 600 - c.top - 18));
        EXPECT_EQ (layers().getChordBarHelpRegion().getBounds(), juce::Rectangle<int> (0, 0, 1000, 32));

        // Stopping also gives the next mode a resting layout to start from, so each round checks
        // the way down and the way back.
        file().engineState.setPlaying (false);
        EXPECT_EQ (layers().getEffectiveChordBarMode(), 0);
        EXPECT_EQ (layers().getBarNumberStrip().getY(), 0);
        EXPECT_EQ (layers().getChordLayer().getBounds(), juce::Rectangle<int> (0, 18, 1000, 44)) << "the chord bar below the strip";
        EXPECT_EQ (view().getBounds(), juce::Rectangle<int> (0, 18, 1000, 582));
        EXPECT_EQ (layers().getNavigationButtons().getBounds(), juce::Rectangle<int> (0, 18, 1000, 582));
        EXPECT_EQ (layers().getPlayCursorLayer().getBounds(), content.getLocalBounds());
        ASSERT_NE (layers().getTemporaryLoopMarkers(), nullptr);
        EXPECT_EQ (layers().getTemporaryLoopMarkers()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 18));
    }
}

// Each condition is switched off alone and put back before the next, so a failure points to one
// cause. The view's top shows the result: 52 while the scrolling mode counts, 18 otherwise.
TEST_F (LoopViewContent, TheScrollingModeCountsOnlyWhilePlayingWithChordsShownAndNoEditing)
{
    open();
    play (Settings::ChordBarMode::scrolling);
    ASSERT_EQ (layers().getEffectiveChordBarMode(), 1);

    file().viewState.areChordsVisible = false;
    EXPECT_EQ (layers().getEffectiveChordBarMode(), 0);
    EXPECT_EQ (view().getY(), 18) << "hiding the chords lays the content out again";
    file().viewState.areChordsVisible = true;
    EXPECT_EQ (view().getY(), 52);

    file().editState.isInCorrectionMode = true;
    EXPECT_EQ (layers().getEffectiveChordBarMode(), 0);
    file().editState.isInCorrectionMode = false;

    context.model.getSettings().chordBarMode = Settings::ChordBarMode::normal;
    EXPECT_EQ (view().getY(), 18) << "the setting lays the content out again";
}

TEST_F (LoopViewContent, NoteEditModeHidesTheChordsTheirHelpAndTheNavigationButtons)
{
    open();
    auto& l = layers();
    file().editState.isInNoteEditMode = true;
    EXPECT_FALSE (l.getChordLayer().isVisible());
    EXPECT_FALSE (l.getChordBarHelpRegion().isVisible());
    EXPECT_FALSE (l.getNavigationButtons().isVisible());
    EXPECT_TRUE (l.getBarNumberStrip().isVisible());

    file().engineState.setPlaying (true);
    EXPECT_FALSE (l.getNavigationButtons().isVisible()) << "playback does not bring them back";
    file().engineState.setPlaying (false);

    file().editState.isInNoteEditMode = false;
    EXPECT_TRUE (l.getChordLayer().isVisible());
    EXPECT_TRUE (l.getChordBarHelpRegion().isVisible());
    EXPECT_TRUE (l.getNavigationButtons().isVisible());
}

// Calls the view's drag methods directly with one finger's screen position, without a gesture
// recognizer. The layers hide at the first update, before the finger has moved, and stay hidden
// through the 40 px move until `endDrag()`.
TEST_F (LoopViewContent, ATouchDragHidesTheCursorAndTheButtonsUntilRelease)
{
    open();
    auto& l = layers();
    const auto centre = view().getScreenBounds().getCentre();
    view().updateDrag ({ centre });
    EXPECT_FALSE (l.getPlayCursorLayer().isVisible());
    EXPECT_FALSE (l.getNavigationButtons().isVisible());
    view().updateDrag ({ centre + juce::Point<int> (40, 0) });
    EXPECT_FALSE (l.getPlayCursorLayer().isVisible());

    view().endDrag();
    EXPECT_TRUE (l.getPlayCursorLayer().isVisible());
    EXPECT_TRUE (l.getNavigationButtons().isVisible());

    // The end of a drag must not simply show both layers: note editing hides the buttons for its
    // own reason, so only the cursor returns.
    file().editState.isInNoteEditMode = true;
    view().updateDrag ({ centre });
    view().endDrag();
    EXPECT_TRUE (l.getPlayCursorLayer().isVisible());
    EXPECT_FALSE (l.getNavigationButtons().isVisible()) << "not while editing notes";
}

TEST_F (LoopViewContent, HeightsNeverGoNegative)
{
    open();
    play (Settings::ChordBarMode::scrollingXL);

    // The XL chords want 68 px, so at 60 px a plain subtraction would give the view a height of
    // -8. At 70 px the view itself fits, but grid marks starting at 68 + 18 = 86 would still come
    // out negative without a limit.
    for (const auto height : { 0, 10, 30, 60, 70 })
    {
        SCOPED_TRACE (height);
        content.setSize (400, height);
        for (auto* child : content.getChildren())
        {
            EXPECT_GE (child->getHeight(), 0);
            EXPECT_GE (child->getY(), 0);
        }
        EXPECT_EQ (view().getBottom(), height) << "the view ends at the content's bottom";
    }
}

TEST_F (LoopViewContent, AnInstalledChordLayerTakesTheEmptyOnesPlaceAndItsPreferredHeight)
{
    open();
    // The raw pointer is taken before the move, because `setChordLayer` takes over the layer and
    // leaves `layer` empty.
    auto layer = std::make_unique<juce::Component> ("installed");
    auto* installed = layer.get();
    layers().setChordLayer (std::move (layer), [] { return 30; });
    EXPECT_EQ (&layers().getChordLayer(), installed);
    EXPECT_EQ (installed->getParentComponent(), &content);
    EXPECT_EQ (children(), expectedOrder());
    // The height comes from the function passed with the layer, 30 px here instead of the 44 px of
    // the chord bar in the layout test.
    EXPECT_EQ (installed->getBounds(), juce::Rectangle<int> (0, 18, 1000, 30));
}
} // namespace
