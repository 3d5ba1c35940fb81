#pragma once

#include "NoteComponent.h"
#include "NoteEditCalls.h"
#include "PianoRollActions.h"
#include "PianoRollTouchGestures.h"
#include "ZoomBoundsSpectrogramView.h"
#include "features/mainview/TimelineCalls.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::PianoRoll
{
/** The layer of the piano roll's spectrogram view that shows the transcribed notes and, while
    enabled (note edit mode), lets the user edit them. Holds one `NotesComponent` per opened song,
    replaced at every opening. [message thread] */
class NotesLayer : public juce::Component,
                   public Model::File::Listener
{
public:
    /** The notes of one opened song, with the gestures that create, move, resize and delete them.

        A tap on empty space adds a note one grid cell long (filling the cell when snapping is on)
        and sounds it; a quick tap on a note deletes it; dragging a note moves it, dragging its
        first or last third moves its start or its end; holding a finger for 150 ms on empty space
        and dragging draws a new note. While a note is edited it is hidden (a flag of this view,
        the model is not written) and a ghost follows the pointer; the model changes once, when the
        gesture finishes, as one undo step; an abandoned gesture changes nothing. Muted notes are
        not shown and cannot be grabbed. [message thread] */
    class NotesComponent : public juce::Component,
                           public Lirado::TimePositionManager,
                           public velmora::ModelPropertyListener,
                           public Model::Notes::Listener
    {
    public:
        /** A component over `application`'s open song inside `view` (which must outlive it),
            committing navigation through `actions`. [allocates] */
        NotesComponent (velmora::ApplicationContext& application, ZoomBoundsSpectrogramView& view, PianoRollActions& actions);
        ~NotesComponent() override;

        /** Positions every note component; notes that are muted, hidden for an edit, empty or
            outside the component are made invisible. */
        void layoutNotes();

        /** The note components, one per model note. */
        const std::vector<std::unique_ptr<NoteComponent>>& getNoteComponents() const noexcept { return noteComponents; }

        /** The component of `note`, or null. */
        NoteComponent* findComponentOf (const Model::Note* note) const;

        /** The note being edited, or null. */
        NoteComponent* getActiveNote() const noexcept { return activeNote.getComponent(); }

        /** The ghost of the current edit, or null. */
        NoteComponent* getGhost() const noexcept { return ghost.get(); }

        /** The pitch axis: 0 .. height over the spectrogram-range preview divided by the playback
            pitch shift (so that notes keep their written pitches and move with the spectrogram). */
        const FrequencyPositionManager& getPitchAxis() const noexcept;

        /** The grid new and edited notes snap to, or null while snapping is off (the edit state's
            "isSnapToGridEnabled" and "isSnapToGridInvertedByKeyboard" both set or both clear). */
        const Model::Grid* getSnapGrid() const;

        /** The note grid, whether snapping or not (start not included, end included). */
        const Model::Grid& getNoteGrid() const;

        /** The pencil cursor shown while no Ctrl key is held. */
        const juce::MouseCursor& getPencilCursor() const noexcept { return pencilCursor; }

        /** The calls of the gestures' time-line handling, and of note editing. */
        void setTimelineCalls (const MainView::TimelineCalls& calls);
        void setNoteEditCalls (const NoteEditCalls& calls);

        /** The gestures. */
        PianoRollTouchGestures& getGestures() noexcept;

        juce::Range<int> getPixelRange() const override;
        juce::Range<juce::RelativeTime> getTimeRange() const override;

        void resized() override;
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
        void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
        void noteAdded (Model::Note& note) override;
        void noteRemoved (Model::Note& note) override;
        void notePropertyChanged (Model::Note& note, velmora::ModelPropertySpec& property) override;
        void noteListChanged() override;

    private:
        class PitchAxis;
        class TouchGestures;
        friend class TouchGestures;

        NoteComponent* addNoteComponent (Model::Note& note);
        void rebuildNoteComponents();
        void retire (std::unique_ptr<NoteComponent> component);
        void dropEdit();
        NoteComponent* findTouchedNote (juce::Component* touched) const;
        std::unique_ptr<NoteComponent> makeGhost (Model::Note* note, juce::Rectangle<int> bounds);
        MusicTheory::Pitch getPitchAtY (int y) const;
        void addNoteAtTap (juce::Point<int> position);
        void addNoteFromGhost();
        void updateNoteFromGhost (Model::Note* note);
        void removeNote (Model::Note& note);

        velmora::ApplicationContext& application;
        Model::Model& model;
        Model::File& file;
        ZoomBoundsSpectrogramView& view;
        std::unique_ptr<PitchAxis> pitchAxis;
        std::vector<std::unique_ptr<NoteComponent>> noteComponents;
        juce::Component::SafePointer<NoteComponent> activeNote;
        std::unique_ptr<NoteComponent> ghost;
        // Components of notes that left the model while a gesture was pressing them: kept, hidden
        // and detached from their notes, until the gesture ends, so that its events still arrive.
        std::vector<std::unique_ptr<NoteComponent>> retired;
        std::unique_ptr<TouchGestures> gestures;
        NoteEditCalls noteEditCalls;
        juce::MouseCursor pencilCursor;
        juce::MouseCursor zoomCursor;

        JUCE_DECLARE_NON_COPYABLE (NotesComponent)
    };

    /** A layer over `application`'s song inside `view` (which must outlive it), navigating through
        `actions`. [allocates] */
    NotesLayer (velmora::ApplicationContext& application, ZoomBoundsSpectrogramView& view, PianoRollActions& actions);
    ~NotesLayer() override;

    /** The notes of the opened song; null before the first opening. */
    NotesComponent* getNotesComponent() const noexcept { return notesComponent.get(); }

    /** The calls of the gestures, kept for the notes components to come. */
    void setTimelineCalls (const MainView::TimelineCalls& calls);
    void setNoteEditCalls (const NoteEditCalls& calls);

    void loadStateChanged (Model::File::State state) override;
    void enablementChanged() override;
    void resized() override;

private:
    void createNotesComponent();

    velmora::ApplicationContext& application;
    ZoomBoundsSpectrogramView& view;
    PianoRollActions& actions;
    std::unique_ptr<NotesComponent> notesComponent;
    MainView::TimelineCalls timelineCalls;
    NoteEditCalls noteEditCalls;

    JUCE_DECLARE_NON_COPYABLE (NotesLayer)
};
} // namespace velmora::Lirado::Features::PianoRoll
