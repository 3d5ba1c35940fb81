/*
 * Checks the forward and inverse FFT algorithms, alone and as a pair. Both are prepared from one
 * parameter set of block size, zero-pad factor, window and normalization method; the FFT length is
 * block size times pad factor, and a spectrum has half that length plus one bins. Fft applies the
 * window and the scale, and Ifft takes back the scale but not the window. Results are compared
 * with values computed in the tests, and further cases cover refused parameters, the state before
 * and after preparation, and allocations.
 */
#include "AllocationGuard.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/Fft.h"
#include "dsp/framework/Ifft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;
using Method = FftNormalizationMethod::Enum;

Parameters fftParameters (int blockSize, int zeroPadFactor, WindowFunction window, Method method)
{
    Parameters parameters;
    parameters.set ("blockSize", blockSize);
    parameters.set ("zeroPadFactor", zeroPadFactor);
    parameters.set ("analysisWindow", window);
    parameters.set ("normalizationMethod", method);
    return parameters;
}

// Seeded, so a run can be repeated. The expected results are computed from the same values, so the
// tests don't depend on which numbers come out. The range of -1 to 1 also supports the error bound
// of the round-trip test.
std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<std::size_t> (length));
    for (auto& value : values)
        value = distribution (random);
    return values;
}

// The window function writes into a Vector of the wanted length; the values are copied out before
// that buffer goes away.
std::vector<float> windowValues (WindowFunction window, int length)
{
    Vector<float> values (length);
    window (values);
    return { values.data, values.data + length };
}

// The round trip is expected to give signal times window, not the plain signal, and this for each
// normalization method. The expected value contains no scale, so the inverse must cancel whatever
// factor the forward transform put in.
TEST (FftAlgorithms, InverseOfForwardReturnsTheWindowedInput)
{
    struct Case
    {
        int blockSize, zeroPadFactor;
    };
    const Case sizes[] = { { 8, 1 }, { 64, 2 }, { 1024, 1 }, { 1024, 2 } };
    const WindowFunction windows[] = { hannWindow, rectangularWindow };
    const Method methods[] = { FftNormalizationMethod::None, FftNormalizationMethod::WindowSum,
                               FftNormalizationMethod::WindowEnergy };

    for (const auto& size : sizes)
        for (auto* window : windows)
            for (const auto method : methods)
            {
                // Both sides need the same parameters: the inverse can only undo the scale if it
                // knows the same window and method.
                const auto parameters = fftParameters (size.blockSize, size.zeroPadFactor, window, method);
                Fft fft ("fft");
                Ifft ifft ("ifft");
                fft.prepare (parameters, true);
                ifft.prepare (parameters, true);

                const int fftLength = size.blockSize * size.zeroPadFactor;
                const auto signal = noise (size.blockSize, 7u + static_cast<unsigned> (fftLength));
                const auto w = windowValues (window, size.blockSize);
                Vector<float> input (size.blockSize), output (size.blockSize);
                std::copy (signal.begin(), signal.end(), input.data);
                // A real signal needs only the bins from zero up to half the FFT length. A block
                // of 64 with pad factor 2 gives length 128 and 65 bins.
                ComplexVector spectrum (fftLength / 2 + 1);
                fft.process (input, spectrum);
                ifft.process (spectrum, output);

                // Rounding of a float FFT pair grows with log2 of its length; |x · w| <= 1 here.
                const double bound = 8.0 * std::numeric_limits<float>::epsilon() * std::log2 (fftLength);
                // Only the block itself comes back, without the padding. For the longest case,
                // 1024 with pad factor 2, log2 is 11 and the bound about 1e-5.
                for (int i = 0; i < size.blockSize; ++i)
                    ASSERT_NEAR (output.data[i], signal[static_cast<std::size_t> (i)] * w[static_cast<std::size_t> (i)], bound)
                        << "block " << size.blockSize << ", pad " << size.zeroPadFactor << ", method " << method
                        << ", sample " << i;
            }
}

