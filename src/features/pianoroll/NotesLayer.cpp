/*
 * Shows the notes of the opened file and turns touches into edits of the note list. While a
 * pointer is down only a ghost changes; the list is written when the gesture finishes, after a new
 * undo step has been opened. The components do not follow the edit directly but through the list's
 * callbacks, which add, remove or lay them out again. A component whose note goes away during a
 * gesture is kept until the gesture ends. The outer layer stores the calls so it can equip the
 * notes component it builds for each opened file.
 */
#include "NotesLayer.h"

#include "Keyboard.h"
#include "PitchEnergies.h"
#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"
#include "musictheory/PitchConversion.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::Lirado::Features::PianoRoll
{
namespace
{
/** The synthesiser channel and length of the note sounded when a note is added by a tap. */
constexpr int tapNoteChannel = 3;
constexpr int tapNoteDurationMs = 300;

/** The pencil of the active icon set, its hot spot at 20 % of its width and 80 % of its height. */
juce::MouseCursor makePencilCursor()
{
    const auto drawable = Appearance::createDrawableFromIcon (Appearance::ThemeIcons.StiftCursor);

    if (drawable == nullptr)
        return juce::MouseCursor::NormalCursor;

    const auto size = drawable->getDrawableBounds().getSmallestIntegerContainer();

    if (size.isEmpty())
        return juce::MouseCursor::NormalCursor;

    // Cleared on creation, since the drawing covers only part of it and the rest must stay
    // transparent.
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Shifted by the drawing's own origin, so that a drawing that does not begin at 0, 0 still
        // fills the image from its corner.
        drawable->drawAt (g, static_cast<float> (-size.getX()), static_cast<float> (-size.getY()), 1.0f);
    }
    // In whole pixels: an image of 32 by 32 has its hot spot at 6, 25.
    return { image, size.getWidth() * 20 / 100, size.getHeight() * 80 / 100 };
}

/** The grid cell that holds `time`: from the last point strictly before it (the first cell when
    none) to the next point; empty when the grid has fewer than two points. */
juce::Range<juce::RelativeTime> getCellAt (const Model::Grid& grid, juce::RelativeTime time)
{
    const auto& points = grid.getPoints();

    if (points.size() < 2)
        return {};

    // The index stops at the last point but one, so the next point exists. With points at 0, 0.5
    // and 1 s, a time of 0.7 s gives the cell 0.5 to 1, and so does a time of 3 s.
    const auto index = static_cast<size_t> (juce::jlimit (0, static_cast<int> (points.size()) - 2, grid.getIndexOfPointBefore (time)));
    return { points[index].timestamp, points[index + 1].timestamp };
}

const Model::Grid& getEmptyGrid()
{
    // Static, so that the reference handed out stays valid after the call.
    static const Model::Grid empty;
    return empty;
}
} // namespace

//==============================================================================
class NotesLayer::NotesComponent::PitchAxis final : public FrequencyPositionManager
{
public:
    PitchAxis (NotesComponent& ownerToUse, Model::File& fileToUse) : owner (ownerToUse), file (fileToUse) {}

    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, owner.getHeight()) }; }

    // The view's range is in shifted pitch while notes are stored unshifted, so the range is
    // divided by the shift. With a ratio of 2, a view from 220 to 880 Hz becomes 110 to 440 Hz,
    // and a note stored at 220 Hz appears at the view's 440 Hz. The ends are put in order for the
    // range.
    juce::Range<MusicTheory::Frequency> getFrequencyRange() const override
    {
        const auto range = file.viewState.spectrogramRangePreview.get();
        const auto ratio = file.engineState.getPitchShiftRatio();
        const auto a = range.getStart() / ratio;
        const auto b = range.getEnd() / ratio;
        return { juce::jmin (a, b), juce::jmax (a, b) };
    }

    MusicTheory::Frequency getTuningFrequency() const override { return getDrawableTuning (file.analysis.tuningFrequency.get()); }

