/*
 * Writes a fixed example song of five bars in A minor into a document: beats, sections, chords
 * and, on request, two notes, all added between the opening and opened load states. The event
 * times are plain seconds on one grid of 0.3125 s, so a change of tempo means changing them by
 * hand.
 */
#include "library/tools/ExportExampleSong.h"

namespace velmora::Lirado
{
void fillExportExampleSong (Model::File& document, bool withNotes)
{
    namespace MT = velmora::MusicTheory;

    // The beat list holds the eighth-note pulse: 20 quarter-note beats 0.625 s apart are 39 eighth-note
    // beats, the last one on beat 4 of bar 5.
    constexpr int numBeats = 39;
    constexpr int eighthsPerBar = 8;
    // The length of one eighth-note entry of the beat list: 60 / 96 / 2 = 0.3125 s, so a bar of
    // eight lasts 2.5 s.
    constexpr double secondsPerBeat = 0.3125;

    auto& analysis = document.analysis;

    document.setLoadState (Model::File::State::opening);
    document.length = juce::RelativeTime (12.84634);
    document.metadata.trackName = "Song Title";
    document.metadata.artist = "Artist Name";

    analysis.tempo = Model::Tempo (96.0);
    analysis.timeSignature = MT::TimeSignature::fourFour;
    analysis.key = MT::Key (MT::PitchClass::A, MT::KeyType::minor);

    for (int beat = 0; beat < numBeats; ++beat)
        analysis.beats.addBeat (juce::RelativeTime (beat * secondsPerBeat), beat % eighthsPerBar);

    analysis.sections.addSection (juce::RelativeTime (0.0), 0, "Intro");
    analysis.sections.addSection (juce::RelativeTime (5.0), 1, "Verse");

    const MT::Chord am (MT::PitchClass::A, MT::ChordType::minor);
    analysis.chords.addChord (juce::RelativeTime (0.0), am);
    analysis.chords.addChord (juce::RelativeTime (1.25), MT::Chord (MT::PitchClass::F, MT::ChordType::major));
    analysis.chords.addChord (juce::RelativeTime (2.5), MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
    // Falls (4.0625 - 2.5) / 0.3125 = 5 eighth notes after the start of bar 2, so this chord
    // changes between two quarter-note beats.
    analysis.chords.addChord (juce::RelativeTime (4.0625), MT::Chord (MT::PitchClass::G, MT::ChordType::major));
    analysis.chords.addChord (juce::RelativeTime (5.0), am);
    analysis.chords.addChord (juce::RelativeTime (7.5), am);
    analysis.chords.addChord (juce::RelativeTime (10.0), MT::Chord (MT::PitchClass::E, MT::ChordType::seventh));

    if (withNotes)
    {
        analysis.notes.addNote (juce::RelativeTime (0.625), MT::Pitch (MT::PitchClass::C, 4), juce::RelativeTime (0.625), false);
        analysis.notes.addNote (juce::RelativeTime (1.25), MT::Pitch (MT::PitchClass::E, 4), juce::RelativeTime (0.625), true);
    }

    // Bars 2 and 3, so the range crosses the section start at 5.0 s.
    document.viewState.zoomBounds = { juce::RelativeTime (2.5), juce::RelativeTime (7.5) };

    document.updateGrids();
    analysis.beats.notifyBeatsChanged();
    document.setLoadState (Model::File::State::opened);
}
} // namespace velmora::Lirado
