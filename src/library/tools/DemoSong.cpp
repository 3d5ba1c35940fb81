/*
 * Synthesises a short band arrangement and describes the same song as an analysed document. Both
 * halves take their bar times from the same constants and their harmony from getBarChords, so a
 * change there moves sound and labels together. renderAudio clears a stereo buffer, lets the drum,
 * bass, chord and lead functions add their notes through addVoice, and limits the peak of the sum
 * at the end. fillDocument writes the analysis between the opening and opened load states, then
 * sets the focus and the view.
 */
#include "library/tools/DemoSong.h"

#include "model/InitialSpectrogramRange.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::Lirado::DemoSong
{
namespace
{
namespace MT = velmora::MusicTheory;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double secondsPerBeat = 60.0 / beatsPerMinute;

/** Where the lead voice sits: -1 fully left, 1 fully right. */
constexpr double leadPan = 0.7;

// One bar's harmony, held twice: root and type label the chord in the document, the MIDI notes are
// what is heard. Nothing ties the two together, so change them as a pair.
struct BarChord
{
    MT::PitchClass root;
    MT::ChordType type;
    int bassNote;                  ///< MIDI note of the bass
    std::array<int, 3> padNotes;   ///< MIDI notes of the chord pad
};

const std::array<BarChord, numBars>& getBarChords()
{
    static const BarChord am { MT::PitchClass::A, MT::ChordType::minor, 45, { 57, 60, 64 } };
    static const BarChord f { MT::PitchClass::F, MT::ChordType::major, 41, { 57, 60, 65 } };
    static const BarChord c { MT::PitchClass::C, MT::ChordType::major, 48, { 55, 60, 64 } };
    static const BarChord g { MT::PitchClass::G, MT::ChordType::major, 43, { 55, 59, 62 } };
    static const BarChord e { MT::PitchClass::E, MT::ChordType::major, 40, { 56, 59, 64 } };
    // One entry per bar, the last four under the solo. If numBars grew without new entries here,
    // the added bars would be filled with zeros and play MIDI note 0.
    static const std::array<BarChord, numBars> chords { am, f, c, g, f, g, am, e, am, f, c, g };
    return chords;
}

double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

double barStart (int bar) { return firstDownbeatInSeconds + bar * secondsPerBar; }

/** Adds `voice(t)` (t in seconds from `start`) for `duration` seconds at gains left and right. */
template <typename Voice>
void addVoice (juce::AudioBuffer<float>& buffer, double start, double duration, double pan, double gain, Voice&& voice)
{
    // Equal-power panning: the squares of both gains add up to half of gain squared each at the
    // centre and to gain squared in total at any pan. Pan 0.7 with gain 0.24 gives about 0.093
    // left and 0.221 right.
    const auto left = (float) (gain * std::sqrt (0.5 * (1.0 - pan)));
    const auto right = (float) (gain * std::sqrt (0.5 * (1.0 + pan)));
    const auto first = (int) std::lround (start * sampleRate);
    const auto count = (int) std::lround (duration * sampleRate);

    for (int i = 0; i < count; ++i)
    {
        const auto index = first + i;

        if (index < 0 || index >= buffer.getNumSamples())
            continue;

        const auto value = (float) voice (i / sampleRate);
        buffer.addSample (0, index, left * value);
        buffer.addSample (1, index, right * value);
    }
}

void addDrums (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int bar = 0; bar < numBars; ++bar)
    {
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const auto time = barStart (bar) + eighth * secondsPerBeat / 2.0;

            // Kick on beats 1 and 3: a falling sine.
            if (eighth == 0 || eighth == 4)
                addVoice (buffer, time, 0.25, 0.0, 0.7, [] (double t) {
                    // The phase is the integral of the frequency 45 + 65 * exp(-t / 0.04) Hz, so
                    // the pitch falls smoothly from 110 Hz towards 45 Hz.
                    const auto phase = twoPi * (45.0 * t + 65.0 * 0.04 * (1.0 - std::exp (-t / 0.04)));
                    return std::sin (phase) * std::exp (-t / 0.09);
                });

            // Snare on beats 2 and 4: noise and a short tone.
            if (eighth == 2 || eighth == 6)
                addVoice (buffer, time, 0.25, -0.1, 0.3, [&random] (double t) {
                    // Draws one random number per sample from the shared generator, so changing
                    // the length or order of noise hits changes the noise of the later ones.
                    return (random.nextFloat() * 2.0 - 1.0) * std::exp (-t / 0.05) + 0.6 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.03);
                });

            // Hi-hat on every eighth: differentiated noise, quickly gone.
            double previous = 0.0;
            // `previous` is new for every hit, so the first difference is taken against 0.
            // Subtracting the sample before weakens the low frequencies and leaves a bright hiss.
            addVoice (buffer, time, 0.06, -0.4, 0.1, [&random, &previous] (double t) {
                const auto noise = random.nextFloat() * 2.0 - 1.0;
                const auto value = noise - previous;
                previous = noise;
                return value * std::exp (-t / 0.012);
            });
        }
    }
}

