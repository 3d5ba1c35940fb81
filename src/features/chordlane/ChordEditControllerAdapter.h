/*
 * Declares the bridge that lets the editor's views depend on ChordEditing alone while the
 * controller does the work. Requests go down through the public overrides; the controller's
 * notifications come up through the private ones and are passed to the registered listeners.
 */
#pragma once

#include "controllers/ChordEditController.h"
#include "features/chordlane/ChordEditing.h"

#include <vector>

namespace velmora::Lirado::Features::MainView::ChordEditor
{
/** The chord-edit controller as the chord selector, editor and layer use it: passes every call on
    and the controller's notifications back, the last registered listener first. [message thread] */
class ChordEditControllerAdapter : public ChordEditing,
                                   private ChordEditController::Listener
{
public:
    using Listener = ChordEditing::Listener;

    /** `controller` must outlive the adapter. */
    explicit ChordEditControllerAdapter (ChordEditController& controller);
    // Unregisters from the controller, which therefore has to be alive at this point.
    ~ChordEditControllerAdapter() override;

    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    bool isEditing() const override;
    bool isCreatingNewChord() const override;
    Model::Chord* getEditedModelChord() const override;
    juce::RelativeTime getEditTime() const override;
    void editChord (Model::Chord& chord) override;
    void createChord (const MusicTheory::Chord& proposal, juce::RelativeTime time) override;
    std::optional<EditedChord> getEditedChord() const override;

    void setRootAndType (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type) override;
    void setPreviewChord (std::optional<EditedChord> preview) override;
    void refreshFromModel() override;

    std::vector<MusicTheory::PitchClass> getRootPitchClasses() const override;
    std::vector<MusicTheory::ChordType> getSelectorChordTypes() const override;
    std::vector<MusicTheory::PitchClass> getKeyRootSuggestions() const override;
    std::vector<MusicTheory::ChordType> getTypeSuggestions() const override;

    juce::Value& getChangeScopeValue() override;
    juce::Value& getPrelistenValue() override;

    void undo() override;
    void insertNewChord() override;
    void stopEditing() override;

private:
    // These three answer the controller's listener interface, not ChordEditing's; as that base is
    // private, only the controller gets to call them through it.
    void editingStarted() override;
    void chordChanged() override;
    void editingStopped() override;

    // Defined in the .cpp, so it can be used only there.
    template <typename Call>
    void tell (Call&& call);

    ChordEditController& controller;
    // Not owned: a listener has to remove itself before it is destroyed. Holds no null and no
    // duplicates.
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Features::MainView::ChordEditor
