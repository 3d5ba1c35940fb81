/*
 * Drives the piano-roll content through its model and through simulated mouse input, then checks
 * where its parts sit, what they show and which input they take. The tests write model values
 * (edit mode, playing, previews, load state) and read the components straight afterwards without
 * pumping messages, so the content must react synchronously. Expected pixels follow from the
 * fixture's geometry: a 1600 x 400 px view at (59, 18), 100 px per second and 20 px per semitone.
 * Taps and drags enter through the window's peer, so hit testing and held modifier keys take part.
 */
#include "PianoRollNotesTestSupport.h"

namespace
{
using namespace pianoroll_notes_test;
using Settings = Model::Settings;

// Each test gets a new instance, which starts in note edit mode with notes A, B and M, so a test
// need not restore the model values it changes.
struct PianoRollContent : NotesFixture
{
    velmora::Lirado::LoopViewContentImplBase& layers() { return content.getLayers(); }

    /** Lit columns along the middle row of the grid marks: one per grid point in view. */
    int countGridMarks()
    {
        // Works on rendered pixels, not on the layer's data: it walks one row and counts each step
        // from transparent to lit. A mark several pixels wide counts once, a mark touching x 0
        // counts too, and two marks without a transparent pixel between them would merge into one.
        auto& marks = layers().getGridMarks();
        const auto image = marks.createComponentSnapshot (marks.getLocalBounds());
        const auto y = image.getHeight() / 2;
        int marksFound = 0;
        bool inMark = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto lit = image.getPixelAt (x, y).getAlpha() > 0;
            marksFound += lit && ! inMark ? 1 : 0;
            inMark = lit;
        }
        return marksFound;
    }
};

TEST_F (PianoRollContent, LaysOutTheKeyboardTheViewsAndTheToolbarForNoteEditing)
{
    // The toolbar takes 68 px at the bottom and the bar numbers 18 px at the top, which leaves the
    // keyboard 486 - 68 - 18 = 400 px.
    EXPECT_EQ (content.getKeyboard().getBounds(), juce::Rectangle<int> (0, 18, 61, contentHeight - 68 - 18));
    EXPECT_TRUE (content.getEditToolbar().isVisible());
    EXPECT_EQ (content.getEditToolbar().getBounds(), juce::Rectangle<int> (0, contentHeight - 68, contentWidth, 68));
    // The view starts at x 59 although the keyboard is 61 px wide, so the two overlap by 2 px.
    const juce::Rectangle<int> view (59, 18, viewWidth, viewHeight);
    EXPECT_EQ (content.getSpectrogramView().getBounds(), view);
    EXPECT_EQ (content.getPitchLinesLayer().getBounds(), view);
    // The notes layer is a child of the spectrogram view, so its bounds start at (0, 0), while the
    // pitch lines layer is positioned in the content's coordinates.
    EXPECT_EQ (content.getNotesLayer().getBounds(), juce::Rectangle<int> (0, 0, viewWidth, viewHeight));
    EXPECT_EQ (content.getNotesLayer().getParentComponent(), &content.getSpectrogramView());
    EXPECT_EQ (velmora::getTooltipId (content), "tooltipPianoRollView");

    // Writing the flag must be enough to trigger a new layout. The toolbar's 68 px go to the
    // keyboard and the view, which grow from 400 to 468 px.
    file().editState.isInNoteEditMode = false;
    EXPECT_FALSE (content.getEditToolbar().isVisible());
    EXPECT_EQ (content.getKeyboard().getBounds(), juce::Rectangle<int> (0, 18, 61, contentHeight - 18));
    EXPECT_EQ (content.getSpectrogramView().getBounds(), juce::Rectangle<int> (59, 18, viewWidth, contentHeight - 18));

    // The chord layer sits directly behind the keyboard.
    const auto chordIndex = content.getIndexOfChildComponent (&layers().getChordLayer());
    // JUCE paints children in index order, so the next higher index is the one directly in front.
    EXPECT_EQ (content.getIndexOfChildComponent (&content.getKeyboard()), chordIndex + 1);
}

TEST_F (PianoRollContent, TheScrollingChordBarInsetsTheSpectrogram)
{
    file().editState.isInNoteEditMode = false;
    struct Case
    {
        Settings::ChordBarMode mode;
        bool playing;
        int top;
    };
    // Only a scrolling mode combined with playback moves the view down: 34 px for scrolling (18 to
    // 52) and 50 px for scrollingXL (18 to 68). The bottom edge stays put, so the height shrinks
    // by the same amount. The last case shows that the mode alone, without playback, has no
    // effect.
    for (const auto& c : { Case { Settings::ChordBarMode::scrolling, true, 52 }, Case { Settings::ChordBarMode::scrollingXL, true, 68 },
                           Case { Settings::ChordBarMode::normal, true, 18 }, Case { Settings::ChordBarMode::scrolling, false, 18 } })
    {
        SCOPED_TRACE (c.top);
        context.model.getSettings().chordBarMode = c.mode;
        file().engineState.setPlaying (c.playing);
        EXPECT_EQ (content.getSpectrogramView().getBounds(), juce::Rectangle<int> (59, c.top, viewWidth, contentHeight - c.top));
        EXPECT_EQ (content.getPitchLinesLayer().getY(), c.top);
        EXPECT_EQ (content.getKeyboard().getY(), 18) << "the keyboard stays under the bar numbers";
    }
    file().engineState.setPlaying (false);
}

