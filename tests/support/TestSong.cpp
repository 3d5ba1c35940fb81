/*
 * Builds a fixed song from constants and formulas and puts it into a model's open document, so
 * that tests can work out what to expect at any time position. The waveform is a pure function of
 * index and channel; the stored summary and the peak behind the gain both come from it and
 * therefore agree. Filling runs between two load states: opening is set first, then the data, the
 * view and the grids, and opened comes last.
 */
#include "TestSong.h"

#include "model/Model.h"

#include <cmath>
#include <vector>

namespace lirado::test
{
// The swell moves between 0.1 and 0.6 and the stroke adds up to 0.35, so the range always encloses
// zero. At index 0 the level is 0.35 + 0.35 = 0.7, which gives -0.63 .. 0.7 on channel 0 and
// -0.504 .. 0.56 on channel 1.
juce::Range<float> TestSong::getWaveformValue (int index, int channel)
{
    const auto seconds = index * secondsPerWaveformValue;
    // Time since the last quarter-note beat: index 60 is at 0.6 s, 0.1 s after a beat, where the
    // stroke has fallen to about 0.3 of its height.
    const auto sinceBeat = std::fmod (seconds, secondsPerBeat);
    // A slow swell over each 16 s, a stroke decaying after each beat.
    const auto swell = 0.35 + 0.25 * std::sin (juce::MathConstants<double>::twoPi * seconds / 16.0);
    const auto stroke = 0.35 * std::exp (-sinceBeat * 12.0);
    const auto level = static_cast<float> (swell + stroke);
    const auto channelScale = channel == 0 ? 1.0f : 0.8f;
    return { -0.9f * level * channelScale, level * channelScale };
}

// Scans the values instead of using a constant, so the gain follows changes to the envelope. The
// peak is about 0.95, at 4 s, where the top of the swell meets a beat.
float TestSong::getWaveformPeak()
{
    const auto numValues = static_cast<int> (lengthInSeconds / secondsPerWaveformValue);
    float peak = 0.0f;

    for (int i = 0; i < numValues; ++i)
        for (int c = 0; c < waveformChannels; ++c)
        {
            const auto value = getWaveformValue (i, c);
            peak = std::max ({ peak, value.getEnd(), -value.getStart() });
        }

    return peak;
}

void openTestSong (velmora::Lirado::Model::Model& model)
{
    openTestSong (model, velmora::MusicTheory::TimeSignature::fourFour);
}

void openTestSong (velmora::Lirado::Model::Model& model, velmora::MusicTheory::TimeSignature timeSignature)
{
    using namespace velmora::Lirado;
    namespace MT = velmora::MusicTheory;

    auto& file = model.getFile();
    auto& analysis = file.analysis;

    file.setLoadState (Model::File::State::opening);
    file.length = juce::RelativeTime (TestSong::lengthInSeconds);
    file.sampleRate = MT::Frequency (44100.0);
    file.numChannels = 2;

    analysis.tempo = Model::Tempo (TestSong::bpm);
    analysis.timeSignature = timeSignature;
    // At least 1, because it is the divisor of the remainder below.
    const auto eighthsPerBar = juce::jmax (1, MT::getNumEighthNotesInBar (timeSignature));
    analysis.tuningFrequency = MT::Frequency (440.0);
    analysis.key = MT::Key (MT::PitchClass::C, MT::KeyType::major);

    // One beat per eighth note: 60 / 0.25 = 240.
    const auto numBeats = static_cast<int> (TestSong::lengthInSeconds / (TestSong::secondsPerBeat / 2.0));
    // The second argument is the eighth's position in its bar, with 0 on the downbeat. In 4/4 it
    // returns to 0 at beat 8 (2 s), in 6/8 at beat 6 (1.5 s).
    for (int i = 0; i < numBeats; ++i)
        analysis.beats.addBeat (juce::RelativeTime (i * TestSong::secondsPerBeat / 2.0), i % eighthsPerBar);

    analysis.sections.addSection (juce::RelativeTime (0.0), 0, "Intro");
    analysis.sections.addSection (juce::RelativeTime (16.0), 1, "Verse");
    analysis.sections.addSection (juce::RelativeTime (40.0), 2, "Chorus");

    const MT::Chord chords[] = { MT::Chord (MT::PitchClass::C, MT::ChordType::major), MT::Chord (MT::PitchClass::A, MT::ChordType::minor),
                                 MT::Chord (MT::PitchClass::F, MT::ChordType::major), MT::Chord (MT::PitchClass::G, MT::ChordType::major) };
    // Spaced by the 4/4 bar of 2 s whatever `timeSignature` is, so the chords stay at the same
    // times in each variant. Bar 5 is at 10 s and takes chord 5 % 4 = 1, A minor.
    for (int bar = 0; bar < TestSong::numBars; ++bar)
        analysis.chords.addChord (juce::RelativeTime (bar * TestSong::secondsPerBar), chords[bar % 4]);

    file.bookmarks.addBookmark (juce::RelativeTime (8.0), juce::RelativeTime (8.0), "Riff");
    file.bookmarks.addBookmark (juce::RelativeTime (40.0), juce::RelativeTime (4.0), "Hook");

    auto* summary = new WaveformContainer::Impl (TestSong::waveformSampleRate, TestSong::waveformChannels,
                                                 TestSong::samplesPerWaveformValue, AmplitudeMode::MinAndMax);
    const auto numValues = static_cast<int> (std::lround (TestSong::lengthInSeconds / TestSong::secondsPerWaveformValue));
    // One record per channel, overwritten for each time step and appended as a set.
    std::vector<WaveformSample::Impl> records (TestSong::waveformChannels);
    for (int i = 0; i < numValues; ++i)
    {
        for (int c = 0; c < TestSong::waveformChannels; ++c)
        {
            const auto value = TestSong::getWaveformValue (i, c);
            records[static_cast<size_t> (c)].amplitude = ::Range<float> (value.getStart(), value.getEnd());
            records[static_cast<size_t> (c)].color = RGBColor { 0.5f, 0.5f, 0.5f };
        }
        summary->append (records);
    }
    analysis.waveform = std::make_unique<WaveformContainer> (summary);
    // Scales the loudest stored value to 1.
    analysis.waveformGain = 1.0f / TestSong::getWaveformPeak();

    std::vector<Model::TimedIndexSet> frames;
    for (int frame = 0; frame < static_cast<int> (TestSong::lengthInSeconds * 10.0); ++frame)
    {
        // The root steps through 1 to 4 times 130.81 Hz, a new one each 0.1 s, with three fainter
        // partials at fixed ratios above it. Frame 5 has a root of 261.62 Hz.
        const float root = 130.81f * static_cast<float> (1 + frame % 4);
        const float frequencies[] = { root, root * 1.25f, root * 1.5f, root * 2.0f };
        const float magnitudes[] = { 1.0f, 0.6f, 0.5f, 0.3f };
        frames.emplace_back (juce::RelativeTime (frame * 0.1), juce::RelativeTime (0.1), frequencies, magnitudes);
    }
    analysis.spectrogram = std::move (frames);

    file.viewState.zoomBounds = { juce::RelativeTime (8.0), juce::RelativeTime (24.0) };
    file.viewState.zoomBoundsPreview = { juce::RelativeTime (8.0), juce::RelativeTime (24.0) };
    // The loop covers the same 8 s .. 24 s as the visible range.
    file.engineState.loopBounds = { juce::RelativeTime (8.0), juce::RelativeTime (24.0) };

    // The grids, the beat notification and the opened state follow once the fields above are set,
    // so that what responds to them finds the complete song.
    file.updateGrids();
    analysis.beats.notifyBeatsChanged();
    file.setLoadState (Model::File::State::opened);
}
} // namespace lirado::test