TEST (FftAlgorithms, ForwardMatchesADoublePrecisionDftOfTheWindowedZeroPaddedBlock)
{
    const int blockSize = 16, zeroPadFactor = 2, fftLength = 32;
    Fft fft ("fft");
    fft.prepare (fftParameters (blockSize, zeroPadFactor, hannWindow, FftNormalizationMethod::WindowSum), true);
    ASSERT_EQ (fft.getOutputRequirements().getFixedNumElements(), fftLength / 2 + 1);

    const auto signal = noise (blockSize, 99);
    const auto w = windowValues (hannWindow, blockSize);
    double windowSum = 0.0;
    for (const float value : w)
        windowSum += value;
    // The factor WindowSum is expected to apply: 2 divided by the sum of the window values.
    const double scale = 2.0 / windowSum;

    Vector<float> input (blockSize);
    std::copy (signal.begin(), signal.end(), input.data);
    ComplexVector spectrum (fftLength / 2 + 1);
    fft.process (input, spectrum);

    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k <= fftLength / 2; ++k)
    {
        // The sum stops at the 16 block samples because the padded ones are zero and add nothing,
        // but the phase is divided by the full length of 32. That is how zero padding gives a
        // finer spacing of the bins.
        std::complex<double> expected;
        for (int n = 0; n < blockSize; ++n)
            expected += static_cast<double> (signal[static_cast<std::size_t> (n)]) * w[static_cast<std::size_t> (n)] * scale *
                        std::polar (1.0, -2.0 * pi * k * n / fftLength);
        // The real and imaginary parts are addressed in steps of two floats, so bin k is found at
        // index 2 * k in both.
        EXPECT_NEAR (spectrum.re[2 * k], expected.real(), 1e-5) << "bin " << k;
        EXPECT_NEAR (spectrum.im[2 * k], expected.imag(), 1e-5) << "bin " << k;
    }
    // For real input the first and the last bin have no imaginary part. The test wants exact zeros
    // here, not just values within the tolerance.
    EXPECT_EQ (spectrum.im[0], 0.0f);
    EXPECT_EQ (spectrum.im[2 * (fftLength / 2)], 0.0f);
}

TEST (FftAlgorithms, WindowSumScalesARectangularWindowToAQuarter)
{
    Fft fft ("fft");
    fft.prepare (fftParameters (8, 1, rectangularWindow, FftNormalizationMethod::WindowSum), true);
    // Eight window values of 1 sum to 8, and 2 / 8 = 0.25.
    EXPECT_FLOAT_EQ (fft.getFftBase()->getWindowScale(), 0.25f);

    Vector<float> ones (8);
    for (int i = 0; i < 8; ++i)
        ones.data[i] = 1.0f;
    ComplexVector spectrum (5);
    fft.process (ones, spectrum);
    // Eight ones times 0.25 add up to 2 in bin 0. In the other bins a constant cancels out, up to
    // rounding.
    EXPECT_FLOAT_EQ (spectrum.re[0], 2.0f);
    EXPECT_EQ (spectrum.im[0], 0.0f);
    for (int k = 1; k < 5; ++k)
        EXPECT_NEAR (std::abs (std::complex<float> (spectrum.re[2 * k], spectrum.im[2 * k])), 0.0f, 1e-6f);

    Fft unknownMethod ("fft");
    // The value 7 is none of the methods used in this file. Preparing with it still succeeds and
    // leaves the scale at 1.
    unknownMethod.prepare (fftParameters (8, 1, hannWindow, static_cast<Method> (7)), true);
    EXPECT_EQ (unknownMethod.getFftBase()->getWindowScale(), 1.0f);
}

TEST (FftAlgorithms, ZeroPaddingGivesMoreBinsButTheBlockLength)
{
    Fft fft ("fft");
    Ifft ifft ("ifft");
    const auto parameters = fftParameters (1024, 2, hannWindow, FftNormalizationMethod::None);
    fft.prepare (parameters, true);
    ifft.prepare (parameters, true);
    EXPECT_EQ (fft.getInputRequirements().getFixedNumElements(), 1024);
    // 1024 samples padded by 2 give an FFT length of 2048 and so 2048 / 2 + 1 = 1025 bins. The
    // block side stays at 1024 for both directions.
    EXPECT_EQ (fft.getOutputRequirements().getFixedNumElements(), 1025);
    EXPECT_EQ (ifft.getInputRequirements().getFixedNumElements(), 1025);
    EXPECT_EQ (ifft.getOutputRequirements().getFixedNumElements(), 1024);
    EXPECT_EQ (fft.getFftBase()->getFftLength(), 2048);
    EXPECT_TRUE (fft.getAnalysisWindow() == &hannWindow);
}

TEST (FftAlgorithms, LengthsTheFftCannotTakeFailToPrepare)
{
    struct Case
    {
        int blockSize, zeroPadFactor;
    };
    // Neither 1000 nor 8 * 3 = 24 is a power of two; 2 is one, but is refused as well.
    for (const auto& testCase : { Case { 1000, 1 }, Case { 2, 1 }, Case { 8, 3 } })
    {
        Fft fft ("fft");
        try
        {
            fft.prepare (fftParameters (testCase.blockSize, testCase.zeroPadFactor, hannWindow, FftNormalizationMethod::None), true);
            FAIL() << "prepared with block " << testCase.blockSize << " and pad " << testCase.zeroPadFactor;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Could not instantiate FFT!");
        }
        // A failed prepare() must leave the object unprepared and without an FFT object behind it.
        EXPECT_FALSE (fft.isPrepared());
        EXPECT_EQ (fft.getFftBase(), nullptr);
    }
}

