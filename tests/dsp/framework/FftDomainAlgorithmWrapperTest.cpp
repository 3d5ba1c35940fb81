/*
 * These tests drive a wrapper that windows a block, transforms it, hands the spectra to the
 * wrapped algorithm and transforms the result back. They read the wrapper through its child list,
 * its two transform stages and its forward spectra, and compare processed samples with values
 * computed directly in the time domain. Control follows one order: set the wrapped algorithm,
 * prepare with a parameter set, then process, with unprepare before new sizes. Later tests nest
 * the wrapper inside overlap-add and push wrappers, where its windows must be chosen so that the
 * whole chain adds up to a delay or a plain gain.
 */
#include "AllocationGuard.h"
#include "StreamingTestAlgorithms.h"

#include "dsp/framework/FftDomainAlgorithmWrapper.h"
#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/framework/WeightedOverlapAddWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;
namespace AE = velmora::AlgorithmExceptions;

// The parameter set for tests that prepare the wrapper directly. The layout goes in as a reference
// wrapper rather than as a layout object, which fits the address comparisons on getLayout()
// further down.
Parameters domainParameters (const MultiChannelLayout& layout, int blockSize, WindowFunction window,
                             FftNormalizationMethod::Enum method)
{
    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (layout));
    parameters.set ("blockSize", blockSize);
    parameters.set ("analysisWindow", window);
    parameters.set ("normalizationMethod", method);
    return parameters;
}