TEST_F (PianoRollContent, NoteEditModeSwitchesInputAndTheBeatMarksGrid)
{
    // While viewing, the chosen resolution and tuplet mode must not matter: both such cases expect
    // 64 marks, the same as straight eighths.
    struct Case
    {
        bool editing;
        Model::Grid::Resolution resolution;
        Model::Grid::TupletMode tuplets;
        int marks;
    };
    // 16 s in view: eighths every 25 px, sixteenths every 12.5 px, quarter triplets every 33 px.
    const Case cases[] = {
        { true, Model::Grid::Resolution::eighth, Model::Grid::TupletMode::straight, 64 },
        { true, Model::Grid::Resolution::sixteenth, Model::Grid::TupletMode::straight, 128 },
        { true, Model::Grid::Resolution::quarter, Model::Grid::TupletMode::triplets, 48 },
        { false, Model::Grid::Resolution::sixteenth, Model::Grid::TupletMode::straight, 64 },
        { false, Model::Grid::Resolution::quarter, Model::Grid::TupletMode::triplets, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (static_cast<int> (c.resolution)) + (c.editing ? " editing" : " viewing"));
        file().editState.isInNoteEditMode = c.editing;
        file().editState.noteGridResolution = c.resolution;
        file().editState.noteGridTupletMode = c.tuplets;
        // The tolerance of one allows for a mark that falls on the edge of the view. For example,
        // quarter triplets are 50 * 2 / 3 = 33.3 px apart, which gives 1600 / 33.3 = 48.
        EXPECT_NEAR (countGridMarks(), c.marks, 1);
        EXPECT_EQ (content.getGestures().isEnabled(), ! c.editing) << "the spectrogram navigates only outside editing";
        EXPECT_EQ (content.getNotesLayer().isEnabled(), c.editing);
        // Being enabled and taking clicks are separate settings in JUCE. Both must follow the
        // mode, or a disabled layer would still catch the clicks meant for the spectrogram beneath
        // it.
        bool self = false, children = false;
        content.getNotesLayer().getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, c.editing);
        EXPECT_EQ (children, c.editing);
        EXPECT_EQ (content.getEditToolbar().isVisible(), c.editing);
    }
}

TEST_F (PianoRollContent, OutsideNoteEditModeATapOnEmptySpaceAddsNoNote)
{
    file().editState.isInNoteEditMode = false;
    const auto before = storedNotes();
    tap ({ xOf (18.37), rowOf (62) });
    // This point lies inside note A (10 to 11 s, note 64), so a tap on an existing note must
    // neither change nor play it.
    tap ({ xOf (10.5), rowOf (64) });
    EXPECT_EQ (storedNotes(), before);
    EXPECT_TRUE (played.empty());
}

TEST_F (PianoRollContent, CtrlLetsADragOverTheChordLaneReachThePitchZoom)
{
    file().editState.isInNoteEditMode = false;

    // A chord lane whose chord takes every click.
    auto lane = std::make_unique<juce::Component> ("lane");
    auto chord = std::make_unique<juce::Component> ("chord");
    lane->setInterceptsMouseClicks (false, true);
    lane->addAndMakeVisible (*chord);
    // The lane is moved into the layers below, so a plain pointer is kept for the later checks.
    // The chord stays owned by the test.
    auto* laneComponent = lane.get();
    layers().setChordLayer (std::move (lane), [] { return 44; });
    // Has to come after the lane is handed over: a new component has no size, and the lane gets
    // its own only from the content's layout.
    chord->setBounds (laneComponent->getLocalBounds());

    const auto overLane = juce::Point<int> (800, 40);
    ASSERT_EQ (content.getComponentAt (overLane), chord.get());

    holdKeys (juce::ModifierKeys::ctrlModifier);
    EXPECT_NE (content.getComponentAt (overLane), chord.get()) << "the chord lets the pointer through";
    bool self = true, children = true;
    laneComponent->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << "the lane keeps its own setting";

    // The send helper expects spectrogram coordinates: (800, 40) in the content becomes (741, 22)
    // in the view.
    const auto inView = content.getSpectrogramView().getLocalPoint (&content, overLane);
    send (inView, {}, 1000);
    send (inView, juce::ModifierKeys::leftButtonModifier, 10);
    // Moves 150 px in 30 steps of 5 px, 50 ms apart, slow enough not to be taken for a swipe. The
    // Ctrl flag is added to each event by send, since holdKeys stored it.
    for (int i = 1; i <= 30; ++i)
        send (inView + juce::Point<int> (5 * i, 0), juce::ModifierKeys::leftButtonModifier, 50);
    send (inView + juce::Point<int> (150, 0), {}, 20);
    EXPECT_EQ (recorded.count ("zoom"), 1) << "the Ctrl-drag zoomed the pitch axis";

    holdKeys (0);
    EXPECT_EQ (content.getComponentAt (overLane), chord.get());
    layers().setChordLayer (std::make_unique<juce::Component>(), {});
}

