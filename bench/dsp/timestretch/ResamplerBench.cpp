// Speed and quality of the two resamplers next to libsamplerate (SRC_SINC_FASTEST, SRC_LINEAR).
// Quality figures are printed once before the timings: THD+N of a 997 Hz tone converted 44.1 -> 48 kHz,
// and the level left of a 23 kHz tone converted 48 -> 32 kHz (it lies above the new Nyquist frequency).

#include "dsp/timestretch/FastResample.h"
#include "dsp/timestretch/ResampleFloat.h"

#include "SignalMeasures.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Frames per call to a converter. The output blocks below hold four times this, 2048 frames, while
// the highest ratio used here, 44.1 to 48 kHz, yields about 557 frames from 512.
constexpr int blockFrames = 512;

// The amplitude of 0.5 is also built into the reference level in printQuality, so the two have to
// change together.
std::vector<float> makeTone (double hz, double rate, std::size_t n)
{
    std::vector<float> s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate));
    return s;
}

// A converter: mono blocks in, appended output.
using Converter = std::function<void (const float* in, int n, std::vector<float>& out)>;

// The instance comes back through raw and goes into a shared_ptr whose deleter calls
// DestroyInstance. Shared ownership is needed because std::function must be copyable, and copies
// of the converter then work on the same filter state and output block.
Converter makeSinc (double inRate, double outRate)
{
    CResampleBase* raw = nullptr;
    CResampleBase::CreateInstance (raw, 6, blockFrames, 1, 0, 1);
    std::shared_ptr<CResampleBase> r (raw, [] (CResampleBase* p) { CResampleBase::DestroyInstance (p); });
    auto block = std::make_shared<std::vector<float>> (blockFrames * 4);
    return [r, block, inRate, outRate] (const float* in, int n, std::vector<float>& out) {
        const int k = r->Process (in, block->data(), static_cast<float> (inRate), static_cast<float> (outRate), 1, n);
        out.insert (out.end(), block->begin(), block->begin() + k);
    };
}

// Takes the step as input frames per output frame: 44100 / 48000 = 0.91875 going up, 48000 / 32000
// = 1.5 going down. This is the inverse of the ratio libsamplerate expects.
Converter makeFast (double inRate, double outRate)
{
    auto r = std::make_shared<CFastResample> (1, blockFrames, 1);
    r->Init (blockFrames);
    auto block = std::make_shared<std::vector<float>> (blockFrames * 4);
    const auto step = static_cast<float> (inRate / outRate);
    return [r, block, step] (const float* in, int n, std::vector<float>& out) {
        // Process wants an array of non-const channel pointers, so const is cast away. The samples
        // come from const vectors, so Process must not write to them.
        float* ins[] = { const_cast<float*> (in) };
        float* outs[] = { block->data() };
        const int k = r->Process (ins, n, outs, step);
        out.insert (out.end(), block->begin(), block->begin() + k);
    };
}

Converter makeLibsamplerate (int type, double inRate, double outRate)
{
    int error = 0;
    std::shared_ptr<SRC_STATE> state (src_new (type, 1, &error), [] (SRC_STATE* s) { src_delete (s); });
    auto block = std::make_shared<std::vector<float>> (blockFrames * 4);
    const double ratio = outRate / inRate;
    return [state, block, ratio] (const float* in, int n, std::vector<float>& out) {
        // Zero-initialising leaves end_of_input at 0, which tells libsamplerate that more blocks
        // follow, so its state carries on from call to call.
        SRC_DATA data {};
        data.data_in = in;
        data.data_out = block->data();
        data.input_frames = n;
        data.output_frames = static_cast<long> (block->size());
        data.src_ratio = ratio;
        src_process (state.get(), &data);
        out.insert (out.end(), block->begin(), block->begin() + data.output_frames_gen);
    };
}

// Feeds whole blocks only and drops a shorter remainder: 88200 input frames give 172 blocks, or
// 88064 frames. Nothing is flushed at the end, so samples still held inside a converter don't
// appear in the output.
std::vector<float> runAll (Converter convert, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve (input.size() * 2);
    for (std::size_t i = 0; i + blockFrames <= input.size(); i += blockFrames)
        convert (input.data() + i, blockFrames, out);
    return out;
}

struct Candidate
{
    const char* name;
    // Called with input rate, then output rate. Each call builds a converter with fresh state, so
    // one measurement can't leak into the next.
    std::function<Converter (double, double)> make;
};

// The position in this table is the benchmark argument, so the DenseRange at the registration has
// to cover exactly these indices.
const Candidate candidates[] = {
    { "CResampleFloat (6 zero crossings)", makeSinc },
    { "CFastResample (cubic Hermite)", makeFast },
    { "libsamplerate SRC_SINC_FASTEST", [] (double a, double b) { return makeLibsamplerate (SRC_SINC_FASTEST, a, b); } },
    { "libsamplerate SRC_LINEAR", [] (double a, double b) { return makeLibsamplerate (SRC_LINEAR, a, b); } },
};

void printQuality()
{
    const auto tone = makeTone (997.0, 44100.0, 88200);
    const auto high = makeTone (23000.0, 48000.0, 96000);
    std::printf ("%-36s %18s %26s\n", "converter", "THD+N 44.1->48 kHz", "23 kHz tone at 48->32 kHz");
    for (const auto& c : candidates)
    {
        const auto up = runAll (c.make (44100.0, 48000.0), tone);
        // Measuring starts 2000 samples in, about 42 ms at 48 kHz, to keep the converter's
        // start-up out of the figure.
        const double thd = timestretch_test::measureThdPlusNoiseDb (up, 2000, up.size() - 2000, 997.0, 48000.0);
        const auto down = runAll (c.make (48000.0, 32000.0), high);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so 0 dB means the tone
        // came through at full level and a remaining RMS of 0.000354 reads as -60 dB. Whatever is
        // left has folded down to 32 - 23 = 9 kHz.
        const double left = 20.0 * std::log10 (timestretch_test::rmsOf (down, 2000, down.size() - 2000) / (0.5 / std::sqrt (2.0)));
        std::printf ("%-36s %15.1f dB %23.1f dB\n", c.name, thd, left);
    }
    std::fflush (stdout);
}

void convertOneSecond (benchmark::State& state)
{
    const auto& candidate = candidates[state.range (0)];
    // 44032 is 86 blocks of 512, just under a second at 44.1 kHz, so the timed loop leaves no
    // remainder.
    const auto input = makeTone (997.0, 44100.0, 44032);
    auto convert = candidate.make (44100.0, 48000.0);
    std::vector<float> out;
    out.reserve (input.size() * 2);
    for (auto _ : state)
    {
        // clear keeps the reserved capacity, so the timed loop doesn't measure vector growth.
        out.clear();
        for (std::size_t i = 0; i + blockFrames <= input.size(); i += blockFrames)
            convert (input.data() + i, blockFrames, out);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetLabel (candidate.name);
    // Items are input frames; dividing the reported rate by 44100 gives the speed relative to real
    // time.
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (input.size()));
}
BENCHMARK (convertOneSecond)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
} // namespace

// A hand-written main, so that the quality table is printed before the benchmark library parses
// its flags and starts timing.
int main (int argc, char** argv)
{
    printQuality();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