void addBassAndChords (juce::AudioBuffer<float>& buffer)
{
    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto& chord = getBarChords()[(size_t) bar];
        const auto bassHz = midiToHz (chord.bassNote);

        for (int beat = 0; beat < 4; ++beat)
            addVoice (buffer, barStart (bar) + beat * secondsPerBeat, secondsPerBeat, 0.0, 0.35, [bassHz] (double t) {
                const auto envelope = std::min (1.0, t / 0.005) * std::exp (-t / 0.35);
                return envelope * (std::sin (twoPi * bassHz * t) + 0.3 * std::sin (2.0 * twoPi * bassHz * t));
            });

        for (const auto note : chord.padNotes)
        {
            const auto hz = midiToHz (note);
            addVoice (buffer, barStart (bar), secondsPerBar, 0.0, 0.06, [hz] (double t) {
                // Rises over 80 ms and falls to zero over the last 100 ms of the bar, so
                // consecutive chords join without a click.
                const auto envelope = std::min (1.0, t / 0.08) * std::min (1.0, (secondsPerBar - t) / 0.1);
                return envelope * (std::sin (twoPi * hz * t) + std::sin (3.0 * twoPi * hz * t) / 9.0);
            });
        }
    }
}

void addLead (juce::AudioBuffer<float>& buffer)
{
    // The solo's eighth notes, one row per bar (A minor pentatonic; 0 rests).
    static const int phrases[barsPerSection][8] = {
        { 69, 72, 74, 76, 74, 72, 69, 0 },
        { 72, 74, 76, 79, 76, 74, 72, 0 },
        { 76, 79, 81, 79, 76, 74, 76, 0 },
        { 74, 72, 69, 67, 69, 72, 69, 0 },
    };

    for (int bar = 0; bar < barsPerSection; ++bar)
    {
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const auto note = phrases[bar][eighth];

            // 0 has to be skipped: midiToHz would turn it into a tone of about 8 Hz.
            if (note == 0)
                continue;

            const auto hz = midiToHz (note);
            // The solo starts after two sections, at bar index 8, which is 24.01 s.
            const auto start = barStart (2 * barsPerSection + bar) + eighth * secondsPerBeat / 2.0;
            const auto duration = secondsPerBeat / 2.0;
            addVoice (buffer, start, duration, leadPan, 0.24, [hz, duration] (double t) {
                // After a 10 ms rise the level sinks from full towards 0.6 and fades out within
                // the last 20 ms. The 5.5 Hz vibrato below adds the same phase to every harmonic,
                // a swing of at most 1.65 Hz each.
                const auto envelope = std::min (1.0, t / 0.01) * std::min (1.0, (duration - t) / 0.02) * (0.6 + 0.4 * std::exp (-t / 0.1));
                double value = 0.0;

                // A bright voice: the first six harmonics of a sawtooth.
                for (int harmonic = 1; harmonic <= 6; ++harmonic)
                    value += std::sin (harmonic * twoPi * hz * t + 0.3 * std::sin (twoPi * 5.5 * t)) / harmonic;

                return envelope * value;
            });
        }
    }
}
} // namespace

