/*
 * Synthesises a song whose tempo, bars, sections and chords are known in advance, so that an
 * analysis can be checked against them. The make function walks through the bars, chooses section
 * and chord from the bar number, and has the renderer add drums and tones to one mono buffer. The
 * finished buffer is then copied to two channels. Noise is drawn from a single seeded generator,
 * so the order of the drum calls is part of the result.
 */
#include "AnalysisTestSong.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>

namespace lirado::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Equal temperament with note 69 at 440 Hz: note 57 is twelve semitones lower and gives 220 Hz.
double midiToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// Each method adds to what the buffer already holds, so sounds may overlap, and stops at the
// buffer's end instead of growing it.
struct Renderer
{
    std::vector<float>& out;
    double fs;
    std::mt19937 random { 20261215u };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };

    // Also converts durations. Fractions of a frame are cut off; 0.5 s at 44100 Hz is frame 22050.
    std::size_t startOf (double seconds) const { return static_cast<std::size_t> (seconds * fs); }

    void kick (double at, float gain)
    {
        // The pitch falls from 130 Hz towards 50 Hz, so the phase is summed frame by frame;
        // multiplying the current frequency by the time would bend the sweep.
        double phase = 0.0;
        for (std::size_t i = 0, start = startOf (at); i < startOf (0.3) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            phase += 2.0 * pi * (50.0 + 80.0 * std::exp (-t / 0.03)) / fs;
            out[start + i] += gain * static_cast<float> (std::sin (phase) * std::exp (-t / 0.1));
        }
    }

    void snare (double at, float gain = 1.0f)
    {
        for (std::size_t i = 0, start = startOf (at); i < startOf (0.18) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const double body = 0.3 * std::sin (2.0 * pi * 190.0 * t) * std::exp (-t / 0.05);
            out[start + i] += gain * static_cast<float> (0.35 * (noise (random) * std::exp (-t / 0.05) + body));
        }
    }

    void hat (double at, float gain)
    {
        // Subtracting the previous noise value weakens the low frequencies, which leaves a bright
        // hiss.
        float previous = 0.0f;
        for (std::size_t i = 0, start = startOf (at); i < startOf (0.04) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const float n = noise (random);
            out[start + i] += gain * static_cast<float> ((n - previous) * std::exp (-t / 0.01));
            previous = n;
        }
    }

    /** A tone of `harmonics` harmonics (amplitudes 1/k) with a short attack and a slow decay. Each
        harmonic turns as a unit phasor, which keeps the rendering of a minute of song fast. */
    void tone (double at, double seconds, double hz, float gain, int harmonics)
    {
        // The phasors start at angle zero, so their imaginary parts, the sines, begin at zero. One
        // multiplication per frame then replaces a call to sin.
        std::vector<std::complex<double>> phasors (static_cast<std::size_t> (harmonics), 1.0);
        std::vector<std::complex<double>> steps;
        for (int k = 1; k <= harmonics; ++k)
            steps.push_back (std::polar (1.0, 2.0 * pi * hz * k / fs));

        const std::size_t start = startOf (at);
        const std::size_t length = startOf (seconds);
        for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            // Rises over 10 ms, decays, and fades linearly over the last 20 ms, so that neither
            // end clicks. 10 ms before the end the fade factor is 0.5.
            const double envelope = std::min (1.0, t / 0.01) * std::exp (-t / 1.5) * std::min (1.0, (seconds - t) / 0.02);
            double sum = 0.0;
            for (std::size_t k = 0; k < phasors.size(); ++k)
            {
                sum += phasors[k].imag() / static_cast<double> (k + 1);
                phasors[k] *= steps[k];
            }
            out[start + i] += gain * static_cast<float> (envelope * sum);
        }
    }
};
} // namespace

AnalysisTestSong AnalysisTestSong::make (Groove groove)
{
    AnalysisTestSong song;
    const auto frames = static_cast<std::size_t> (lengthSeconds * sampleRate);
    std::vector<float> mono (frames, 0.0f);
    Renderer render { mono, sampleRate };

    // Triads voiced around middle C, as MIDI note numbers: root, third, fifth.
    using Triad = std::array<int, 3>;
    const Triad C { 60, 64, 67 }, Am { 57, 60, 64 }, F { 53, 57, 60 }, G { 55, 59, 62 }, Em { 52, 55, 59 };
    const std::array<Triad, 4> sectionA { C, Am, F, G };
    const std::array<Triad, 4> sectionB { F, G, Em, Am };

    const double beat = 60.0 / tempoBpm;
    for (int bar = 0; bar < numBars; ++bar)
    {
        // Bars count from zero, so bars 8 to 15 and 24 to 29 are the chorus; bar 20 gives 20 / 8 =
        // 2, which is even.
        const bool chorus = groove == Groove::rock && (bar / 8) % 2 == 1;
        // A beat lasts 0.5 s and a bar 2 s. The last bar, 29, starts at 58.5 s and ends at 60.5 s,
        // before the buffer does.
        const double barStart = firstBarSeconds + bar * 4.0 * beat;
        const auto chordIndex = static_cast<std::size_t> (groove == Groove::offBeatAccents ? 0 : bar % 4);
        const Triad& chord = chorus ? sectionB[chordIndex] : sectionA[chordIndex];

        if (groove == Groove::offBeatAccents)
        {
            for (int b = 0; b < 4; ++b)
            {
                render.kick (barStart + b * beat, 1.0f);
                render.snare (barStart + (b + 0.5) * beat, 0.7f);
                render.hat (barStart + (b + 0.5) * beat, 0.3f);
            }
        }
        else
        {
            render.kick (barStart, 1.0f);
            render.kick (barStart + 2.0 * beat, 0.6f);
            render.snare (barStart + beat);
            render.snare (barStart + 3.0 * beat);
            for (int step = 0; step < (chorus ? 16 : 8); ++step)
                render.hat (barStart + step * (chorus ? 0.25 : 0.5) * beat, chorus ? 0.1f : 0.12f);
        }

        for (const int note : chord)
            render.tone (barStart, 4.0 * beat, midiToHz (note), chorus ? 0.12f : 0.09f, chorus ? 8 : 5);

        // The bass repeats the root two octaves down on each beat: F, note 53, becomes note 29,
        // about 43.7 Hz.
        if (chorus)
            for (int b = 0; b < 4; ++b)
                render.tone (barStart + b * beat, beat, midiToHz (chord[0] - 24), 0.25f, 3);
    }

    // A little width: the right channel is the left one slightly quieter.
    song.channels = { mono, mono };
    for (auto& sample : song.channels[1])
        sample *= 0.9f;
    return song;
}
} // namespace lirado::test