private:
    NotesComponent& owner;
    Model::File& file;
};

//==============================================================================
class NotesLayer::NotesComponent::TouchGestures final : public PianoRollTouchGestures
{
public:
    TouchGestures (velmora::ApplicationContext& applicationToUse, NotesComponent& ownerToUse, ZoomBoundsSpectrogramView& viewToUse,
                   PianoRollActions& actionsToUse)
        : PianoRollTouchGestures (applicationToUse, ownerToUse, viewToUse, actionsToUse, true, true, 1), owner (ownerToUse), file (owner.file)
    {
        getRecognizer().setPressTimeout (150);
    }

    // Taps are taken out of the base class's hands because here they add or remove a note, in
    // onGestureFinished().
    bool isTapEnabled (int) override { return false; }

    // The spectrogram's own gestures, which hold the notes as children, handle the wheel.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

protected:
    void onGestureChanged (velmora::TouchGestureRecognizer& gesture) override
    {
        PianoRollTouchGestures::onGestureChanged (gesture);
        const auto state = gesture.getGestureState (&owner);

        // While the touch still counts as a tap and no note is held, this picks up the note under
        // it. It prepares the edit before it is known whether a drag will follow.
        if (state.isSingleTap (1) && owner.activeNote == nullptr)
        {
            // A ghost without an active note is one being drawn after a long press; it must not be
            // replaced.
            if (owner.ghost != nullptr)
                return;

            auto* touched = owner.findTouchedNote (state.component.getComponent());

            if (touched == nullptr)
                return;

            owner.activeNote = touched;
            owner.ghost = owner.makeGhost (touched->getNote(), touched->getBounds());
            // The first drag of the ghost chooses the edit mode from the touched zone, which is
            // read further down.
            applyGhostDrag (state);
            // The flag takes effect in layoutNotes(), which hides the note so that only the ghost
            // is seen.
            touched->setHiddenForEdit (true);
            owner.layoutNotes();

            // The flag stays cleared for this gesture; onGestureFinished() sets it again for the
            // next one.
            if (owner.ghost->getEditMode() == NoteComponent::resizeEnd)
                auditionAtCurrentPosition = false;
        }
        else if (state.isSingleTouchDrag() && owner.ghost != nullptr)
        {
            if (owner.activeNote != nullptr)
            {
                // An existing note's ghost stays where the touch put it for the first 200 ms, so a
                // brief slip does not shift it. A note being drawn follows at once.
                if (gesture.getGestureDuration() > juce::RelativeTime::milliseconds (200))
                {
                    applyGhostDrag (state);

                    // The hidden note keeps its old bounds, because layoutNotes() does not place
                    // hidden notes. Its row therefore tells whether the ghost has reached another
                    // pitch.
                    if (owner.ghost->getY() != owner.activeNote->getY())
                        startScrubbing (gesture);
                }
            }
            else
            {
                applyGhostDrag (state);
            }
        }
    }

    void onLongPressed (velmora::TouchGestureRecognizer& gesture) override
    {
        PianoRollTouchGestures::onLongPressed (gesture);

        // A long press on an existing note already has a ghost and goes on with that edit.
        if (owner.ghost != nullptr)
            return;

        const auto state = gesture.getGestureState (&owner);
        const auto time = owner.getTimeAtX (static_cast<double> (state.currentPosition.x));
        const auto cell = getCellAt (owner.getNoteGrid(), time);

        // Without a usable grid there is no length for the new note, so none is begun.
        if (cell.isEmpty())
            return;

        // For a press at 0.7 s in the cell from 0.5 to 1 s, snapping gives the ghost that whole
        // cell; without snapping it runs from 0.7 to 1.2 s.
        const auto span = owner.getSnapGrid() != nullptr ? cell : juce::Range<juce::RelativeTime> (time, time + cell.getLength());
        const auto pitch = owner.getPitchAtY (state.currentPosition.y);
        const auto bounds = NoteComponent::computeBounds (owner, *owner.pitchAxis, span.getStart(), span.getLength(), pitch);
        owner.ghost = owner.makeGhost (nullptr, bounds);
        // Setting the mode now keeps applyDrag() from choosing one by zone, so the start stays put
        // and the pointer draws the end.
        owner.ghost->startEdit (NoteComponent::drawNote, bounds);
    }