juce::AudioBuffer<float> renderAudio()
{
    juce::AudioBuffer<float> buffer (2, (int) std::lround (lengthInSeconds * sampleRate));
    // The voices only add to the samples, and a new JUCE buffer is not zeroed.
    buffer.clear();

    juce::Random random (20240917);
    addDrums (buffer, random);
    addBassAndChords (buffer);
    addLead (buffer);

    // The largest absolute sample of both channels. One common gain keeps the panning: a peak of
    // 1.2 is scaled by 0.75, while a mix at 0.9 or below is left as it is.
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

    if (peak > 0.9f)
        buffer.applyGain (0.9f / peak);

    return buffer;
}

void fillDocument (Model::File& document)
{
    auto& analysis = document.analysis;

    document.setLoadState (Model::File::State::opening);
    document.sampleRate = MT::Frequency (sampleRate);
    document.numChannels = 2;
    document.length = juce::RelativeTime (lengthInSeconds);
    document.metadata.trackName = "Demo Song";
    document.metadata.artist = "Lirado";

    analysis.tempo = Model::Tempo (beatsPerMinute);
    analysis.timeSignature = MT::TimeSignature::fourFour;
    analysis.key = MT::Key (MT::PitchClass::A, MT::KeyType::minor);
    analysis.tuningFrequency = MT::Frequency (440.0);

    // The beat list holds the eighth-note pulse, up to the downbeat after the last bar.
    for (int eighth = 0; eighth <= numBars * 8; ++eighth)
        analysis.beats.addBeat (juce::RelativeTime (firstDownbeatInSeconds + eighth * secondsPerBeat / 2.0), eighth % 8);

    analysis.sections.addSection (juce::RelativeTime (barStart (0)), 0, "Verse");
    analysis.sections.addSection (juce::RelativeTime (barStart (barsPerSection)), 1, "Chorus");
    analysis.sections.addSection (juce::RelativeTime (barStart (2 * barsPerSection)), 2, "Solo");

    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto& chord = getBarChords()[(size_t) bar];
        analysis.chords.addChord (juce::RelativeTime (barStart (bar)), MT::Chord (chord.root, chord.type));
    }

    // Called once the analysis lists are complete. The beat list then holds 97 pulses, eighths 0
    // to 96, the last a downbeat at 36.01 s.
    document.updateGrids();
    analysis.beats.notifyBeatsChanged();
    document.setLoadState (Model::File::State::opened);

    document.engineState.tempo = Model::Tempo (beatsPerMinute);

    auto& focus = document.engineState.focus;
    // The lead's notes run from MIDI 67 (392 Hz) to 81 (880 Hz), so the band holds each
    // fundamental and, for the highest note, the harmonics up to the fourth at 3520 Hz.
    const juce::Range<MT::Frequency> leadBand (MT::Frequency (350.0), MT::Frequency (4000.0));
    focus.untransposedFrequencyRange = leadBand;
    focus.frequencyRange = leadBand;
    // On the scale of the pan values this takes in leadPan (0.7) and leaves out the centre, where
    // kick, bass and chords sit, and the snare and hi-hat left of it.
    focus.azimuthRange = juce::Range<double> (0.35, 1.0);

    auto& view = document.viewState;
    view.zoomStepSize = Model::ViewState::ZoomStepSize::part;
    view.zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (barStart (0)), juce::RelativeTime (barStart (barsPerSection)));
    view.loopViewContent = Model::ViewState::LoopViewContent::waveform;

    // Reads the tuning frequency, so it has to come after the 440 Hz set above.
    view.spectrogramRange = Model::getInitialSpectrogramRange (analysis.tuningFrequency.get());
}
} // namespace velmora::Lirado::DemoSong
