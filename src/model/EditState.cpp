/*
 * Keeps a song's editing modes as properties of one tree node, where both reset and copyFrom write
 * through the undo manager given at construction.
 */
#include "model/EditState.h"

#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
// The closing `true` keeps a property in the node even at its default; the keyboard inversion goes
// without it.
EditState::EditState (juce::ValueTree editStateNode, juce::UndoManager* undo)
    : ModelObject (std::move (editStateNode), undo),
      isInCorrectionMode (getTree(), StateIDs::isInCorrectionMode, undo, false, true),
      isInNoteEditMode (getTree(), StateIDs::isInNoteEditMode, undo, false, true),
      isSnapToGridEnabled (getTree(), StateIDs::isSnapToGridEnabled, undo, true, true),
      isSnapToGridInvertedByKeyboard (getTree(), StateIDs::isSnapToGridInvertedByKeyboard, undo, false),
      noteGridResolution (getTree(), StateIDs::noteGridResolution, undo, Grid::Resolution::eighth, true),
      noteGridTupletMode (getTree(), StateIDs::noteGridTupletMode, undo, Grid::TupletMode::straight, true)
{
}

EditState::~EditState() = default;

void EditState::reset()
{
    isInCorrectionMode.resetToDefault();
    isInNoteEditMode.resetToDefault();
    isSnapToGridEnabled.resetToDefault();
    isSnapToGridInvertedByKeyboard.resetToDefault();
    noteGridResolution.resetToDefault();
    noteGridTupletMode.resetToDefault();
}

void EditState::copyFrom (const juce::ValueTree& storedEditState)
{
    // Properties that the stored node lacks are removed from the live one, so no mode of the
    // previous song remains.
    getTree().copyPropertiesFrom (storedEditState, getUndoManager());
}
} // namespace velmora::Lirado::Model