    void onGestureFinished (velmora::TouchGestureRecognizer& gesture) override
    {
        PianoRollTouchGestures::onGestureFinished (gesture);
        auditionAtCurrentPosition = true;

        const auto state = gesture.getGestureState (&owner);
        // Both pointers can be null although a note was touched: its component may have been
        // deleted, or detached because the note left the model.
        auto* active = owner.activeNote.getComponent();
        auto* note = active != nullptr ? active->getNote() : nullptr;
        const auto singleTap = state.isSingleTap (1);

        // A tap on empty space adds a note, a long press followed by a drag adds the drawn one,
        // and a drag of an existing note changes it. A tap on a note falls through to the last
        // branch and removes it. The order matters, as that branch relies on the earlier ones
        // having taken the other cases.
        if (singleTap && active == nullptr)
            owner.addNoteAtTap (state.currentPosition);
        else if (state.isSingleTouchDrag() && state.longPressed && active == nullptr && owner.ghost != nullptr)
            owner.addNoteFromGhost();
        else if (state.isSingleTouchDrag() && active != nullptr)
            owner.updateNoteFromGhost (note);
        else if (! singleTap || state.longPressed)
            ; // Abandoned: the model was never touched.
        else if (note != nullptr)
            owner.removeNote (*note);

        // Comes after the branches, which still read the ghost. Writing the model may have ended
        // the edit already; repeating this does no harm.
        owner.dropEdit();
        // Last, because components set aside during the gesture may be referred to until here.
        owner.retired.clear();
    }

private:
    void applyGhostDrag (const velmora::TouchGestureRecognizer::GestureState& state)
    {
        auto audition = file.engineState.getAuditionedNoteNumber();

        // The auditioned number includes the pitch shift, and the stored pitch does not: 64
        // sounding under a shift of 2 semitones becomes 62. Zero stands for no audition and must
        // stay zero; shifted to -2 it would be taken for a note.
        if (audition != 0)
            audition -= juce::roundToInt (file.engineState.getPitchShiftRatio().getSemitones());

        owner.ghost->applyDrag (state.currentPosition - state.startPosition, state.startPosition, owner.getSnapGrid(), audition,
                                owner.pitchAxis->getFrequencyRange());
    }

    // Declared before the file reference, which is initialised through it.
    NotesComponent& owner;
    Model::File& file;
};

//==============================================================================
NotesLayer::NotesComponent::NotesComponent (velmora::ApplicationContext& applicationToUse, ZoomBoundsSpectrogramView& viewToUse,
                                            PianoRollActions& actions)
    : application (applicationToUse), model (application.getModel()), file (model.getFile()), view (viewToUse),
      pitchAxis (std::make_unique<PitchAxis> (*this, file)), pencilCursor (makePencilCursor()), zoomCursor (Keyboard::createZoomCursor())
{
    setName ("notes");
    setMouseCursor (pencilCursor);

    for (auto* note : file.analysis.notes)
        addNoteComponent (*note);

    file.analysis.notes.addListener (this);
    listenTo (file.viewState.zoomBounds, file.viewState.spectrogramRange, file.viewState.zoomBoundsPreview,
              file.viewState.spectrogramRangePreview);
    listenTo (file.engineState.transpose, file.engineState.octaveUp, file.editState.isInNoteEditMode);

    gestures = std::make_unique<TouchGestures> (application, *this, view, actions);
}

