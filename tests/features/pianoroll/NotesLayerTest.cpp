/*
 * Plays mouse gestures on the piano roll's notes and checks what they leave in the model, what is
 * played, and how notes, ghost and click areas are laid out and drawn. A gesture runs from `press`
 * through `dragTo` to `release`; in between a ghost stands in for the edited note, and the model
 * is written when the gesture ends, as one undo step. The tests start from the three notes `a`,
 * `b` and `m`, in that order in the model, the last one muted. Positions are given in seconds and
 * pitch rows, and one second is 100 px wide.
 */
#include "PianoRollNotesTestSupport.h"

#include "Screenshot.h"

#include <functional>

namespace
{
using namespace pianoroll_notes_test;
using NoteComponent = PianoRoll::NoteComponent;

struct NotesLayer : NotesFixture
{
    /** Presses at `at` and waits for the long press (150 ms) to make a ghost. */
    bool pressAndHold (juce::Point<int> at)
    {
        press (at);
        // Returns false if no ghost appears within the time limit, which lets the caller stop
        // before it drags.
        return lirado::test::pumpMessagesUntil ([this] { return notesComponent().getGhost() != nullptr; }, gesture_test::waitBoundMs);
    }

    // Start and length in seconds, pitch and muted flag. The values must equal the notes the
    // fixture stores, since the expected lists are built from them.
    const StoredNote a { 10.0, 1.0, 64, false };
    const StoredNote b { 12.0, 0.5, 67, false };
    const StoredNote m { 14.0, 1.0, 72, true };
};

TEST_F (NotesLayer, EachGestureIsOneUndoableChangeOfTheModel)
{
    // 18.37 s lies between the grid points 18.25 and 18.5, so snapped and unsnapped results
    // differ.
    const auto emptySpot = juce::Point<int> (xOf (18.37), rowOf (62));
    const auto holdLong = [this] (juce::Point<int> at, juce::Point<int> to)
    {
        // A failed ASSERT leaves only this lambda; the checks after the gesture still run.
        ASSERT_TRUE (pressAndHold (at)) << "a long press on empty space makes a ghost";
        EXPECT_EQ (notesComponent().getGhost()->getEditMode(), NoteComponent::drawNote);
        dragTo (at, to);
        release (to);
    };
    // Moves right after the press, without waiting, so the drag begins before a long press could.
    const auto drag = [this] (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        dragTo (from, to);
        release (to);
    };

    // The expected notes may stand in any order, as they are sorted before the comparison. An
    // empty list of played notes means that the gesture has to stay silent.
    struct Case
    {
        const char* name;
        bool snapping;
        std::function<void()> gesture;
        std::vector<StoredNote> expected;
        std::vector<PlayedNote> expectedPlayed;
        int transposition = 0;
    };

    // One pixel is 0.01 s and a grid cell 0.25 s. Moving `a` by 137 px takes its start to 11.37,
    // kept without snapping and rounded to 11.25 with it. A ghost drawn over 80 px ends at 18.37 +
    // 0.8 = 19.17, which snaps to 19.25 and gives a length of 1.0 from 18.25. An edge dragged past
    // the opposite one stops a pixel short of it: the end at 10.01, or the start at 11.0 - 0.01 =
    // 10.99. With transpose +2, row 62 is written as 62 - 2 = 60.
    const Case cases[] = {
        { "tap on empty space, snapping on: the grid cell", true, [&] { tap (emptySpot); }, { a, b, m, { 18.25, 0.25, 62, false } },
          { { 3, 62, 300 } } },
        { "tap on empty space, snapping off: at the tap, one cell long", false, [&] { tap (emptySpot); },
          { a, b, m, { 18.37, 0.25, 62, false } }, { { 3, 62, 300 } } },
        { "quick tap on a note deletes it", true, [&] { tap ({ xOf (10.5), rowOf (64) }); }, { b, m }, {} },
        { "dragging the body moves the note to a grid point and a pitch row", true,
          [&] { drag ({ xOf (10.5), rowOf (64) }, { xOf (10.5) + 137, rowOf (67) }); }, { b, m, { 11.25, 1.0, 67, false } }, {} },
        { "dragging the body without snapping keeps the length", false,
          [&] { drag ({ xOf (10.5), rowOf (64) }, { xOf (10.5) + 137, rowOf (64) }); }, { b, m, { 11.37, 1.0, 64, false } }, {} },
        { "dragging the last third snaps the end", true, [&] { drag ({ xOf (10.9), rowOf (64) }, { xOf (11.5), rowOf (64) }); },
          { b, m, { 10.0, 1.5, 64, false } }, {} },
        { "dragging the end past the start leaves one pixel", false,
          [&] { drag ({ xOf (10.9), rowOf (64) }, { xOf (9.0), rowOf (64) }); }, { b, m, { 10.0, 0.01, 64, false } }, {} },
        { "dragging the first third moves the start, the end stays", true,
          [&] { drag ({ xOf (10.0) + 3, rowOf (64) }, { xOf (9.4), rowOf (64) }); }, { b, m, { 9.5, 1.5, 64, false } }, {} },
        { "dragging the start past the end leaves one pixel, the end stays", false,
          [&] { drag ({ xOf (10.0) + 3, rowOf (64) }, { xOf (13.0), rowOf (64) }); }, { b, m, { 10.99, 0.01, 64, false } }, {} },
        { "holding 150 ms and dragging draws a new note from the ghost", true,
          [&] { holdLong (emptySpot, emptySpot + juce::Point<int> (80, 0)); }, { a, b, m, { 18.25, 1.0, 62, false } }, {} },
        { "holding 150 ms and dragging without snapping", false,
          [&] { holdLong (emptySpot, emptySpot + juce::Point<int> (80, 0)); }, { a, b, m, { 18.37, 0.8, 62, false } }, {} },
        { "Alt held swaps snapping off", true,
          [&]
          {
              // Alt has to be down for the whole tap. The flag is checked on both sides of it, so
              // a key left held cannot leak into the next case.
              holdKeys (juce::ModifierKeys::altModifier);
              EXPECT_TRUE (file().editState.isSnapToGridInvertedByKeyboard.get());
              tap (emptySpot);
              holdKeys (0);
              EXPECT_FALSE (file().editState.isSnapToGridInvertedByKeyboard.get());
          },
          { a, b, m, { 18.37, 0.25, 62, false } }, { { 3, 62, 300 } } },
        { "Alt held swaps snapping on", false,
          [&]
          {
              // The inversion works both ways: snapping is stored as off here, yet the tap at
              // 18.37 lands on 18.25.
              holdKeys (juce::ModifierKeys::altModifier);
              tap (emptySpot);
              holdKeys (0);
          },
          { a, b, m, { 18.25, 0.25, 62, false } }, { { 3, 62, 300 } } },
        { "with transpose +2 a created note gets the written pitch", true, [&] { tap (emptySpot); },
          { a, b, m, { 18.25, 0.25, 60, false } }, { { 3, 60, 300 } }, 2 },
        { "a muted note cannot be grabbed: the tap adds a note over it", true, [&] { tap ({ xOf (14.6), rowOf (72) }); },
          { a, b, m, { 14.5, 0.25, 72, false } }, { { 3, 72, 300 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetNotes();
        file().editState.isSnapToGridEnabled = c.snapping;
        file().engineState.transpose = c.transposition;
        // Cleared after the notes and settings are in place, so that the count below holds the
        // gesture alone.
        context.undoManager.clearUndoHistory();
        const auto before = storedNotes();

        c.gesture();

        auto expected = c.expected;
        // Sorted so that both lists can be compared index by index; the equal sizes asserted below
        // keep the indices in range.
        std::sort (expected.begin(), expected.end());
        const auto after = storedNotes();
        ASSERT_EQ (after.size(), expected.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            // Times come out of pixel and grid arithmetic, so they are compared with a small
            // tolerance, while pitch and muted flag must match exactly.
            EXPECT_NEAR (after[i].startSeconds, expected[i].startSeconds, 1e-9) << i;
            EXPECT_NEAR (after[i].lengthSeconds, expected[i].lengthSeconds, 1e-9) << i;
            EXPECT_EQ (after[i].pitch, expected[i].pitch) << i;
            EXPECT_EQ (after[i].muted, expected[i].muted) << i;
        }
        EXPECT_EQ (played, c.expectedPlayed);
        EXPECT_EQ (undoSteps(), 1) << "one gesture, one undo step";
        // Once the button is up nothing of the gesture may remain: no ghost, no active note, and
        // an engine that neither scrubs nor plays.
        EXPECT_EQ (notesComponent().getGhost(), nullptr);
        EXPECT_EQ (notesComponent().getActiveNote(), nullptr);
        EXPECT_FALSE (file().engineState.isScrubbing());
        EXPECT_FALSE (file().engineState.isPlaying());

        context.undoManager.undo();
        EXPECT_EQ (storedNotes(), before) << "one undo takes the whole gesture back";
        file().engineState.transpose = 0;
    }
}

TEST_F (NotesLayer, MovingAStartKeepsTheStoredEndExactly)
{
    // A note whose end is not on a pixel: only its start moves.
    resetNotes();
    // The end is 16.03 + 0.8173 = 16.8473 s, between two pixels, so an end recomputed from the
    // screen would differ from the stored one.
    notes().addNote (juce::RelativeTime (16.03), midiNoteNumberToPitch (70), juce::RelativeTime (0.8173), false);
    context.undoManager.clearUndoHistory();
    auto* note = notes()[3];
    ASSERT_NE (note, nullptr);
    ASSERT_EQ (note->pitch.get().getMidiNoteNumber(), 70);
    // Taken once before both passes. The second pass starts from the result of the first, so a
    // small shift in either would show.
    const auto end = note->timestamp.get() + note->length.get();

    for (const auto snapping : { true, false })
    {
        SCOPED_TRACE (snapping);
        file().editState.isSnapToGridEnabled = snapping;
        // Read again in each pass because the start has moved. 2 px inside the note is within the
        // 6 px that grab its start.
        const auto x = xOf (note->timestamp.get().inSeconds()) + 2;
        press ({ x, rowOf (70) });
        dragTo ({ x, rowOf (70) }, { x - 63, rowOf (70) });
        release ({ x - 63, rowOf (70) });
        EXPECT_LT (note->timestamp.get().inSeconds(), 16.0);
        // Compared exactly and not with a tolerance: start plus length must give the same number
        // as before.
        EXPECT_EQ ((note->timestamp.get() + note->length.get()).inSeconds(), end.inSeconds());
    }
}

TEST_F (NotesLayer, TransposedNotesAreDrawnWithTheSpectrogramAndMutedOnesAreHidden)
{
    // Both components are looked up once and kept, so they must stay the same objects while
    // transposing and muting change how they are shown.
    auto* componentOfA = notesComponent().findComponentOf (notes()[0]);
    auto* componentOfM = notesComponent().findComponentOf (notes()[2]);
    ASSERT_NE (componentOfA, nullptr);
    ASSERT_NE (componentOfM, nullptr);

    // One second is 100 px plus the end pixel, and the 20 px of height are centred on the pitch
    // row.
    EXPECT_EQ (componentOfA->getBounds(), juce::Rectangle<int> (xOf (10.0), rowOf (64) - 10, 101, 20));
    EXPECT_TRUE (componentOfA->isVisible());
    EXPECT_FALSE (componentOfM->isVisible());
    // The click area has to hide with its note, or it would still catch clicks meant for the empty
    // space.
    EXPECT_FALSE (componentOfM->getClickArea().isVisible());

    file().engineState.transpose = 2;
    EXPECT_EQ (componentOfA->getBounds(), juce::Rectangle<int> (xOf (10.0), rowOf (66) - 10, 101, 20)) << "two semitones up";
    // The octave adds to the transposition: 64 + 2 + 12 = 78.
    file().engineState.octaveUp = true;
    EXPECT_EQ (componentOfA->getY(), rowOf (78) - 10);
    file().engineState.octaveUp = false;
    file().engineState.transpose = 0;

    // Unmuting shows it; muting hides it again.
    notes()[2]->isMuted = false;
    EXPECT_TRUE (componentOfM->isVisible());
    notes()[2]->isMuted = true;
    EXPECT_FALSE (componentOfM->isVisible());
}

TEST_F (NotesLayer, TheEditZoneOfAPointDependsOnTheNotesWidth)
{
    struct Case
    {
        int width;
        int x;
        int zone;
    };

    // Each end takes at most a third of the width, up to 6 px on the left and 24 px on the right.
    // At 150 px the right end starts at 150 - 24 = 126; at 12 px a third is 4, giving 0 .. 3, 4 ..
    // 7 and 8 onwards; at 2 px a third is 0 and all is body. Points beyond a side count as that
    // end, which matters because the click area is larger than the note.
    const Case cases[] = {
        // Wide: the right end is the last 24 px, the left end the first 6 px.
        { 150, -10, NoteComponent::leftEnd }, { 150, 0, NoteComponent::leftEnd }, { 150, 5, NoteComponent::leftEnd },
        { 150, 6, NoteComponent::body },      { 150, 125, NoteComponent::body },  { 150, 126, NoteComponent::rightEnd },
        { 150, 149, NoteComponent::rightEnd }, { 150, 400, NoteComponent::rightEnd },
        // Narrow: thirds.
        { 12, 3, NoteComponent::leftEnd },    { 12, 4, NoteComponent::body },     { 12, 7, NoteComponent::body },
        { 12, 8, NoteComponent::rightEnd },   { 3, 0, NoteComponent::leftEnd },   { 3, 1, NoteComponent::body },
        { 3, 2, NoteComponent::rightEnd },
        // Too narrow for ends; empty.
        { 2, 0, NoteComponent::body },        { 2, 1, NoteComponent::body },      { 0, 0, NoteComponent::outside },
    };

    // The zone follows from the component's width alone, so no note is needed behind it.
    NoteComponent note (nullptr, notesComponent(), notesComponent().getPitchAxis(), file().editState.isInNoteEditMode);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " px wide at " + juce::String (c.x));
        note.setSize (c.width, 20);
        EXPECT_EQ (note.getEditZone ({ c.x, 10 }), c.zone);
    }
}

TEST_F (NotesLayer, TheClickAreaGivesSmallNotesA24PixelTarget)
{
    struct Case
    {
        juce::Rectangle<int> note;
        juce::Rectangle<int> area;
    };

    // Each side grows by half of what is missing to 24 px, rounded down, and by at least 1 px. A
    // width of 10 gets 7 px on both sides, 24 in all; 11 gets 6 and ends at 23; 100 gets 1 and
    // becomes 102. A height of 20 gets 2, and 30 gets 1.
    const Case cases[] = {
        { { 100, 50, 10, 20 }, { 93, 48, 24, 24 } },   { { 100, 50, 11, 20 }, { 94, 48, 23, 24 } },
        { { 100, 50, 100, 20 }, { 99, 48, 102, 24 } }, { { 100, 50, 100, 30 }, { 99, 49, 102, 32 } },
        { { 0, 0, 0, 0 }, { -12, -12, 24, 24 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NoteComponent::getClickAreaBounds (c.note), c.area) << c.note.toString();

    auto* componentOfB = notesComponent().findComponentOf (notes()[1]);
    ASSERT_NE (componentOfB, nullptr);
    EXPECT_EQ (componentOfB->getClickArea().getBounds(), NoteComponent::getClickAreaBounds (componentOfB->getBounds()));
    // The area belongs to the layer and not to the note, because a child component receives no
    // clicks outside its parent's bounds.
    EXPECT_EQ (componentOfB->getClickArea().getParentComponent(), &notesComponent());

    // A tap 2 px below the note, inside its click area, grabs the note: a quick tap deletes it.
    tap ({ xOf (12.25), componentOfB->getBottom() + 1 });
    EXPECT_EQ (storedNotes(), (std::vector<StoredNote> { a, m }));
}

TEST_F (NotesLayer, ANoteUndoneDuringADragDropsTheGhost)
{
    // Puts the new note into a transaction of its own, so the undo below removes it and nothing
    // else.
    context.undoManager.beginNewTransaction();
    notes().addNote (juce::RelativeTime (20.0), midiNoteNumberToPitch (65), juce::RelativeTime (1.0), false);
    const auto from = juce::Point<int> (xOf (20.5), rowOf (65));
    press (from);
    dragTo (from, from + juce::Point<int> (60, -40));
    ASSERT_NE (notesComponent().getGhost(), nullptr);
    ASSERT_NE (notesComponent().getActiveNote(), nullptr);

    // The button is still down here, so the layer has to give up ghost and active note because the
    // model changed, without waiting for a release.
    context.undoManager.undo();
    EXPECT_EQ (notesComponent().getGhost(), nullptr);
    EXPECT_EQ (notesComponent().getActiveNote(), nullptr);
    EXPECT_EQ (notesComponent().getNoteComponents().size(), 3u);

    // The rest of the same gesture still arrives after its note is gone and must be ignored up to
    // the release.
    dragTo (from + juce::Point<int> (60, -40), from + juce::Point<int> (100, -40));
    release (from + juce::Point<int> (100, -40));
    EXPECT_EQ (storedNotes(), (std::vector<StoredNote> { a, b, m })) << "nothing is written for the vanished note";

    // The next gesture works as usual.
    tap ({ xOf (10.5), rowOf (64) });
    EXPECT_EQ (storedNotes(), (std::vector<StoredNote> { b, m }));
}

TEST_F (NotesLayer, AnAbandonedGestureChangesNothing)
{
    // Holding a note without moving it, then letting go.
    press ({ xOf (10.5), rowOf (64) });
    // Waiting for the long press matters: a quick tap on the note would delete it, whereas letting
    // go after a hold without movement leaves it alone.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return notesComponent().getGestures().getRecognizer().getGestureState().longPressed; },
                                                  gesture_test::waitBoundMs));
    auto* componentOfA = notesComponent().findComponentOf (notes()[0]);
    ASSERT_NE (componentOfA, nullptr);
    EXPECT_FALSE (componentOfA->isVisible()) << "hidden behind its ghost";
    // Hiding the note behind its ghost is done on the component only; using the muted flag would
    // write the model and add an undo step.
    EXPECT_FALSE (notes()[0]->isMuted.get()) << "the model is not written during the edit";
    release ({ xOf (10.5), rowOf (64) });

    EXPECT_EQ (storedNotes(), (std::vector<StoredNote> { a, b, m }));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (componentOfA->isVisible());
}

TEST_F (NotesLayer, APictureOfNotesAGhostMidDragAndTheToolbar)
{
    // Two more visible notes, which makes five in all for the picture.
    notes().addNote (juce::RelativeTime (9.0), midiNoteNumberToPitch (71), juce::RelativeTime (0.5), false);
    notes().addNote (juce::RelativeTime (16.0), midiNoteNumberToPitch (62), juce::RelativeTime (2.0), false);
    const auto from = juce::Point<int> (xOf (12.25), rowOf (67));
    press (from);
    // Leaves `b` in the middle of a move, so that the picture holds a ghost away from its hidden
    // note.
    dragTo (from, from + juce::Point<int> (210, -60));
    auto* ghost = notesComponent().getGhost();
    ASSERT_NE (ghost, nullptr);
    EXPECT_EQ (ghost->getEditMode(), NoteComponent::moveNote);

    const auto image = context.mainWindow.createComponentSnapshot (context.mainWindow.getLocalBounds());
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "piano-roll-notes.png").existsAsFile());

