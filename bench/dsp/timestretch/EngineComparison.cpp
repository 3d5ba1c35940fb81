// Compares the time-stretch engine (prime core, mode 0, and lean core, mode 1) with Rubber Band's faster
// (R2) and finer (R3) engines in real-time mode, on the same synthetic inputs, at stretch 0.5, 0.8, 1.25,
// 2 and pitch -5, +3, +7 semitones. Prints for each: real-time factor on one core (seconds of output per
// second of processing, stereo polyphonic piece), duration error (ms) of a 4 s tone between marker clicks
// on silence 5 s apart, pitch error of that sine (cent, against the request; ours also against the pitch the engine writes
// back), pre-echo energy in the 10 ms before each click of a click train (dB relative to the click) and the
// 10-90 % attack rise time of those clicks (ms). Then the per-call time distribution of 512-frame calls at
// stretch 1.3, pitch +2 semitones.
//
//   timestretch_engine_comparison [--quick | --calls]
//
// --quick uses shorter inputs and fewer calls; --calls measures only the per-call times. Run the per-call
// measure on a quiet machine (or with real-time scheduling, as an audio thread runs): preemption by other
// processes shows up in the 99.9th percentile.

#include "EngineMeasures.h"
#include "EngineRender.h"
#include "TestMaterial.h"

#include "TestSignals.h"
#include "dsp/timestretch/DraltoPrimeV3If.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using timestretch_test::Planar;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct Engine
{
    std::string name;
    int mode;     // ours: 0 or 1; Rubber Band: -1
    bool finer;   // Rubber Band R3
};

struct Run
{
    Planar output;
    double seconds = 0.0;       // processing time
    float pitchWrittenBack = 0; // ours
};

/** Ours: renders numOut frames through a new engine; the stretch is kept exact, the pitch written back. */
Run runOurs (int mode, const Planar& input, double stretch, double pitch, std::size_t numOut)
{
    Run run;
    CDraltoPrimeV3If* engine = nullptr;
    if (CDraltoPrimeV3If::CreateInstance (engine, blockSize, static_cast<int> (input.size()), static_cast<float> (rate), mode, 0.1f) != 0)
        return run;
    run.pitchWrittenBack = static_cast<float> (pitch);
    engine->SetStretchPitchQFactor (static_cast<float> (stretch), run.pitchWrittenBack, false);
    const auto start = std::chrono::steady_clock::now();
    run.output = timestretch_test::renderThroughEngine (*engine, input, numOut, blockSize);
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    CDraltoPrimeV3If::DestroyInstance (engine);
    return run;
}

/** Rubber Band in real-time mode on one thread: the preferred start pad of silence first, input in blocks
    of 512 frames, the reported start delay trimmed from the output. */
Run runRubberBand (bool finer, const Planar& input, double stretch, double pitch, std::size_t numOut)
{
    using RubberBand::RubberBandStretcher;
    const auto channels = input.size();
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever
                                           | (finer ? RubberBandStretcher::OptionEngineFiner : RubberBandStretcher::OptionEngineFaster);
    RubberBandStretcher stretcher (static_cast<std::size_t> (rate), channels, options, stretch, pitch);
    stretcher.setMaxProcessSize (blockSize);
    Run run;
    run.pitchWrittenBack = static_cast<float> (pitch);
    run.output.assign (channels, std::vector<float> (numOut, 0.0f));
    Planar block (channels, std::vector<float> (blockSize, 0.0f));
    Planar got (channels, std::vector<float> (8192, 0.0f));
    std::vector<float*> in (channels), outPointers (channels);
    for (std::size_t c = 0; c < channels; ++c)
    {
        in[c] = block[c].data();
        outPointers[c] = got[c].data();
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t pad = stretcher.getPreferredStartPad();
    std::size_t toDrop = stretcher.getStartDelay();
    std::size_t read = 0, written = 0;
    while (written < numOut)
    {
        for (std::size_t c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                if (pad > 0)
                    block[c][static_cast<std::size_t> (i)] = 0.0f;
                else
                {
                    const std::size_t at = read + static_cast<std::size_t> (i);
                    block[c][static_cast<std::size_t> (i)] = at < input[c].size() ? input[c][at] : 0.0f;
                }
            }
        if (pad > 0)
            pad -= std::min<std::size_t> (pad, blockSize);
        else
            read += blockSize;
        stretcher.process (in.data(), blockSize, false);
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            const auto n = stretcher.retrieve (outPointers.data(), std::min<std::size_t> (static_cast<std::size_t> (available), 8192));
            std::size_t from = 0;
            if (toDrop > 0)
            {
                from = std::min (toDrop, n);
                toDrop -= from;
            }
            for (std::size_t i = from; i < n && written < numOut; ++i, ++written)
                for (std::size_t c = 0; c < channels; ++c)
                    run.output[c][written] = got[c][i];
        }
    }
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return run;
}

