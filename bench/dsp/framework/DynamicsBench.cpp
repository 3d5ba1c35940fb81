// Reports "realTime": seconds of audio processed per second of CPU time, i.e. the multiple of real time.

#include "dsp/framework/DynamicsIf.h"
#include "dsp/framework/ParametricEqIf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Used both to create the processors and to turn frames into seconds, so a change here keeps the
// reported figure consistent.
constexpr float kSampleRate = 48000.0f;

// A deterministic test signal: a loud sine plus seeded noise, so the limiter works all the time.
std::vector<std::vector<float>> makeInput (int numChannels, int numFrames)
{
    std::vector<std::vector<float>> channels (static_cast<std::size_t> (numChannels),
                                              std::vector<float> (static_cast<std::size_t> (numFrames)));
    // The fixed seed gives each run the same samples. The state is not reset between channels, so
    // their noise differs.
    std::uint32_t state = 12345u;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            // Unsigned overflow wraps modulo 2^32, which this generator relies on; a signed type
            // would make it undefined.
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 gives 0 up
            // to but not including 1, so the noise runs from -0.5 to just below 0.5.
            const float noise = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
            channels[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)]
                = 2.0f * std::sin (0.13f * static_cast<float> (i) + static_cast<float> (c)) + 0.2f * noise;
        }
    return channels;
}

// Call it after the timing loop, when the iteration count is final. The size is in frames per
// channel, so stereo counts no more audio than mono. kIsRate divides by the measured time: 1000
// iterations of 512 frames are 10.67 s of audio, and 0.1 s of CPU time then gives about 107.
void setRealTimeCounter (benchmark::State& state, int numFramesPerIteration)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * numFramesPerIteration / kSampleRate;
    state.counters["realTime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void limiterStereo (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    CDynamicsIf* limiter = nullptr;
    CDynamicsIf::CreateInstance (limiter, kSampleRate, 2);
    limiter->SetMode (CDynamicsIf::modeLimiter);
    limiter->SetOption (true);
    limiter->SetParameter (CDynamicsIf::parameterLookAheadSeconds, 0.01f);
    limiter->SetParameter (CDynamicsIf::parameterAttackSeconds, 0.005f);
    limiter->SetParameter (CDynamicsIf::parameterReleaseSeconds, 0.4f);
    limiter->SetParameter (CDynamicsIf::parameterThresholdDb, -0.5f);
    limiter->SetParameter (CDynamicsIf::parameterMakeupGainDb, -3.0f);

    const auto source = makeInput (2, blockSize);
    auto buffer = source;
    // Taken once: the assignment in the loop copies between vectors of equal size and reuses their
    // storage, so these pointers stay valid.
    float* channels[] = { buffer[0].data(), buffer[1].data() };
    for (auto _ : state)
    {
        // Processing is in place, so without this copy the limiter would get its own output back
        // as input. The copy is part of the measured time.
        buffer = source;
        limiter->Process (channels, nullptr, channels, blockSize);
        benchmark::DoNotOptimize (buffer[0].data());
    }
    setRealTimeCounter (state, blockSize);
    CDynamicsIf::DestroyInstance (limiter);
}
// The 0.01 s look-ahead is 480 frames at 48 kHz, so one size lies below it and the other above.
BENCHMARK (limiterStereo)->Arg (64)->Arg (512);

void compressorStereoUnlinked (benchmark::State& state)
{
    const int blockSize = 512;
    CDynamicsIf* compressor = nullptr;
    CDynamicsIf::CreateInstance (compressor, kSampleRate, 2);
    compressor->SetMode (CDynamicsIf::modeCompressor);
    // -20 dB is an amplitude of 0.1, far below the sine's peak of 2.
    compressor->SetParameter (CDynamicsIf::parameterThresholdDb, -20.0f);

    const auto source = makeInput (2, blockSize);
    auto buffer = source;
    float* channels[] = { buffer[0].data(), buffer[1].data() };
    for (auto _ : state)
    {
        buffer = source;
        compressor->Process (channels, nullptr, channels, blockSize);
        benchmark::DoNotOptimize (buffer[0].data());
    }
    setRealTimeCounter (state, blockSize);
    CDynamicsIf::DestroyInstance (compressor);
}
BENCHMARK (compressorStereoUnlinked);

// Arguments: channel count, filter type.
void equaliser (benchmark::State& state)
{
    const int numChannels = static_cast<int> (state.range (0));
    const int blockSize = 512;
    CParametricEqIf* eq = nullptr;
    CParametricEqIf::CreateInstance (eq, kSampleRate, numChannels);
    eq->SetFilterType (static_cast<int> (state.range (1)));
    eq->SetParameter (CParametricEqIf::parameterFrequencyHz, 100.0f);
    eq->SetParameter (CParametricEqIf::parameterQ, 0.7071068f);

    const auto source = makeInput (numChannels, blockSize);
    auto buffer = source;
    // The channel count is a benchmark argument, so the pointer list is built at run time.
    std::vector<float*> channels;
    for (auto& channel : buffer)
        channels.push_back (channel.data());
    for (auto _ : state)
    {
        eq->Process (channels.data(), channels.data(), blockSize);
        benchmark::DoNotOptimize (buffer[0].data());
    }
    setRealTimeCounter (state, blockSize);
    CParametricEqIf::DestroyInstance (eq);
}
// Each Args pair is one run: mono low-pass, then stereo peaking.
BENCHMARK (equaliser)->Args ({ 1, CParametricEqIf::typeLowPass })->Args ({ 2, CParametricEqIf::typePeaking });
} // namespace

BENCHMARK_MAIN();
