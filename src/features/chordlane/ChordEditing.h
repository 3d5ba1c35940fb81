#pragma once

#include "model/Chord.h"
#include "musictheory/Chord.h"
#include "musictheory/ChordType.h"
#include "musictheory/PitchClass.h"

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::Lirado::Features::MainView::ChordEditor
{
/** A chord as the editor shows it while the user picks it: a root, and a type once one is chosen. */
struct EditedChord
{
    MusicTheory::PitchClass root;
    std::optional<MusicTheory::ChordType> type;
};

/** The chord of `edited` when it has both a root and a type, else nothing. */
std::optional<MusicTheory::Chord> toChord (const std::optional<EditedChord>& edited);

/** What the chord selector, the chord editor and the chord layer ask of the chord-edit controller,
    which owns the edit: the edited root and type, the pre-listen preview, the tables offered, the
    change scope and the pre-listen switch, and the editor's own undo. [message thread] */
class ChordEditing
{
public:
    /** Told about the edit. Every call does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The edited root or type changed. */
        virtual void chordChanged() {}
        /** An edit began (or moved to another chord). */
        virtual void editingStarted() {}
        /** The edit ended. */
        virtual void editingStopped() {}
    };

    virtual ~ChordEditing() = default;

    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** True while an edit is open. */
    virtual bool isEditing() const = 0;
    /** True while the edit is of a chord not yet in the song. */
    virtual bool isCreatingNewChord() const = 0;
    /** The song's chord being edited, or null (no edit, or a new chord). */
    virtual Model::Chord* getEditedModelChord() const = 0;
    /** The time of the edited chord (a new chord's time). */
    virtual juce::RelativeTime getEditTime() const = 0;
    /** Opens an edit of `chord` (or moves the edit to it). */
    virtual void editChord (Model::Chord& chord) = 0;
    /** Opens an edit of a new chord `proposal` at `time`. */
    virtual void createChord (const MusicTheory::Chord& proposal, juce::RelativeTime time) = 0;
    /** The edited root and type, or nothing while no edit is open. */
    virtual std::optional<EditedChord> getEditedChord() const = 0;

    /** Sets the edited root and, optionally, the type; the song changes only once a type is set. */
    virtual void setRootAndType (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type) = 0;
    /** Pre-listens `preview` in place of the edited chord; nothing clears the preview. */
    virtual void setPreviewChord (std::optional<EditedChord> preview) = 0;
    /** Reads the edited chord back from the song. */
    virtual void refreshFromModel() = 0;

    /** The twelve roots offered, in the order shown. */
    virtual std::vector<MusicTheory::PitchClass> getRootPitchClasses() const = 0;
    /** The chord types offered, in the order shown. */
    virtual std::vector<MusicTheory::ChordType> getSelectorChordTypes() const = 0;
    /** The roots that fit the song's key. */
    virtual std::vector<MusicTheory::PitchClass> getKeyRootSuggestions() const = 0;
    /** The chord types suggested for the edited root. */
    virtual std::vector<MusicTheory::ChordType> getTypeSuggestions() const = 0;

    /** Where a change applies: 1 this chord only ... 5 everywhere. */
    virtual juce::Value& getChangeScopeValue() = 0;
    /** The pre-listen switch. */
    virtual juce::Value& getPrelistenValue() = 0;

    /** Reverts the editor's last change. */
    virtual void undo() = 0;
    /** Inserts the new chord into the song and ends the edit. */
    virtual void insertNewChord() = 0;
    /** Ends the edit; nothing when none is open. */
    virtual void stopEditing() = 0;
};

/** An async updater that runs one callable on the message thread; several triggers before it runs
    lead to one call. [message thread] */
class AsyncUpdaterFunction : public juce::AsyncUpdater
{
public:
    explicit AsyncUpdaterFunction (std::function<void()> functionToCall) : function (std::move (functionToCall)) {}
    ~AsyncUpdaterFunction() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        if (function)
            function();
    }

private:
    std::function<void()> function;
};
} // namespace velmora::Lirado::Features::MainView::ChordEditor