    const auto& view = content.getSpectrogramView();
    // Reads a pixel at a point of the spectrogram view, converted to the window the image was
    // taken of. Note bounds are passed in unchanged, so the notes layer must share the view's
    // origin.
    const auto pixel = [&] (int x, int y)
    {
        const auto p = context.mainWindow.getLocalPoint (&view, juce::Point<int> (x, y));
        return image.getPixelAt (p.x, p.y);
    };

    int checked = 0;
    for (auto* note : notes())
    {
        auto* component = notesComponent().findComponentOf (note);
        ASSERT_NE (component, nullptr);
        if (! component->isVisible())
            continue;
        SCOPED_TRACE (component->getBounds().toString());
        const auto bounds = component->getBounds();
        // Off the grid lines, which lie over the notes.
        const auto colour = pixel (bounds.getCentreX() + 5, bounds.getCentreY());
        // The same row 4 px left of the note: the background the fill lies over.
        const auto background = pixel (bounds.getX() - 4, bounds.getCentreY());
        // The fill is the note colour at 40 % of its opacity over the spectrogram. The background
        // is sampled beside the note, not under it, hence the tolerance of 16 per channel.
        const auto expected = background.overlaidWith (component->findColour (NoteComponent::editedNoteColourId).withMultipliedAlpha (0.4f));
        EXPECT_NEAR (colour.getRed(), expected.getRed(), 16);
        EXPECT_NEAR (colour.getGreen(), expected.getGreen(), 16);
        EXPECT_NEAR (colour.getBlue(), expected.getBlue(), 16);
        // One pixel in from the left edge still lies on the frame, which is drawn in its own
        // colour and not blended with the background here.
        const auto frame = pixel (bounds.getX() + 1, bounds.getCentreY());
        const auto frameColour = component->findColour (NoteComponent::frameColourId);
        EXPECT_NEAR (frame.getRed(), frameColour.getRed(), 16) << "the frame";
        ++checked;
    }
    // Of the five notes `m` is muted and `b` is hidden behind its ghost. The count also makes sure
    // that the loop did not skip them all.
    EXPECT_EQ (checked, 3) << "every note but the one under edit and the muted one";

    // The ghost is checked in the same way as the notes, with its own colour over the background
    // to its left.
    const auto ghostBounds = ghost->getBounds();
    const auto ghostExpected = pixel (ghostBounds.getX() - 4, ghostBounds.getCentreY())
                                   .overlaidWith (ghost->findColour (NoteComponent::ghostColourId).withMultipliedAlpha (0.4f));
    const auto ghostColour = pixel (ghostBounds.getCentreX() + 5, ghostBounds.getCentreY());
    EXPECT_NEAR (ghostColour.getRed(), ghostExpected.getRed(), 16) << "the ghost shows";
    EXPECT_NEAR (ghostColour.getBlue(), ghostExpected.getBlue(), 16);
    EXPECT_TRUE (content.getEditToolbar().isShowing());
    // Ends the drag where the pointer stands, so the fixture is not taken down in the middle of a
    // gesture.
    release (from + juce::Point<int> (210, -60));
}
} // namespace
