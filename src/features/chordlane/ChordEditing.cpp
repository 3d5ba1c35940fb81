/*
 * Turns the editor's possibly half-finished pick into a chord; a root without a type gives
 * nothing, as does no edit.
 */
#include "features/chordlane/ChordEditing.h"

namespace velmora::Lirado::Features::MainView::ChordEditor
{
std::optional<MusicTheory::Chord> toChord (const std::optional<EditedChord>& edited)
{
    if (! edited.has_value() || ! edited->type.has_value())
        return std::nullopt;

    return MusicTheory::Chord (edited->root, *edited->type);
}
} // namespace velmora::Lirado::Features::MainView::ChordEditor
