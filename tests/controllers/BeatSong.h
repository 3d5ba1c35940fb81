#pragma once

#include "model/Model.h"

namespace controllers_test
{
/** The song the engine-state tests play: 60 s of 4/4 with a beat every 0.5 s from `firstBeatSeconds`
    (beats are the grid's eighth notes: bars of eight), the grids computed and the file opened; then
    `undo`, the model's history, is cleared. [message thread] */
inline void openBeatSong (velmora::Lirado::Model::Model& model, juce::UndoManager& undo, double firstBeatSeconds = 0.0)
{
    namespace Model = velmora::Lirado::Model;
    auto& file = model.getFile();
    file.setLoadState (Model::File::State::opening);
    file.length = juce::RelativeTime (60.0);
    file.analysis.timeSignature = velmora::MusicTheory::TimeSignature::fourFour;

    for (int i = 0; firstBeatSeconds + i * 0.5 < 60.0; ++i)
        file.analysis.beats.addBeat (juce::RelativeTime (firstBeatSeconds + i * 0.5), i % 8);

    file.updateGrids();
    file.setLoadState (Model::File::State::opened);

    undo.clearUndoHistory();
}
} // namespace controllers_test