NotesLayer::NotesComponent::~NotesComponent()
{
    // Teardown runs from the outside in: first no more list callbacks, then the gestures, which
    // refer to this component and its ghost, then the note components, which use the pitch axis
    // that is still alive.
    file.analysis.notes.removeListener (this);
    gestures = nullptr;
    ghost = nullptr;
    retired.clear();
    noteComponents.clear();
}

PianoRollTouchGestures& NotesLayer::NotesComponent::getGestures() noexcept
{
    return *gestures;
}

void NotesLayer::NotesComponent::setTimelineCalls (const MainView::TimelineCalls& calls)
{
    gestures->setCalls (calls);
}

void NotesLayer::NotesComponent::setNoteEditCalls (const NoteEditCalls& calls)
{
    noteEditCalls = calls;
}

const FrequencyPositionManager& NotesLayer::NotesComponent::getPitchAxis() const noexcept
{
    return *pitchAxis;
}

juce::Range<int> NotesLayer::NotesComponent::getPixelRange() const
{
    return { 0, juce::jmax (0, getWidth()) };
}

juce::Range<juce::RelativeTime> NotesLayer::NotesComponent::getTimeRange() const
{
    // The preview follows a zoom in progress, so the notes move with it rather than jump at its
    // end.
    return file.viewState.zoomBoundsPreview.get();
}

const Model::Grid& NotesLayer::NotesComponent::getNoteGrid() const
{
    try
    {
        return file.grids.getGrid (file.editState.noteGridResolution.get(), file.editState.noteGridTupletMode.get(), 0, 1);
    }
    catch (const std::out_of_range&)
    {
        // A grid that cannot be found counts as one without points: nothing snaps, and getCellAt()
        // returns an empty cell.
        return getEmptyGrid();
    }
}

const Model::Grid* NotesLayer::NotesComponent::getSnapGrid() const
{
    const auto& editState = file.editState;

    // Snapping is on when exactly one of the two flags is set. Alt thus switches it off when
    // enabled and on when disabled. The grid returned may still be empty, which callers have to
    // allow for.
    if (editState.isSnapToGridEnabled.get() == editState.isSnapToGridInvertedByKeyboard.get())
        return nullptr;

    return &getNoteGrid();
}

MusicTheory::Pitch NotesLayer::NotesComponent::getPitchAtY (int y) const
{
    return MusicTheory::frequencyToPitch (pitchAxis->getFrequencyAtY (static_cast<double> (y)), pitchAxis->getTuningFrequency());
}

//==============================================================================
NoteComponent* NotesLayer::NotesComponent::addNoteComponent (Model::Note& note)
{
    auto component = std::make_unique<NoteComponent> (&note, *this, *pitchAxis, file.editState.isInNoteEditMode);
    auto* added = component.get();
    noteComponents.push_back (std::move (component));
    // Added hidden; layoutNotes() shows it once it has bounds that lie in view.
    addChildComponent (*added);
    added->addMouseListener (this, false);
    return added;
}

std::unique_ptr<NoteComponent> NotesLayer::NotesComponent::makeGhost (Model::Note* note, juce::Rectangle<int> bounds)
{
    auto made = std::make_unique<NoteComponent> (note, *this, *pitchAxis, file.editState.isInNoteEditMode);
    made->setName ("ghost");
    // Ghost and click area both let the pointer through, so the touch stays with the component it
    // began on. The ghost is not in noteComponents, and layoutNotes() leaves its bounds alone.
    made->setInterceptsMouseClicks (false, false);
    made->getClickArea().setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*made);
    made->setBounds (bounds);
    return made;
}

NoteComponent* NotesLayer::NotesComponent::findComponentOf (const Model::Note* note) const
{
    for (const auto& component : noteComponents)
        if (component->getNote() == note)
            return component.get();

    return nullptr;
}

NoteComponent* NotesLayer::NotesComponent::findTouchedNote (juce::Component* touched) const
{
    NoteComponent* found = nullptr;

    for (const auto& component : noteComponents)
        if (touched == component.get() || touched == &component->getClickArea())
            found = component.get();

    // Notes that are detached, muted or not shown cannot be picked up for editing.
    if (found == nullptr || found->getNote() == nullptr || found->getNote()->isMuted.get() || ! found->isVisible())
        return nullptr;

    return found;
}

