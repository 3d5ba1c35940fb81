#pragma once

#include "model/Grid.h"
#include "model/ModelObject.h"
#include "model/ModelProperty.h"

namespace velmora::Lirado::Model
{
/** The editing modes of the open song on its "EDITSTATE" node (saved with the project):
    correction mode, note editing, snapping to the grid, and the grid used for drawing notes.
    Callers listen to the properties directly. [message thread only] */
class EditState : public velmora::ModelObject
{
public:
    /** Binds the six properties to `editStateNode`; the five that always stay in the node are
        written into it when missing, outside the undo history. [message thread; allocates] */
    EditState (juce::ValueTree editStateNode, juce::UndoManager* undoManager);

    ~EditState() override;

    /** Back to a new song's modes through the undo history: the always-present properties take
        their defaults, "isSnapToGridInvertedByKeyboard" is removed. [message thread] */
    void reset();

    /** Takes over the properties of a stored "EDITSTATE" node (an invalid node removes them all,
        after which the always-present ones reappear with their defaults) through the undo history.
        [message thread; allocates] */
    void copyFrom (const juce::ValueTree& storedEditState);

    /** Correction mode of the beat grid. Default false. */
    velmora::ModelProperty<bool> isInCorrectionMode;

    /** Note editing in the piano roll. Default false. */
    velmora::ModelProperty<bool> isInNoteEditMode;

    /** Edits snap to the grid. Default true. */
    velmora::ModelProperty<bool> isSnapToGridEnabled;

    /** A held key inverts snapping for the moment. Default false, not written while unchanged. */
    velmora::ModelProperty<bool> isSnapToGridInvertedByKeyboard;

    /** Resolution of the note grid. Default eighth; `fourBar` and `bar` are stored as "eighth". */
    velmora::ModelProperty<Grid::Resolution> noteGridResolution;

    /** Straight or triplet note grid. Default straight. */
    velmora::ModelProperty<Grid::TupletMode> noteGridTupletMode;
};
} // namespace velmora::Lirado::Model
