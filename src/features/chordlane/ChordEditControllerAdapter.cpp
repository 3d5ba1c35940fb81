/*
 * Forwards chord-edit requests to the controller and turns its notifications into ChordEditing
 * ones. The requests are mostly plain pass-through; the few that do more convert between
 * EditedChord and the controller's own types, or fill in a missing time. Notifications arrive
 * through one registration with the controller and are spread by tell() over the adapter's own
 * listener list. No edit state is kept here, so each query reads the controller afresh.
 */
#include "features/chordlane/ChordEditControllerAdapter.h"

namespace velmora::Lirado::Features::MainView::ChordEditor
{
ChordEditControllerAdapter::ChordEditControllerAdapter (ChordEditController& controllerToUse)
    : controller (controllerToUse)
{
    // Pairs with the destructor's removeListener; between the two, the controller holds a pointer
    // to this adapter.
    controller.addListener (this);
}

ChordEditControllerAdapter::~ChordEditControllerAdapter()
{
    controller.removeListener (this);
}

void ChordEditControllerAdapter::addListener (Listener* listener)
{
    // Null and repeated registrations are dropped, so a listener is told once per notification and
    // one removeListener call is enough to take it out.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ChordEditControllerAdapter::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void ChordEditControllerAdapter::tell (Call&& call)
{
    // The loop runs over a copy, so listeners may add or remove themselves or others while being
    // told. The check against the live list skips those removed meanwhile: with A, B and C
    // registered, C is told first, and if C removes A, only B follows. One added during the round
    // is first told in the next.
    const auto snapshot = listeners;

    for (int i = snapshot.size(); --i >= 0;)
        if (listeners.contains (snapshot.getUnchecked (i)))
            call (*snapshot.getUnchecked (i));
}

void ChordEditControllerAdapter::editingStarted()
{
    tell ([] (Listener& listener) { listener.editingStarted(); });
}

void ChordEditControllerAdapter::chordChanged()
{
    tell ([] (Listener& listener) { listener.chordChanged(); });
}

void ChordEditControllerAdapter::editingStopped()
{
    tell ([] (Listener& listener) { listener.editingStopped(); });
}

bool ChordEditControllerAdapter::isEditing() const { return controller.isEditing(); }
bool ChordEditControllerAdapter::isCreatingNewChord() const { return controller.isCreatingNewChord(); }
Model::Chord* ChordEditControllerAdapter::getEditedModelChord() const { return controller.getEditedModelChord(); }

juce::RelativeTime ChordEditControllerAdapter::getEditTime() const
{
    // With no time to report this gives zero seconds, which looks the same as an edit at the very
    // start; isEditing() tells the two apart.
    return controller.getEditTime().value_or (juce::RelativeTime());
}

void ChordEditControllerAdapter::editChord (Model::Chord& chord) { controller.editChord (chord); }

void ChordEditControllerAdapter::createChord (const MusicTheory::Chord& proposal, juce::RelativeTime time)
{
    controller.createChord (proposal, time);
}

std::optional<EditedChord> ChordEditControllerAdapter::getEditedChord() const
{
    const auto edited = controller.getEditedChord();

    if (! edited.has_value())
        return std::nullopt;

    // The type may still be empty here: a root picked without a type is a valid state of the edit.
    return EditedChord { edited->root, edited->type };
}

void ChordEditControllerAdapter::setRootAndType (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type)
{
    controller.setRoot ({ root, std::move (type) });
}

void ChordEditControllerAdapter::setPreviewChord (std::optional<EditedChord> preview)
{
    if (preview.has_value())
        controller.setPreviewChord (ChordEditController::ChordSpec { preview->root, preview->type });
    else
        controller.setPreviewChord (std::nullopt);
}

void ChordEditControllerAdapter::refreshFromModel() { controller.refreshFromModel(); }

std::vector<MusicTheory::PitchClass> ChordEditControllerAdapter::getRootPitchClasses() const { return controller.getRootPitchClasses(); }
std::vector<MusicTheory::ChordType> ChordEditControllerAdapter::getSelectorChordTypes() const { return controller.getSelectorChordTypes(); }
std::vector<MusicTheory::PitchClass> ChordEditControllerAdapter::getKeyRootSuggestions() const { return controller.getKeyRootSuggestions(); }
std::vector<MusicTheory::ChordType> ChordEditControllerAdapter::getTypeSuggestions() const { return controller.getTypeSuggestions(); }

juce::Value& ChordEditControllerAdapter::getChangeScopeValue() { return controller.getChangeScopeValue(); }
juce::Value& ChordEditControllerAdapter::getPrelistenValue() { return controller.getPrelistenValueReference(); }

void ChordEditControllerAdapter::undo() { controller.undo(); }
void ChordEditControllerAdapter::insertNewChord() { controller.insertNewChord(); }
void ChordEditControllerAdapter::stopEditing() { controller.stopEditing(); }
} // namespace velmora::Lirado::Features::MainView::ChordEditor