// Takes a component that its caller has already removed from noteComponents, since dropEdit() lays
// out whatever that list still holds.
void NotesLayer::NotesComponent::retire (std::unique_ptr<NoteComponent> component)
{
    if (component == nullptr)
        return;

    // The ghost holds the same note pointer, so an edit of this note has to end before the note
    // goes.
    if (component.get() == activeNote.getComponent() || (ghost != nullptr && ghost->getNote() == component->getNote()))
        dropEdit();

    // Anything still holding the component now finds no note, and onGestureFinished() then writes
    // nothing to it.
    component->detachFromNote();

    if (gestures->getRecognizer().getTrackedSources().empty())
        return; // no gesture holds it: deleted now

    component->setVisible (false);
    retired.push_back (std::move (component));
}

void NotesLayer::NotesComponent::rebuildNoteComponents()
{
    auto previous = std::move (noteComponents);
    // A moved-from vector is not certain to be empty, and retire() may cause a layout that walks
    // it.
    noteComponents.clear();

    for (auto& component : previous)
        retire (std::move (component));

    for (auto* note : file.analysis.notes)
        addNoteComponent (*note);
}

// Ends an edit in any state, also when none is running. The layout puts the real note back at the
// place its model values give, so an abandoned drag leaves no trace.
void NotesLayer::NotesComponent::dropEdit()
{
    if (auto* active = activeNote.getComponent())
        active->setHiddenForEdit (false);

    activeNote = nullptr;
    ghost = nullptr;
    layoutNotes();
}

void NotesLayer::NotesComponent::layoutNotes()
{
    const auto& viewState = file.viewState;
    // While the pitch range is being previewed the click areas keep their old bounds; they are
    // placed again when both ranges agree.
    const auto settledRange = viewState.spectrogramRange.get() == viewState.spectrogramRangePreview.get();
    const auto width = getWidth();
    const auto height = getHeight();

    for (const auto& component : noteComponents)
    {
        auto* note = component->getNote();

        if (note == nullptr || note->isMuted.get() || component->isHiddenForEdit())
        {
            component->setVisible (false);
            continue;
        }

        const auto bounds = component->computeBounds();
        // Touching an edge is not enough: a note at x -20 with width 20 ends at 0 and is hidden.
        const auto shown = ! bounds.isEmpty() && bounds.getX() < width && bounds.getY() < height && bounds.getRight() > 0
                           && bounds.getBottom() > 0;

        if (! shown)
        {
            component->setVisible (false);
            continue;
        }

        component->setBounds (bounds);

        if (settledRange)
            component->getClickArea().setBounds (NoteComponent::getClickAreaBounds (bounds));

        // Made visible after the bounds are set, so it does not flash up at its old place. The
        // note passes its visibility on to its click area.
        component->setVisible (true);
    }
}

//==============================================================================
void NotesLayer::NotesComponent::addNoteAtTap (juce::Point<int> position)
{
    const auto time = getTimeAtX (static_cast<double> (position.x));
    const auto pitch = getPitchAtY (position.y);
    auto& notes = file.analysis.notes;
    // The size before the write shows afterwards whether a note was really added; only then is one
    // sounded.
    const auto before = notes.size();

    noteEditCalls.callBeginUndoTransaction();

    if (const auto* grid = getSnapGrid())
    {
        notes.addNoteAtTime (time, pitch, *grid);
    }
    else
    {
        // Without snapping the note starts exactly at the tap, and the grid only lends the length
        // of the cell there.
        const auto cell = getCellAt (getNoteGrid(), time);

        if (! cell.isEmpty())
            notes.addNote (time, pitch, cell.getLength(), false);
    }

    if (notes.size() > before)
        noteEditCalls.callPlayNote (tapNoteChannel, pitch.getMidiNoteNumber(), tapNoteDurationMs);
}