TEST (FftAlgorithms, ParameterChecksAndDefaults)
{
    Parameters minimal;
    minimal.set ("blockSize", 16);
    minimal.set ("analysisWindow", WindowFunction (hannWindow));
    Fft defaulted ("fft");
    defaulted.prepare (minimal, true);
    // With no pad factor given the FFT is as long as the block, which means the default factor is
    // 1; the default method is None.
    EXPECT_EQ (defaulted.getFftBase()->getFftLength(), 16);
    EXPECT_EQ (defaulted.getFftBase()->getNormalizationMethod(), FftNormalizationMethod::None);

    // Each refused set is a copy of the working one with a single change, so the failure can be
    // traced to that value.
    auto zeroPad = minimal;
    zeroPad.set ("zeroPadFactor", 0);
    Fft refused ("fft");
    try
    {
        refused.prepare (zeroPad, true);
        FAIL();
    }
    catch (const AE::CannotPrepare& error)
    {
        EXPECT_NE (std::string (error.what()).find ("value: 0; violated condition: > 0"), std::string::npos) << error.what();
    }

    auto nullWindow = minimal;
    // The window parameter is present but holds a null function, which both directions must reject
    // while preparing, before a block is ever processed.
    nullWindow.set ("analysisWindow", WindowFunction (nullptr));
    Fft withoutWindow ("fft");
    Ifft inverseWithoutWindow ("ifft");
    EXPECT_THROW (withoutWindow.prepare (nullWindow, true), AE::CannotPrepare);
    EXPECT_THROW (inverseWithoutWindow.prepare (nullWindow, true), AE::CannotPrepare);

    // Both algorithms declare the very same parameter objects.
    Fft fft ("fft");
    Ifft ifft ("ifft");
    // The counts must stop the test on failure because the loop indexes four entries. The loop
    // also fixes the order of the parameters, not just their names.
    ASSERT_EQ (fft.getPrepareParameterInfos().size(), 4u);
    ASSERT_EQ (ifft.getPrepareParameterInfos().size(), 4u);
    const char* names[] = { "blockSize", "zeroPadFactor", "analysisWindow", "normalizationMethod" };
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (fft.getPrepareParameterInfos()[i].getName(), names[i]);
        EXPECT_EQ (ifft.getPrepareParameterInfos()[i].getName(), names[i]);
    }
}

TEST (FftAlgorithms, UnpreparedTransformsAreUnboundedAndRefuseToRun)
{
    Fft fft ("fft");
    // Before preparation the block size is unknown, so the algorithm reports no fixed input size
    // and no upper limit for its output.
    EXPECT_FALSE (fft.getInputRequirements().isFixed());
    EXPECT_FALSE (fft.getOutputRequirements().getMaxNumElements().has_value());
    EXPECT_THROW ((void) fft.getAnalysisWindow(), AE::InvalidState);
    Vector<float> input (8);
    ComplexVector spectrum (5);
    try
    {
        fft.process (input, spectrum);
        FAIL();
    }
    catch (const AE::CannotProcess& error)
    {
        EXPECT_NE (std::string (error.what()).find ("was not prepared"), std::string::npos);
    }

    fft.prepare (fftParameters (8, 1, hannWindow, FftNormalizationMethod::None), true);
    // Unpreparing has to drop the FFT object and bring back the open size requirements seen at the
    // start.
    fft.unprepare();
    EXPECT_EQ (fft.getFftBase(), nullptr);
    EXPECT_FALSE (fft.getInputRequirements().isFixed());
}

TEST (FftAlgorithms, TransformsAndResetsAllocateNothing)
{
    const auto parameters = fftParameters (256, 2, hannWindow, FftNormalizationMethod::WindowSum);
    Fft fft ("fft");
    Ifft ifft ("ifft");
    fft.prepare (parameters, true);
    ifft.prepare (parameters, true);
    Vector<float> input (256), output (256);
    // Holds 256 * 2 / 2 + 1 = 257 bins. Preparation and buffers come before the guard, since only
    // processing and resetting must do without allocations.
    ComplexVector spectrum (257);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 20; ++i)
        {
            fft.process (input, spectrum);
            ifft.process (spectrum, output);
        }
        fft.resetRecursive();
        ifft.resetRecursive();
    });
}
} // namespace