Run runEngine (const Engine& e, const Planar& input, double stretch, double pitch, std::size_t numOut)
{
    return e.mode >= 0 ? runOurs (e.mode, input, stretch, pitch, numOut) : runRubberBand (e.finer, input, stretch, pitch, numOut);
}

struct Measures
{
    double rtf = 0, durationErrorMs = 0, pitchErrorCent = 0, pitchErrorWrittenBackCent = 0, preEchoDb = 0, riseMs = 0;
    double writtenBackCent = 0;
    bool ok = false;
};

Measures measure (const Engine& e, double stretch, int semitones, const Planar& piece, bool quick)
{
    Measures m;
    const double pitch = std::pow (2.0, semitones / 12.0);

    // Real-time factor on the stereo piece.
    const double pieceSeconds = quick ? 3.0 : 10.0;
    const auto pieceRun = runEngine (e, piece, stretch, pitch, static_cast<std::size_t> (stretch * pieceSeconds * rate));
    if (pieceRun.output.empty())
        return m;
    m.rtf = stretch * pieceSeconds / pieceRun.seconds;

    // A 440 Hz tone from 1 s to 5 s (5 ms raised-cosine ramps) between marker clicks on silence at 0.5 s
    // and 5.5 s: the duration is the distance of the markers' onsets, the pitch that of the tone.
    const auto length = static_cast<std::size_t> (6.0 * rate);
    auto sine = lirado::test::makeSine (440.0, rate, length, 0.5f);
    const double ramp = 0.005 * rate;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i);
        const double on = std::clamp ((t - 1.0 * rate) / ramp + 0.5, 0.0, 1.0);
        const double off = std::clamp ((5.0 * rate - t) / ramp + 0.5, 0.0, 1.0);
        sine[i] *= static_cast<float> (0.5 - 0.5 * std::cos (M_PI * std::min (on, off)));
    }
    for (const double t : { 0.5, 5.5 })
        for (std::size_t i = 0; i < 16; ++i)
            sine[static_cast<std::size_t> (t * rate) + i] = 0.8f;
    const auto sineRun = runEngine (e, Planar { sine }, stretch, pitch, static_cast<std::size_t> (stretch * 6.0 * rate));
    const double first = timestretch_test::findClickOnset (sineRun.output[0], stretch * 0.5 * rate, 0.05 * rate * stretch);
    const double second = timestretch_test::findClickOnset (sineRun.output[0], stretch * 5.5 * rate, 0.05 * rate * stretch);
    m.durationErrorMs = (second - first - stretch * 5.0 * rate) / rate * 1000.0;
    const double writtenHz = 440.0 * sineRun.pitchWrittenBack;
    const auto from = static_cast<std::size_t> (stretch * 1.5 * rate), to = static_cast<std::size_t> (stretch * 4.5 * rate);
    const double measuredHz = timestretch_test::measureToneFrequencyHz (sineRun.output[0], from, to, writtenHz, rate);
    m.pitchErrorCent = timestretch_test::centsBetween (measuredHz, 440.0 * pitch);
    m.pitchErrorWrittenBackCent = timestretch_test::centsBetween (measuredHz, writtenHz);
    m.writtenBackCent = timestretch_test::centsBetween (writtenHz, 440.0 * pitch);

    // Click train: pre-echo and rise time.
    const auto clicks = lirado::test::makeClickTrack (120.0, rate, static_cast<std::size_t> (6.5 * rate), 16, 0.8f);
    const auto clickRun = runEngine (e, Planar { clicks }, stretch, pitch, static_cast<std::size_t> (stretch * 6.5 * rate));
    const auto& y = clickRun.output[0];
    const auto ms = [] (double milliseconds) { return static_cast<long> (milliseconds * rate / 1000.0); };
    double preEnergy = 0.0, clickEnergy = 0.0;
    std::vector<double> rises;
    for (int k = 1; k <= 12; ++k)
    {
        const double onset = timestretch_test::findClickOnset (y, stretch * 0.5 * k * rate, 0.03 * rate);
        if (onset < 0)
            continue;
        const auto o = static_cast<long> (onset);
        for (long i = o - ms (11.0); i < o - ms (1.0); ++i)
            preEnergy += static_cast<double> (y[static_cast<std::size_t> (i)]) * y[static_cast<std::size_t> (i)];
        for (long i = o - ms (1.0); i < o + ms (10.0); ++i)
            clickEnergy += static_cast<double> (y[static_cast<std::size_t> (i)]) * y[static_cast<std::size_t> (i)];
        // Envelope: RMS over 0.5 ms; rise from 10 % to 90 % of its peak, walking back from the peak.
        const long half = ms (0.25);
        std::vector<double> envelope;
        const long begin = o - ms (12.0), end = o + ms (12.0);
        for (long i = begin; i < end; ++i)
        {
            double s = 0.0;
            for (long j = i - half; j <= i + half; ++j)
                s += static_cast<double> (y[static_cast<std::size_t> (j)]) * y[static_cast<std::size_t> (j)];
            envelope.push_back (std::sqrt (s / static_cast<double> (2 * half + 1)));
        }
        const auto peakAt = static_cast<long> (std::max_element (envelope.begin(), envelope.end()) - envelope.begin());
        const double peak = envelope[static_cast<std::size_t> (peakAt)];
        long t90 = peakAt, t10 = peakAt;
        while (t90 > 0 && envelope[static_cast<std::size_t> (t90)] >= 0.9 * peak)
            --t90;
        t10 = t90;
        while (t10 > 0 && envelope[static_cast<std::size_t> (t10)] >= 0.1 * peak)
            --t10;
        rises.push_back (static_cast<double> (t90 - t10) / rate * 1000.0);
    }
    m.preEchoDb = 10.0 * std::log10 (std::max (preEnergy, 1e-20) / std::max (clickEnergy, 1e-20));
    std::sort (rises.begin(), rises.end());
    m.riseMs = rises.empty() ? 0.0 : rises[rises.size() / 2];
    m.ok = first >= 0 && second >= 0 && ! rises.empty();
    return m;
}

