#pragma once

#include "features/chordlane/ChordEditing.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <string>
#include <vector>

namespace chordlane_test
{
namespace CE = velmora::Lirado::Features::MainView::ChordEditor;
namespace MTh = velmora::MusicTheory;

/** The edited chord as text: "Bb min7", "Bb" without a type, "none" without a chord. */
inline std::string describe (const std::optional<CE::EditedChord>& chord)
{
    if (! chord.has_value())
        return "none";

    auto text = chord->root.getName();
    if (chord->type.has_value())
        text += " " + chord->type->getName();
    return text;
}

/** A stand-in for the chord-edit controller, so the chord lane is tested alone: a small stateful fake of its
    protocol. It keeps an edited chord and a "model" chord (what the song holds), records every call
    as text, writes the model only once a type is set, and undoes those writes one by one.
    The tables are those of a song in F major: the roots Gb Db Ab Eb Bb F C G D A E B, every chord
    type but "N" and "5", key roots F G A Bb C D E, suggested types maj, min and 7. */
class FakeChordEditing : public CE::ChordEditing
{
public:
    void addListener (Listener* listener) override { listeners.push_back (listener); }
    void removeListener (Listener* listener) override { std::erase (listeners, listener); }

    bool isEditing() const override { return editing; }
    bool isCreatingNewChord() const override { return creating; }
    std::optional<CE::EditedChord> getEditedChord() const override { return edited; }
    velmora::Lirado::Model::Chord* getEditedModelChord() const override { return editing ? modelChordObject : nullptr; }
    juce::RelativeTime getEditTime() const override { return editTime; }

    void editChord (velmora::Lirado::Model::Chord& chord) override
    {
        calls.push_back ("edit");
        modelChordObject = &chord;
        editTime = chord.timestamp.get();
        startEditing ({ chord.chord.get().getRoot(), chord.chord.get().getType() });
    }

    void createChord (const MTh::Chord& proposal, juce::RelativeTime time) override
    {
        calls.push_back ("create");
        modelChordObject = nullptr;
        editTime = time;
        startEditing ({ proposal.getRoot(), proposal.getType() }, true);
    }

    void setRootAndType (MTh::PitchClass root, std::optional<MTh::ChordType> type) override
    {
        calls.push_back ("set " + describe (CE::EditedChord { root, type }));
        if (type.has_value())
            history.push_back (modelChord);
        edited = CE::EditedChord { root, type };
        if (type.has_value())
            modelChord = edited;
        tell (&Listener::chordChanged);
    }

    void setPreviewChord (std::optional<CE::EditedChord> preview) override
    {
        calls.push_back ("preview " + describe (preview));
    }

    void refreshFromModel() override
    {
        calls.push_back ("refresh");
        if (editing)
        {
            edited = modelChord;
            tell (&Listener::chordChanged);
        }
    }

    std::vector<MTh::PitchClass> getRootPitchClasses() const override
    {
        std::vector<MTh::PitchClass> roots;
        for (const auto* name : { "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B" })
            roots.emplace_back (std::string (name));
        return roots;
    }

    std::vector<MTh::ChordType> getSelectorChordTypes() const override
    {
        std::vector<MTh::ChordType> types;
        for (const auto& type : MTh::ChordType::getChordTypes (124))
            types.push_back (type.get());
        return types;
    }

    std::vector<MTh::PitchClass> getKeyRootSuggestions() const override
    {
        std::vector<MTh::PitchClass> roots;
        for (const auto* name : { "F", "G", "A", "Bb", "C", "D", "E" })
            roots.emplace_back (std::string (name));
        return roots;
    }

    std::vector<MTh::ChordType> getTypeSuggestions() const override
    {
        return { MTh::ChordType::major, MTh::ChordType::minor, MTh::ChordType::seventh };
    }

    juce::Value& getChangeScopeValue() override { return changeScope; }
    juce::Value& getPrelistenValue() override { return prelisten; }

    void undo() override
    {
        calls.push_back ("undo");
        if (history.empty())
            return;
        edited = history.back();
        history.pop_back();
        modelChord = edited;
        tell (&Listener::chordChanged);
    }

    void insertNewChord() override
    {
        calls.push_back ("insert");
        stopEditing();
    }

    void stopEditing() override
    {
        if (! editing)
            return;
        calls.push_back ("stop");
        editing = false;
        creating = false;
        edited.reset();
        history.clear();
        tell (&Listener::editingStopped);
    }

    /** Opens an edit of `chord` (a new chord when `isNew`). */
    void startEditing (CE::EditedChord chord, bool isNew = false)
    {
        editing = true;
        creating = isNew;
        edited = chord;
        modelChord = chord;
        history.clear();
        tell (&Listener::editingStarted);
        tell (&Listener::chordChanged);
    }

    /** Sets the edited chord as if another part of the program changed it. */
    void setEdited (std::optional<CE::EditedChord> chord)
    {
        edited = chord;
        tell (&Listener::chordChanged);
    }

    std::vector<std::string> calls;
    std::optional<CE::EditedChord> edited;
    std::optional<CE::EditedChord> modelChord;
    std::vector<std::optional<CE::EditedChord>> history;
    bool editing = false;
    bool creating = false;
    velmora::Lirado::Model::Chord* modelChordObject = nullptr;
    juce::RelativeTime editTime;
    juce::Value changeScope { juce::var (1) };
    juce::Value prelisten { juce::var (false) };

private:
    /** Tells every listener still registered, in order; a listener may remove itself. */
    void tell (void (Listener::*callback)())
    {
        const auto copy = listeners;
        for (auto* listener : copy)
            if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
                (listener->*callback)();
    }

    std::vector<Listener*> listeners;
};
} // namespace chordlane_test
