// Reports "realTime": seconds of stereo 48 kHz audio separated per second of CPU time (one core).

#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/SpatialDemixAlgorithm.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
using namespace velmora;

constexpr float kSampleRate = 48000.0f;

// Needs a block already allocated with two channels of at least numFrames elements. The second
// channel's sine has twice the frequency of the first (about 764 Hz against 382 Hz at 48 kHz), so
// the channels differ in more than noise.
void fillSignal (MultiChannel<Vector<float>>& block, int numFrames)
{
    std::uint32_t state = 2222u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numFrames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
            // The sum stays within about 0.55, well below full scale.
            block.getChannel (c).data[i] = 0.5f * std::sin (0.05f * static_cast<float> (i) * static_cast<float> (c + 1)) + 0.1f * noise;
        }
}

void setRealTimeCounter (benchmark::State& state, int numFramesPerIteration)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * numFramesPerIteration / kSampleRate;
    state.counters["realTime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// The composite alone, one hop (2048 frames) per call, with a selection set before every block as the
// playback focus does.
void separationHop (benchmark::State& state)
{
    SpatialDemixAlgorithm algorithm;
    algorithm.prepare (algorithm.getDefaultParameters (kSampleRate), true);
    // The size is asked of the prepared algorithm, so the buffers and the reported figure follow
    // if its default hop changes.
    const int hop = algorithm.getInputRequirements().elements.getFixedNumElements();
    MultiChannel<Vector<float>> input, output;
    input.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    output.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    fillSignal (input, hop);
    // Built once outside the loop; wrapping it in any and setting it are timed with each hop.
    const SpatialDemixIf::FrequencyAzimuthRectangle selection { { 100.0f, 8000.0f }, { -0.5f, 0.3f } };
    for (auto _ : state)
    {
        (void) algorithm.setProcessParameter ("selection", any (selection));
        (void) algorithm.setProcessParameter ("selectionShouldBeInverted", any (false));
        algorithm.process (input, output);
        benchmark::DoNotOptimize (output.getChannel (0).data);
    }
    // One iteration is one hop; 2048 frames count as 42.7 ms of audio.
    setRealTimeCounter (state, hop);
}
BENCHMARK (separationHop);

// The playback form: host blocks of 512 frames through a push wrapper of fixed block size.
void separationInPushWrapper (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    PushWrapper wrapper ("focus");
    auto* algorithm = new SpatialDemixAlgorithm();
    // The defaults come from the inner algorithm. The two block size entries must be set before
    // the wrapper's prepare, which receives them all.
    auto parameters = algorithm->getDefaultParameters (kSampleRate);
    wrapper.setAlgorithm (algorithm, true);
    parameters.set ("fixedOrMaxInputAndOutputBlockSize", blockSize);
    parameters.set ("expectFixedBlockSize", true);
    wrapper.prepare (parameters, true);
    MultiChannel<Vector<float>> input, output;
    input.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (blockSize));
    output.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (blockSize));
    fillSignal (input, blockSize);
    for (auto _ : state)
    {
        // Four calls of 512 frames bring in one hop of 2048, so the figure is a mean over calls
        // and does not show how the work is spread among them. No selection is set here, unlike in
        // separationHop.
        wrapper.process (input, output);
        benchmark::DoNotOptimize (output.getChannel (0).data);
    }
    setRealTimeCounter (state, blockSize);
}
BENCHMARK (separationInPushWrapper)->Arg (512);
} // namespace

BENCHMARK_MAIN();