// Turns a call into the text of the std::exception it throws. If the call throws nothing, the
// marker text comes back; it contains none of the fragments searched for, so a missing exception
// fails the expectation.
template <typename Function>
std::string errorOf (Function&& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

TEST (FftDomainAlgorithmWrapper, NeedsAWrappedAlgorithmAndAPrepare)
{
    FftDomainAlgorithmWrapper wrapper ("domain");
    EXPECT_NE (errorOf ([&] { (void) wrapper.getInputRequirements(); }).find ("no algorithms were set"), std::string::npos);
    EXPECT_NE (errorOf ([&] { (void) wrapper.getLatency(); }).find ("no algorithm was set"), std::string::npos);
    // With the parameters complete, the missing algorithm is what prepare complains about. The
    // searched text includes the type and the instance name, so it also pins the message prefix.
    EXPECT_NE (errorOf ([&] { wrapper.prepare (domainParameters (SurroundChannelLayout::Stereo, 64, hannWindow,
                                                                 FftNormalizationMethod::None),
                                               true); })
                   .find ("[FftDomainAlgorithmWrapper] domain: no algorithm was set"),
               std::string::npos);
    // The refused prepare must leave the wrapper unprepared, so asking for the window afterwards
    // still throws.
    EXPECT_NE (errorOf ([&] { (void) wrapper.getAnalysisWindow(); }).find ("was not prepared"), std::string::npos);
}

TEST (FftDomainAlgorithmWrapper, StagesShareOneTransformPerDirection)
{
    FftDomainAlgorithmWrapper wrapper ("domain");
    wrapper.setAlgorithm (new SpectralGain(), true);
    // The children run in processing order: forward stage, wrapped algorithm, inverse stage.
    ASSERT_EQ (wrapper.getChildren().size(), 3u);
    EXPECT_EQ (wrapper.getChildren()[0], &wrapper.getFftStage());
    EXPECT_EQ (wrapper.getChildren()[2], &wrapper.getIfftStage());

    wrapper.prepare (domainParameters (SurroundChannelLayout::Stereo, 64, hannWindow, FftNormalizationMethod::WindowSum), true);
    // Stereo gives two per-channel entries, but both point to the same transform. The stage
    // therefore lists one child, not two.
    ASSERT_EQ (wrapper.getFftStage().getAlgorithms().size(), 2u);
    EXPECT_EQ (wrapper.getFftStage().getAlgorithms()[0], wrapper.getFftStage().getAlgorithms()[1]);
    EXPECT_EQ (wrapper.getFftStage().getChildren().size(), 1u);
    EXPECT_EQ (wrapper.getIfftStage().getChildren().size(), 1u);
    EXPECT_EQ (wrapper.getLatency(), 0);
    EXPECT_TRUE (wrapper.getAnalysisWindow() == &hannWindow);
    EXPECT_EQ (&wrapper.getForwardSpectra().getLayout(), &SurroundChannelLayout::Stereo);
    // A real transform of 64 samples has 64 / 2 + 1 = 33 distinct bins.
    EXPECT_EQ (wrapper.getForwardSpectra().getSectionLength(), 33);

    FftDomainAlgorithmWrapper generic ("generic");
    generic.setAlgorithm (new SpectralGain(), true);
    generic.prepare (domainParameters (MultiChannelLayout::getDefault (2), 64, hannWindow, FftNormalizationMethod::None), true);
    // Comparing addresses shows that the spectra keep the very layout that was passed in, and not
    // merely one with two channels. The stereo check above does the same for the surround layout.
    EXPECT_EQ (&generic.getForwardSpectra().getLayout(), &MultiChannelLayout::getDefault (2));
}

TEST (FftDomainAlgorithmWrapper, SpectralGainScalesTheWindowedBlock)
{
    std::mt19937 random (4211);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    // The expected samples are the same for each method: whatever scaling a method puts on the
    // spectra must be undone by the inverse stage, or the comparison below fails.
    for (const auto method : { FftNormalizationMethod::None, FftNormalizationMethod::WindowSum, FftNormalizationMethod::WindowEnergy })
    {
        FftDomainAlgorithmWrapper wrapper ("domain");
        wrapper.setAlgorithm (new SpectralGain (0.5f), true);
        wrapper.prepare (domainParameters (SurroundChannelLayout::Stereo, 128, hannWindow, method), true);

        Block input, output;
        allocateBlock (input, SurroundChannelLayout::Stereo, 128);
        allocateBlock (output, SurroundChannelLayout::Stereo, 128);
        // The window is evaluated separately here, so the expected result does not depend on the
        // wrapper's own copy of it.
        Vector<float> window (128);
        hannWindow (window);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                input.getChannel (c).data[i] = distribution (random);
        wrapper.process (input, output);

        // The factor 7 equals log2 (128), so the bound for this block length comes to about
        // 6.7e-6.
        const double bound = 8.0 * std::numeric_limits<float>::epsilon() * 7.0;
        // The window appears once in the expected value. The inverse stage neither divides it out
        // nor applies it again; that is left to an enclosing overlap-add.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_NEAR (output.getChannel (c).data[i], 0.5f * input.getChannel (c).data[i] * window.data[i], bound);
    }
}

TEST (FftDomainAlgorithmWrapper, ReplacingTheWrappedAlgorithmDeletesTheOwnedOne)
{
    // Each SpectralGain reports its destruction through this counter, which has to outlive the
    // wrapper and is therefore declared outside the inner scope.
    int destructions = 0;
    {
        FftDomainAlgorithmWrapper wrapper ("domain");
        wrapper.setAlgorithm (new SpectralGain (1.0f, &destructions), true);
        wrapper.setAlgorithm (new SpectralGain (1.0f, &destructions), true);
        // Setting the second algorithm destroys the first at once, and the new one takes its place
        // in the child list instead of adding a fourth entry. The second goes with the wrapper at
        // the end of the scope, which makes two.
        EXPECT_EQ (destructions, 1);
        EXPECT_EQ (wrapper.getChildren().size(), 3u);
    }
    EXPECT_EQ (destructions, 2);
}

TEST (FftDomainAlgorithmWrapper, OverlapAddChainThroughAPushWrapperIsAPureDelay)
{
    // The separation's chain: push wrapper, overlap-add (Hann, half hop), FFT domain with a rectangular
    // transform window (scoped keys), spectral identity.
    const int fftLength = 256, maxPush = 300;
    const auto& layout = SurroundChannelLayout::Stereo;
    PushWrapper push ("push");
    // Passing true hands ownership to the enclosing wrapper, so only the push wrapper lives on the
    // stack and its destruction releases the chain. Deleting these pointers here would free them
    // twice.
    auto* wola = new WeightedOverlapAddWrapper ("wola");
    auto* domain = new FftDomainAlgorithmWrapper ("domain");
    domain->setAlgorithm (new SpectralGain (1.0f), true);
    wola->setAlgorithm (domain, true);
    push.setAlgorithm (wola, true);

    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (layout));
    parameters.set ("fixedOrMaxInputAndOutputBlockSize", maxPush);
    parameters.set ("blockSize", fftLength);
    parameters.set ("hopSize", fftLength / 2);
    parameters.set ("analysisWindow", WindowFunction (hannWindow));
    parameters.set ("synthesisWindow", WindowFunction (hannWindow));
    // The unscoped analysisWindow is meant for the overlap-add. Without these two scoped keys the
    // Hann window would also reach the transform stages and shape each frame once more.
    parameters.set ("Fft::analysisWindow", WindowFunction (rectangularWindow));
    parameters.set ("Ifft::analysisWindow", WindowFunction (rectangularWindow));
    parameters.set ("normalizationMethod", FftNormalizationMethod::WindowSum);
    push.prepare (parameters, true);
    // Half a frame comes from the overlap and half from buffering pushes of any length up to the
    // maximum: 128 + 128 = 256 samples.
    ASSERT_EQ (push.getLatency(), fftLength / 2 + fftLength / 2);

    std::mt19937 random (6112);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<std::vector<float>> signal (2);
    Block inputStorage, outputStorage;
    allocateBlock (inputStorage, layout, maxPush);
    allocateBlock (outputStorage, layout, maxPush);
    double worst = 0.0, worstBeforeStart = 0.0;
    long time = 0;
    for (int call = 0; call < 60; ++call)
    {
        // Lengths run from 0 to 300 inclusive, so empty pushes and pushes longer than a frame both
        // occur, and pushes need not line up with the hop of 128.
        const int length = static_cast<int> (random() % (maxPush + 1));
        // The sections are views of the storage: samples written through them land in buffers
        // allocated before the loop, so the allocation check covers push.process alone.
        const auto input = inputStorage.getSection (0, length);
        auto output = outputStorage.getSection (0, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                input.getChannel (c).data[i] = distribution (random);
                signal[static_cast<std::size_t> (c)].push_back (input.getChannel (c).data[i]);
            }
        EXPECT_NO_ALLOCATION (push.process (input, output));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                // With a latency of 256, sample i = 100 of a push that starts at time 200 must
                // equal signal[44]. At time 0 the same i gives -156, which lies before the signal
                // and must be silent.
                const long source = time + i - push.getLatency();
                const double expected = source < 0 ? 0.0 : signal[static_cast<std::size_t> (c)][static_cast<std::size_t> (source)];
                const double error = std::abs (output.getChannel (c).data[i] - expected);
                if (source < 0)
                    worstBeforeStart = std::max (worstBeforeStart, error);
                else
                    worst = std::max (worst, error);
            }
        // This advances only after the comparison, because time must still mean the start of the
        // current push there.
        time += length;
    }
    // Guards against a run of mostly short pushes that would prove little.
    EXPECT_GT (time, 4000);
    EXPECT_LT (worst, 1e-5);
    // In the first hop after a reset only one frame covers each sample, so the transforms' rounding (about
    // 1e-7) is divided by the window product alone, which is about 2e-8 at the frame's edge: a tail of
    // at most a few 1e-4 before the delayed signal starts.
    EXPECT_LT (worstBeforeStart, 1e-3);
}
} // namespace

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;

