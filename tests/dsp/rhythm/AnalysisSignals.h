/*
 * Synthesises mono float test signals whose event times are known beforehand, so an analysis
 * result can be compared with exact positions. The drum track mixes decaying voices into one
 * zeroed buffer, bar by bar, until a bar would start at or past the end. The click generator adds
 * the same burst at the given positions. Both cut a voice off where the buffer ends.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace analysis_test
{
constexpr double kPi = 3.14159265358979323846;

/** Seconds of the first bar of every synthetic drum track. */
constexpr double kDrumStartSeconds = 0.25;

/** A 4/4 drum track at tempoBpm: kick on beat 1 (loud), quieter kicks on beat 3 and the eighth after it,
    snare on beats 2 and 4, closed hi-hat on every eighth note. Noise from a seeded generator. */
inline std::vector<float> makeDrumTrack (double tempoBpm, int fs, double seconds, unsigned seed)
{
    std::vector<float> out (static_cast<std::size_t> (seconds * fs), 0.0f);
    // Snare and hat draw from this one generator, so the order of the add calls below decides the
    // samples a seed gives.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double beat = 60.0 / tempoBpm;

    auto addKick = [&] (double at, float gain) {
        const std::size_t start = static_cast<std::size_t> (at * fs);
        double phase = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t> (0.35 * fs) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            // The pitch falls from 120 Hz towards 50 Hz; adding up the phase step per sample keeps
            // the sine continuous while it does.
            phase += 2.0 * kPi * (50.0 + 70.0 * std::exp (-t / 0.03)) / fs;
            out[start + i] += gain * static_cast<float> (std::sin (phase) * std::exp (-t / 0.12));
        }
    };
    auto addSnare = [&] (double at) {
        const std::size_t start = static_cast<std::size_t> (at * fs);
        for (std::size_t i = 0; i < static_cast<std::size_t> (0.2 * fs) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const double body = 0.3 * std::sin (2.0 * kPi * 190.0 * t) * std::exp (-t / 0.05);
            out[start + i] += static_cast<float> (0.45 * (noise (random) * std::exp (-t / 0.06) + body));
        }
    };
    auto addHat = [&] (double at) {
        const std::size_t start = static_cast<std::size_t> (at * fs);
        float previous = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t> (0.05 * fs) && start + i < out.size(); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const float n = noise (random);
            // The difference of neighbouring noise samples weakens the low frequencies.
            out[start + i] += static_cast<float> (0.12 * (n - previous) * std::exp (-t / 0.012));
            previous = n;
        }
    };

    for (int bar = 0;; ++bar)
    {
        const double barStart = kDrumStartSeconds + bar * 4.0 * beat;
        // At 120 BPM and 20 s the last bar starts at 18.25 s, since the next would be at 20.25 s.
        if (barStart >= seconds)
            break;
        addKick (barStart, 1.0f);
        addKick (barStart + 2.0 * beat, 0.5f);
        addKick (barStart + 2.5 * beat, 0.5f);
        addSnare (barStart + beat);
        addSnare (barStart + 3.0 * beat);
        for (int eighth = 0; eighth < 8; ++eighth)
            addHat (barStart + eighth * 0.5 * beat);
    }
    return out;
}

/** Short clicks (a decaying 2 kHz burst) at the given sample positions. */
inline std::vector<float> makeClicks (const std::vector<int>& positions, std::size_t length)
{
    std::vector<float> out (length, 0.0f);
    for (const int p : positions)
        for (int i = 0; i < 200 && static_cast<std::size_t> (p + i) < out.size(); ++i)
            out[static_cast<std::size_t> (p + i)] += static_cast<float> (0.8 * std::sin (2.0 * kPi * 2000.0 * i / 44100.0) * std::exp (-i / 60.0));
    return out;
}
} // namespace analysis_test