void NotesLayer::NotesComponent::addNoteFromGhost()
{
    const auto bounds = ghost->getBounds();
    const auto span = getTimeRangeOfBounds (bounds);
    // The centre of the row lies far from the rounded edges, so it leads back to the pitch the
    // ghost was placed on. The caller makes sure that there is a ghost.
    const auto pitch = getPitchAtY (bounds.getCentreY());
    auto& notes = file.analysis.notes;

    noteEditCalls.callBeginUndoTransaction();

    if (const auto* grid = getSnapGrid())
        notes.addNoteInRange (span, pitch, *grid);
    else
        notes.addNote (span.getStart(), pitch, span.getLength(), false);
}

void NotesLayer::NotesComponent::updateNoteFromGhost (Model::Note* note)
{
    if (note == nullptr || ghost == nullptr)
        return;

    const auto bounds = ghost->getBounds();
    const auto mode = ghost->getEditMode();
    const auto pitch = getPitchAtY (bounds.getCentreY());
    const auto* grid = getSnapGrid();
    // Pixels are too coarse to give back exact times, so a moved end is snapped once more in time:
    // a pixel that reads as 1.003 s returns to the grid point at 1 s.
    const auto snap = [grid] (juce::RelativeTime time)
    { return grid != nullptr && ! grid->getPoints().empty() ? grid->getNearestPoint (time).timestamp : time; };

    // The ends the edit did not move keep their stored times exactly; the moved ones are taken
    // from the ghost, on the grid point the ghost was snapped to.
    const auto previousStart = note->timestamp.get();
    const auto previousLength = juce::jmax (note->length.get(), juce::RelativeTime());
    const auto previousEnd = previousStart + previousLength;
    auto start = previousStart;
    auto end = previousEnd;

    switch (mode)
    {
        case NoteComponent::moveNote:
            start = snap (getTimeAtPixel (bounds.getX()));
            // With a grid both ends are snapped, as they were for the ghost. Without one the
            // stored length is kept exactly, not measured from the ghost.
            end = grid != nullptr ? juce::jmax (start, snap (getTimeAtPixel (bounds.getRight()))) : start + previousLength;
            break;

        // The time of one pixel comes from the axis: with 10 s over 1000 pixels, the start stays
        // at least 10 ms before the end.
        case NoteComponent::resizeStart:
            // As the end never comes closer than one pixel to the start, the start stays a pixel
            // before the end: a note of no length would be hard to see and to grab.
            start = juce::jmin (snap (getTimeAtPixel (bounds.getX())), previousEnd - (getTimeAtX (1.0) - getTimeAtX (0.0)));
            break;

        case NoteComponent::resizeEnd:
            end = juce::jmax (snap (getTimeAtPixel (bounds.getRight())), previousStart);
            break;

        default:
            // Leaves before an undo step is opened, so an edit that changes nothing adds none.
            return;
    }

    // Clears the ghost's mode and starting bounds; the mode was read above for that reason.
    ghost->resetEdit();
    noteEditCalls.callBeginUndoTransaction();
    file.analysis.notes.updateNote (*note, { start, end }, pitch);
}

void NotesLayer::NotesComponent::removeNote (Model::Note& note)
{
    noteEditCalls.callBeginUndoTransaction();
    // The list reports the removal to noteRemoved(), which retires the component.
    file.analysis.notes.remove (&note);
}

//==============================================================================
void NotesLayer::NotesComponent::resized()
{
    layoutNotes();
}

void NotesLayer::NotesComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Holding Alt inverts snapping for the moment: a transient value, kept out of the undo history.
    auto& inverted = file.editState.isSnapToGridInvertedByKeyboard;

    // Written only on a real change, since this callback also runs for the other modifier keys.
    if (inverted.get() != modifiers.isAltDown())
        inverted.getPropertyAsValue (nullptr) = velmora::StoredForm<bool>::toVar (modifiers.isAltDown());

    setMouseCursor (modifiers.isCtrlDown() ? zoomCursor : pencilCursor);
    // Hands the keys to the parents, which have cursors of their own to change.
    juce::Component::modifierKeysChanged (modifiers);
}