TEST (FftDomainAlgorithmWrapper, PreparesAgainWithOtherSizesAfterUnprepare)
{
    WeightedOverlapAddWrapper wola ("wola");
    auto* domain = new FftDomainAlgorithmWrapper ("domain");
    domain->setAlgorithm (new SpectralGain (2.0f), true);
    wola.setAlgorithm (domain, true);

    // The sizes shrink and then grow, and each is tried with two and three channels, so a buffer
    // or transform left over from the previous round would show.
    for (const int blockSize : { 64, 16, 128 })
    {
        // The cast gives both entries the single pointer type that a braced range needs for
        // deduction.
        for (const auto* layout : { static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo),
                                    &MultiChannelLayout::getDefault (3) })
        {
            Parameters parameters;
            parameters.set ("channelLayout", LayoutRef (*layout));
            parameters.set ("blockSize", blockSize);
            // With the hop equal to the block and rectangular windows, frames do not overlap. Each
            // output block is then the input times the gain, 0.25 * 2 = 0.5, from the first call
            // on.
            parameters.set ("hopSize", blockSize);
            parameters.set ("analysisWindow", WindowFunction (rectangularWindow));
            parameters.set ("synthesisWindow", WindowFunction (rectangularWindow));
            wola.prepare (parameters, true);

            Block input, output;
            allocateBlock (input, *layout, blockSize);
            allocateBlock (output, *layout, blockSize);
            input.fill (0.25f);
            wola.process (input, output);
            for (int c = 0; c < layout->getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (output.getChannel (c).data[i], 0.5f, 1e-5f) << "block " << blockSize << ", channel " << c;
            wola.unprepare();
        }
    }
}
} // namespace
