#pragma once

// Synthetic test material for the time-stretch engine, made here so that no recording is needed:
// speech-like phrases, a drum loop and a small polyphonic piece. Deterministic (seeded).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace timestretch_bench
{
using Planar = std::vector<std::vector<float>>;

/** A two-pole resonator (formant) with centre frequencyHz and bandwidthHz, unity gain near the peak. */
class Resonator
{
public:
    void set (double frequencyHz, double bandwidthHz, double sampleRateHz)
    {
        const double r = std::exp (-M_PI * bandwidthHz / sampleRateHz);
        a1 = 2.0 * r * std::cos (2.0 * M_PI * frequencyHz / sampleRateHz);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    double process (double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;
};

/** Speech-like mono phrases: voiced syllables (a glottal pulse train with a gliding fundamental of
    95 .. 190 Hz through three formant resonators taking vowel values a, e, i, o, u), unvoiced fricatives
    (band-passed noise) between them, syllables of 120 .. 260 ms with short pauses. */
inline Planar makeSpeech (double sampleRateHz, double seconds, std::uint32_t seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    const auto length = static_cast<std::size_t> (seconds * sampleRateHz);
    std::vector<float> out (length, 0.0f);
    const double vowels[5][3] = { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 300, 870, 2240 } };
    Resonator formants[3], fricative;
    std::size_t n = static_cast<std::size_t> (0.1 * sampleRateHz);
    double glottalPhase = 0.0;
    while (n < length)
    {
        // Fricative onset now and then.
        if (uniform (random) < 0.4)
        {
            const auto fricLength = static_cast<std::size_t> ((0.05 + 0.07 * uniform (random)) * sampleRateHz);
            fricative.set (3500.0 + 3000.0 * uniform (random), 2500.0, sampleRateHz);
            for (std::size_t i = 0; i < fricLength && n < length; ++i, ++n)
            {
                const double envelope = std::sin (M_PI * static_cast<double> (i) / static_cast<double> (fricLength));
                out[n] = static_cast<float> (0.5 * envelope * fricative.process (uniform (random) * 2.0 - 1.0));
            }
        }
        // Voiced syllable with a pitch glide and a vowel.
        const auto syllableLength = static_cast<std::size_t> ((0.12 + 0.14 * uniform (random)) * sampleRateHz);
        const auto& vowel = vowels[static_cast<int> (uniform (random) * 5.0) % 5];
        for (int k = 0; k < 3; ++k)
            formants[k].set (vowel[k], 60.0 + 40.0 * k, sampleRateHz);
        const double f0Start = 95.0 + 80.0 * uniform (random);
        const double f0End = f0Start * (0.85 + 0.3 * uniform (random));
        for (std::size_t i = 0; i < syllableLength && n < length; ++i, ++n)
        {
            const double x = static_cast<double> (i) / static_cast<double> (syllableLength);
            const double f0 = f0Start + (f0End - f0Start) * x;
            glottalPhase += f0 / sampleRateHz;
            if (glottalPhase >= 1.0)
                glottalPhase -= 1.0;
            // Rosenberg-like pulse: rise over 40 % of the period, fall over 16 %, then closed.
            double pulse = 0.0;
            if (glottalPhase < 0.4)
                pulse = 0.5 * (1.0 - std::cos (M_PI * glottalPhase / 0.4));
            else if (glottalPhase < 0.56)
                pulse = std::cos (M_PI * (glottalPhase - 0.4) / 0.32);
            const double envelope = std::min (1.0, std::min (x / 0.1, (1.0 - x) / 0.15));
            double voiced = 0.0;
            for (auto& f : formants)
                voiced += f.process (pulse);
            out[n] = static_cast<float> (0.9 * envelope * voiced);
        }
        n += static_cast<std::size_t> ((0.02 + (uniform (random) < 0.2 ? 0.25 : 0.03) * uniform (random)) * sampleRateHz);
    }
    float peak = 0.0f;
    for (const float v : out)
        peak = std::max (peak, std::abs (v));
    if (peak > 0.0f)
        for (float& v : out)
            v *= 0.5f / peak;
    return { out };
}

/** A stereo drum loop at 120 BPM: kick (pitch-swept sine) on 1 and 3 and an off-beat, snare (noise and a
    tone) on 2 and 4, closed hi-hats on eighths with an open one at the end of each bar, hats panned right. */
inline Planar makeDrumLoop (double sampleRateHz, double seconds, std::uint32_t seed = 2)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto length = static_cast<std::size_t> (seconds * sampleRateHz);
    Planar out (2, std::vector<float> (length, 0.0f));
    const double eighth = 0.25 * sampleRateHz; // 120 BPM
    auto add = [&] (std::size_t start, double durationSeconds, double panRight, auto&& voice) {
        const auto count = static_cast<std::size_t> (durationSeconds * sampleRateHz);
        for (std::size_t i = 0; i < count && start + i < length; ++i)
        {
            const double v = voice (static_cast<double> (i) / sampleRateHz);
            out[0][start + i] += static_cast<float> (v * (1.0 - panRight));
            out[1][start + i] += static_cast<float> (v * (0.3 + panRight));
        }
    };
    for (std::size_t step = 0; static_cast<double> (step) * eighth < static_cast<double> (length); ++step)
    {
        const auto at = static_cast<std::size_t> (static_cast<double> (step) * eighth);
        const std::size_t inBar = step % 8;
        if (inBar == 0 || inBar == 4 || inBar == 5)
        {
            double phase = 0.0;
            add (at, 0.35, 0.3, [&] (double t) {
                phase += 2.0 * M_PI * (50.0 + 110.0 * std::exp (-t * 30.0)) / sampleRateHz;
                return 0.8 * std::exp (-t * 9.0) * std::sin (phase);
            });
        }
        if (inBar == 2 || inBar == 6)
        {
            Resonator body;
            body.set (190.0, 40.0, sampleRateHz);
            add (at, 0.25, 0.35, [&] (double t) {
                return std::exp (-t * 22.0) * (0.45 * noise (random) + 3.0 * body.process (t < 0.002 ? 1.0 : 0.0))
                       + 0.25 * std::exp (-t * 30.0) * std::sin (2.0 * M_PI * 185.0 * t);
            });
        }
        const bool open = inBar == 7;
        double previous = 0.0;
        add (at, open ? 0.3 : 0.06, 0.7, [&] (double t) {
            const double white = noise (random);
            const double high = white - previous; // a first difference keeps the hiss bright
            previous = white;
            return 0.22 * std::exp (-t * (open ? 9.0 : 70.0)) * high;
        });
    }
    float peak = 0.0f;
    for (const auto& channel : out)
        for (const float v : channel)
            peak = std::max (peak, std::abs (v));
    if (peak > 0.0f)
        for (auto& channel : out)
            for (float& v : channel)
                v *= 0.7f / peak;
    return out;
}

/** A stereo polyphonic piece: a four-chord progression (C, Am, F, G; one chord per two seconds) of
    piano-like notes (decaying, slightly inharmonic partials), a bass line panned left of centre and a
    melody of eighth notes panned right. */
inline Planar makePolyphonicPiece (double sampleRateHz, double seconds)
{
    const auto length = static_cast<std::size_t> (seconds * sampleRateHz);
    Planar out (2, std::vector<float> (length, 0.0f));
    auto note = [&] (double startSeconds, double durationSeconds, int midiNote, double gain, double pan) {
        const double f0 = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
        const auto start = static_cast<std::size_t> (startSeconds * sampleRateHz);
        const auto count = static_cast<std::size_t> ((durationSeconds + 0.4) * sampleRateHz);
        for (std::size_t i = 0; i < count && start + i < length; ++i)
        {
            const double t = static_cast<double> (i) / sampleRateHz;
            const double release = t > durationSeconds ? std::exp (-(t - durationSeconds) * 12.0) : 1.0;
            const double attack = std::min (1.0, t / 0.003);
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
            {
                const double f = f0 * h * std::sqrt (1.0 + 0.0004 * h * h);
                if (f > 0.45 * sampleRateHz)
                    break;
                v += std::exp (-t * (1.5 + 0.9 * h)) / h * std::sin (2.0 * M_PI * f * t);
            }
            v *= gain * attack * release;
            out[0][start + i] += static_cast<float> (v * (1.0 - pan));
            out[1][start + i] += static_cast<float> (v * pan);
        }
    };
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const int bass[4] = { 36, 33, 29, 31 };
    const int melody[16] = { 72, 74, 76, 79, 76, 74, 72, 71, 69, 71, 72, 74, 76, 74, 72, 67 };
    for (int bar = 0; bar * 2.0 < seconds; ++bar)
    {
        const double t = bar * 2.0;
        const auto& chord = chords[bar % 4];
        for (int k = 0; k < 3; ++k)
            note (t + 0.01 * k, 1.8, chord[k], 0.12, 0.5);
        note (t, 0.9, bass[bar % 4], 0.25, 0.35);
        note (t + 1.0, 0.9, bass[bar % 4] + 7, 0.2, 0.35);
        for (int e = 0; e < 4; ++e)
            note (t + 0.5 * e, 0.4, melody[(bar * 4 + e) % 16], 0.15, 0.7);
    }
    return out;
}
} // namespace timestretch_bench