void NotesLayer::NotesComponent::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    layoutNotes();

    // The fill colour depends on this flag and is held in each note's cached image, which a layout
    // alone would not renew.
    if (property == file.editState.isInNoteEditMode)
        for (const auto& component : noteComponents)
            component->repaint();
}

void NotesLayer::NotesComponent::noteAdded (Model::Note& note)
{
    addNoteComponent (note);
    layoutNotes();
}

void NotesLayer::NotesComponent::noteRemoved (Model::Note& note)
{
    const auto found = std::find_if (noteComponents.begin(), noteComponents.end(), [&note] (const auto& c) { return c->getNote() == &note; });

    if (found == noteComponents.end())
        return;

    // Taken out of the list before it is retired, so that a layout during retire() does not meet
    // it.
    auto component = std::move (*found);
    noteComponents.erase (found);
    retire (std::move (component));
    layoutNotes();
}

void NotesLayer::NotesComponent::notePropertyChanged (Model::Note&, velmora::ModelPropertySpec&)
{
    layoutNotes();
}

void NotesLayer::NotesComponent::noteListChanged()
{
    // The callback does not say what changed, so every component is replaced.
    rebuildNoteComponents();
    layoutNotes();
}

//==============================================================================
NotesLayer::NotesLayer (velmora::ApplicationContext& applicationToUse, ZoomBoundsSpectrogramView& viewToUse, PianoRollActions& actionsToUse)
    : application (applicationToUse), view (viewToUse), actions (actionsToUse)
{
    setName ("notesLayer");
    enablementChanged();
    application.getModel().getFile().addListener (this);

    // For a file that is already open no further state change will come, so the component is made
    // here.
    if (application.getModel().getFile().isReady())
        createNotesComponent();
}

NotesLayer::~NotesLayer()
{
    application.getModel().getFile().removeListener (this);
    notesComponent = nullptr;
}

void NotesLayer::setTimelineCalls (const MainView::TimelineCalls& calls)
{
    // Kept as well as passed on, because a notes component created later has to receive the same
    // calls.
    timelineCalls = calls;

    if (notesComponent != nullptr)
        notesComponent->setTimelineCalls (calls);
}

void NotesLayer::setNoteEditCalls (const NoteEditCalls& calls)
{
    noteEditCalls = calls;

    if (notesComponent != nullptr)
        notesComponent->setNoteEditCalls (calls);
}

void NotesLayer::createNotesComponent()
{
    // The old component leaves the view first but lives until the new one, fully equipped, takes
    // its place below.
    if (notesComponent != nullptr)
        removeChildComponent (notesComponent.get());

    auto created = std::make_unique<NotesComponent> (application, view, actions);
    created->setTimelineCalls (timelineCalls);
    created->setNoteEditCalls (noteEditCalls);
    notesComponent = std::move (created);
    addAndMakeVisible (*notesComponent);
    // resized() runs only when this layer changes size, so the new component needs its bounds now.
    notesComponent->setBounds (getLocalBounds());
}

void NotesLayer::loadStateChanged (Model::File::State state)
{
    if (state == Model::File::State::opened)
        createNotesComponent();
    else if (state == Model::File::State::closing && notesComponent != nullptr)
        removeChildComponent (notesComponent.get());
}

void NotesLayer::enablementChanged()
{
    // A disabled layer, children included, lets touches through to the spectrogram behind, whose
    // gestures are on at that time.
    setInterceptsMouseClicks (isEnabled(), isEnabled());
}

void NotesLayer::resized()
{
    if (notesComponent != nullptr)
        notesComponent->setBounds (getLocalBounds());
}
} // namespace velmora::Lirado::Features::PianoRoll