TEST_F (PianoRollContent, ADragOfTheViewShowsTheDraggingHandOverTheNotes)
{
    auto& notesComponent = *content.getNotesLayer().getNotesComponent();
    auto& view = content.getSpectrogramView();
    const auto centre = view.getScreenBounds().getCentre();
    // Drag points are screen positions. The second call moves 40 px to the right of the first,
    // which makes it a real drag.
    view.updateDrag ({ centre });
    view.updateDrag ({ centre + juce::Point<int> (40, 0) });
    EXPECT_EQ (notesComponent.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_FALSE (layers().getPlayCursorLayer().isVisible()) << "the base's reaction runs too";
    view.endDrag();
    EXPECT_EQ (notesComponent.getMouseCursor(), notesComponent.getPencilCursor());
    EXPECT_TRUE (layers().getPlayCursorLayer().isVisible());
}

TEST_F (PianoRollContent, NotesFollowThePreviewsAtOnce)
{
    auto& notesComponent = *content.getNotesLayer().getNotesComponent();
    auto* componentOfA = notesComponent.findComponentOf (notes()[0]);
    ASSERT_NE (componentOfA, nullptr);
    ASSERT_EQ (componentOfA->getX(), xOf (10.0));

    auto& viewState = file().viewState;
    // Only the previews are written, and the stored bounds stay as they were. The component
    // fetched above must therefore be moved, not replaced, as the rest of the test reads it
    // through the same pointer.
    viewState.zoomBoundsPreview = viewState.zoomBounds.get() + juce::RelativeTime (1.0);
    EXPECT_EQ (componentOfA->getX(), xOf (10.0) - 100) << "one second later in view: 100 px to the left";
    const auto range = viewState.spectrogramRange.get();
    const auto semitone = std::pow (2.0, 1.0 / 12.0);
    // Multiplying both ends by 2^(1/12) moves the range up one semitone at the same height, so A's
    // top goes from 310 to 330.
    viewState.spectrogramRangePreview = juce::Range<Frequency> (range.getStart() * semitone, range.getEnd() * semitone);
    EXPECT_EQ (componentOfA->getY(), rowOf (63) - 10) << "a semitone higher in view: the note a semitone lower on screen";
    // An octave up, the view shows notes 72 to 92, which leaves note 64 outside.
    viewState.spectrogramRangePreview = juce::Range<Frequency> (range.getStart() * 2.0, range.getEnd() * 2.0);
    EXPECT_FALSE (componentOfA->isVisible()) << "below the view now";

    viewState.zoomBoundsPreview = viewState.zoomBounds.get();
    viewState.spectrogramRangePreview = range;
    EXPECT_TRUE (componentOfA->isVisible());
    // The component is 20 px high and centred on its row, hence the 10 px offset. One second is
    // 100 px, and the width is one pixel more.
    EXPECT_EQ (componentOfA->getBounds(), juce::Rectangle<int> (xOf (10.0), rowOf (64) - 10, 101, 20));
}

TEST_F (PianoRollContent, OpeningAnotherSongShowsOnlyItsNotes)
{
    auto* first = content.getNotesLayer().getNotesComponent();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNoteComponents().size(), 3u);

    file().setLoadState (Model::File::State::closing);
    // Reads through the old pointer, so the component has to be detached at this point but not yet
    // destroyed.
    EXPECT_EQ (first->getParentComponent(), nullptr) << "taken off the layer while closing";
    // The song's data is swapped between closing and opened, and the new notes component must be
    // built from the list as it stands at opened.
    while (! notes().isEmpty())
        notes().remove (notes()[0]);
    notes().addNote (juce::RelativeTime (9.0), midiNoteNumberToPitch (69), juce::RelativeTime (0.5), false);
    file().setLoadState (Model::File::State::opened);

    auto* second = content.getNotesLayer().getNotesComponent();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getParentComponent(), &content.getNotesLayer());
    ASSERT_EQ (second->getNoteComponents().size(), 1u);
    EXPECT_EQ (second->getNoteComponents()[0]->getNote(), notes()[0]);
    EXPECT_TRUE (second->getNoteComponents()[0]->isVisible());
    EXPECT_EQ (second->getBounds(), content.getNotesLayer().getLocalBounds());

    // The new song's notes are edited as usual.
    tap ({ xOf (9.25), rowOf (69) });
    EXPECT_TRUE (notes().isEmpty());
}
} // namespace