/** CPU time of the calling thread in milliseconds: unlike wall time it leaves out preemption by other
    processes, so it shows the engine's own cost per call. */
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) / 1.0e6;
}

/** Per-call times of 512-frame calls at stretch 1.3, pitch +2 semitones, stereo, as the file player drives
    the engine (factors set before every call); wall time and thread CPU time. */
void measureCallTimes (int mode, const Planar& piece, int calls)
{
    CDraltoPrimeV3If* engine = nullptr;
    if (CDraltoPrimeV3If::CreateInstance (engine, blockSize, 2, static_cast<float> (rate), mode, 0.1f) != 0)
    {
        std::printf ("mode %d: not available\n", mode);
        return;
    }
    std::vector<float> left (static_cast<std::size_t> (engine->GetMaxFramesNeeded())), right (left.size()), outL (blockSize), outR (blockSize);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outL.data(), outR.data() };
    std::vector<double> wall, cpu;
    wall.reserve (static_cast<std::size_t> (calls));
    cpu.reserve (static_cast<std::size_t> (calls));
    std::size_t read = 0;
    const float pitchRequest = static_cast<float> (std::pow (2.0, 2.0 / 12.0));
    for (int call = 0; call < calls; ++call)
    {
        float pitch = pitchRequest;
        engine->SetFreezeMode (false, false);
        engine->SetStretchPitchQFactor (1.3f, pitch, false);
        const int needed = engine->SetOutputBlockSize (blockSize);
        for (int i = 0; i < needed; ++i, ++read)
        {
            left[static_cast<std::size_t> (i)] = piece[0][read % piece[0].size()];
            right[static_cast<std::size_t> (i)] = piece[1][read % piece[1].size()];
        }
        // The timed span is what the file player calls per block apart from copying its input.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        pitch = pitchRequest;
        engine->SetFreezeMode (false, false);
        engine->SetStretchPitchQFactor (1.3f, pitch, false);
        engine->SetOutputBlockSize (blockSize);
        engine->ProcessData (in, needed, out);
        (void) engine->GetSourcePosition();
        cpu.push_back (threadCpuMilliseconds() - cpuStart);
        wall.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    CDraltoPrimeV3If::DestroyInstance (engine);
    for (auto* times : { &wall, &cpu })
    {
        std::vector<double> sorted = *times;
        std::sort (sorted.begin(), sorted.end());
        auto percentile = [&] (double p) { return sorted[std::min (sorted.size() - 1, static_cast<std::size_t> (p * static_cast<double> (sorted.size())))]; };
        const double mean = std::accumulate (sorted.begin(), sorted.end(), 0.0) / static_cast<double> (sorted.size());
        std::printf ("mode %d, %s: %d calls: mean %.3f ms, median %.3f ms, 99th %.3f ms, 99.9th %.3f ms, max %.3f ms\n", mode,
                     times == &wall ? "wall time " : "thread CPU", calls, mean, percentile (0.5), percentile (0.99), percentile (0.999),
                     sorted.back());
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    const bool callsOnly = argc > 1 && std::strcmp (argv[1], "--calls") == 0;
    const Planar piece = timestretch_bench::makePolyphonicPiece (rate, 12.0);
    std::vector<Engine> engines;
    for (const int mode : { 0, 1 })
    {
        CDraltoPrimeV3If* probe = nullptr;
        if (CDraltoPrimeV3If::CreateInstance (probe, blockSize, 1, static_cast<float> (rate), mode, 0.1f) == 0)
            engines.push_back ({ mode == 0 ? "ours prime" : "ours lean", mode, false });
        CDraltoPrimeV3If::DestroyInstance (probe);
    }
    engines.push_back ({ "RB faster", -1, false });
    engines.push_back ({ "RB finer", -1, true });

    std::printf ("Rubber Band %s; 44.1 kHz; block %d frames; RTF = seconds of output per second of processing, one thread.\n",
                 RUBBERBAND_VERSION, blockSize);
    std::printf ("%-7s %-5s %-10s %8s %9s %9s %9s %9s %8s   (written-back pitch vs request)\n", "stretch", "semi", "engine", "RTF",
                 "dur ms", "pitch c", "pitchWB c", "preecho", "rise ms");
    for (const double stretch : { 0.5, 0.8, 1.25, 2.0 })
        for (const int semitones : { -5, 3, 7 })
            for (const auto& e : callsOnly ? std::vector<Engine> {} : engines)
            {
                const auto m = measure (e, stretch, semitones, piece, quick);
                if (e.mode >= 0)
                    std::printf ("%-7.2f %+-5d %-10s %8.1f %9.3f %9.3f %9.4f %9.1f %8.2f   (%+.3f c)%s\n", stretch, semitones, e.name.c_str(),
                                 m.rtf, m.durationErrorMs, m.pitchErrorCent, m.pitchErrorWrittenBackCent, m.preEchoDb, m.riseMs,
                                 m.writtenBackCent, m.ok ? "" : " [measure failed]");
                else
                    std::printf ("%-7.2f %+-5d %-10s %8.1f %9.3f %9.3f %9s %9.1f %8.2f%s\n", stretch, semitones, e.name.c_str(), m.rtf,
                                 m.durationErrorMs, m.pitchErrorCent, "", m.preEchoDb, m.riseMs, m.ok ? "" : " [measure failed]");
                std::fflush (stdout);
            }

    std::printf ("\nPer-call time, 512 frames at 44.1 kHz, stereo, stretch 1.3, pitch +2 semitones "
                 "(goal for the 99.9th percentile: below 2.9 ms; the block lasts 11.6 ms):\n");
    for (const auto& e : engines)
        if (e.mode >= 0)
            measureCallTimes (e.mode, piece, quick ? 3000 : 20000);
    return 0;
}
