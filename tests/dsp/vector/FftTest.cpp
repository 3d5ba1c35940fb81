/*
 * Runs the FFT objects of each instruction-set level through one set of tests, reaching them only
 * through that level's operation table. A create slot hands out an object behind the common
 * interface, and the destroy slot of the same table must take it back; LevelFft ties the two to a
 * scope. Spectra, round trips and windows are compared with closed forms, a double-precision DFT
 * and the window formulas below. N is the block length times the zero-pad factor, and the inverse
 * is unscaled, so expected round trips carry a factor N. Both transforms take the destination
 * first.
 */
#include "dsp/vector/Fft.h"
#include "dsp/vector/FftGen.h"
#include "dsp/vector/FftKernelClasses.h"

#include "AllocationGuard.h"
#include "FftTestSupport.h"
#include "VectorOperationsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace fftobjtest;

namespace
{
/** An FFT of one level, destroyed through that level's slot. */
class LevelFft
{
public:
    // The member initializers run before the body, so the create slot receives a null pointer and
    // then overwrites status. A refusal is only recorded here; tests read status before they use
    // the object.
    LevelFft (const vmrfOperationTable& table, int blockLength, int zeroPadFactor, int windowType) : operations (table)
    {
        status = operations.vmrfFFTCreateInstance (fft, blockLength, zeroPadFactor, windowType);
    }
    ~LevelFft()
    {
        // The destroy slot clears the pointer it is given. A test that has already destroyed the
        // object by hand therefore leaves null here, and nothing is destroyed twice.
        if (fft != nullptr)
            operations.vmrfFFTDestroyInstance (fft);
    }
    // A copy would hold the same pointer, and both destructors would hand it to the destroy slot.
    LevelFft (const LevelFft&) = delete;
    LevelFft& operator= (const LevelFft&) = delete;

    CvmrfFFT_If* operator->() const { return fft; }
    CvmrfFFT_If* get() const { return fft; }

    // Held by reference, so the table must outlive this object: the destructor still calls through
    // it.
    const vmrfOperationTable& operations;
    // Both slots take this pointer by reference, creation to fill it and destruction to reset it
    // to null.
    CvmrfFFT_If* fft = nullptr;
    int status = -1;
};

// Expected window value at sample i, worked out in double precision independently of the objects
// under test.
double windowFormula (int type, int i, int length)
{
    const double l = length;
    switch (type)
    {
        case vmrfWindowRectangular:
            return 1.0;
        case vmrfWindowSine:
            // With i + 1 over l + 1 the zeros fall just outside the block, so neither end sample
            // is lost: length 4 starts at sin (pi / 5), about 0.588.
            return std::sin (M_PI * (i + 1) / (l + 1));
        case vmrfWindowHann:
            return 0.5 * (1.0 - std::cos (2.0 * M_PI * (i + 1) / (l + 1)));
        case vmrfWindowHamming:
            // Here the span is l - 1, which puts the first and last samples exactly on the ends of
            // the cosine period: both are 0.54 - 0.46 = 0.08.
            return 0.54 - 0.46 * std::cos (2.0 * M_PI * i / (l - 1));
        case vmrfWindowBlackman:
            return 0.42 - 0.5 * std::cos (2.0 * M_PI * i / (l - 1)) + 0.08 * std::cos (4.0 * M_PI * i / (l - 1));
        case vmrfWindowTriangular:
        case vmrfWindowSquaredTriangular:
        {
            // The second half is folded onto the first, which makes the window symmetric. For
            // length 4 the indices become 0, 1, 1, 0 and a is 1.5, giving 0, 2/3, 2/3, 0, or 0,
            // 4/9, 4/9, 0 when squared.
            const int mirrored = i < length / 2 ? i : length - 1 - i;
            const double a = (l - 1) * 0.5;
            const double value = 1.0 - (a - mirrored) / a;
            return type == vmrfWindowTriangular ? value : value * value;
        }
        // Also serves vmrfWindowUser, whose window is expected to be all zero until one is set.
        default:
            return 0.0;
    }
}

using FftObjects = vmrftest::PerLevelTest;
} // namespace

TEST_P (FftObjects, SlotsHoldTheLevelsFunctionsAndTheSharedCrossCorrelation)
{
    EXPECT_NE (ops().vmrfFFTCreateInstance, nullptr);
    EXPECT_NE (ops().vmrfFFTDestroyInstance, nullptr);
    // Cross-correlation has one implementation for all levels, so these slots must hold the very
    // pointers of the generic table.
    EXPECT_EQ (ops().vmrfCcfCreateInstance, vmrf::getGenericOperations().vmrfCcfCreateInstance);
    EXPECT_EQ (ops().vmrfCcfDestroyInstance, vmrf::getGenericOperations().vmrfCcfDestroyInstance);
    // Two null slots would pass the equality checks above, so presence is checked separately.
    EXPECT_NE (ops().vmrfCcfCreateInstance, nullptr);
    EXPECT_NE (ops().vmrfCcfDestroyInstance, nullptr);
}

TEST_P (FftObjects, CreationAcceptsPowerOfTwoSizesAndRefusesEverythingElse)
{
    struct Case
    {
        int blockLength, zeroPadFactor, windowType;
        bool accepted;
    };
    // The valid rows include the shortest block, 4, with and without padding. In the last row both
    // factors are powers of two, and only their product is too large.
    const Case cases[] = {
        { 4096, 1, vmrfWindowHann, true },
        { 4, 1, vmrfWindowRectangular, true },
        { 4, 2, vmrfWindowUser, true },
        { 1024, 4, vmrfWindowBlackman, true },
        { 4096, 3, vmrfWindowRectangular, false },  // zero padding not a power of two
        { 6, 1, vmrfWindowRectangular, false },     // not a multiple of 4
        { 12, 1, vmrfWindowRectangular, false },    // multiple of 4, not a power of two
        { 2, 1, vmrfWindowRectangular, false },     // too short
        { 0, 1, vmrfWindowRectangular, false },
        { -4, 1, vmrfWindowRectangular, false },
        { 4096, 0, vmrfWindowRectangular, false },
        { 4096, -2, vmrfWindowRectangular, false },
        { 4096, 1, 8, false },                      // unknown window types
        { 4096, 1, -1, false },
        { 1 << 20, 1 << 10, vmrfWindowRectangular, false }, // N = 2^30, beyond every level
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.blockLength << " x " << c.zeroPadFactor << ", window " << c.windowType);
        CvmrfFFT_If* fft = reinterpret_cast<CvmrfFFT_If*> (std::uintptr_t { 8 }); // must be cleared
        const int status = ops().vmrfFFTCreateInstance (fft, c.blockLength, c.zeroPadFactor, c.windowType);
        if (c.accepted)
        {
            ASSERT_EQ (status, 0);
            ASSERT_NE (fft, nullptr);
            // GetWindow accepts null and then just reports the length. That is the block length
            // without padding: 1024, not 4096, for the 1024 x 4 case.
            EXPECT_EQ (fft->GetWindow (nullptr), c.blockLength);
            EXPECT_EQ (ops().vmrfFFTDestroyInstance (fft), 0);
        }
        else
        {
            EXPECT_EQ (status, vmrfStatusInvalidArgument);
        }
        // Holds on both paths: a refused creation must overwrite the non-null start value, and a
        // successful destroy must reset the pointer.
        EXPECT_EQ (fft, nullptr);
    }
}

TEST_P (FftObjects, EveryLevelTransformsUpToTwoToTheTwentyNine)
{
    // Every kernel build transforms orders up to 29, like the portable transform: 2^20 points (a blocked
    // order of every build) are accepted at every level, 2^30 points at none.
    CvmrfFFT_If* fft = nullptr;
    EXPECT_EQ (ops().vmrfFFTCreateInstance (fft, 1 << 20, 1, vmrfWindowRectangular), 0);
    EXPECT_EQ (ops().vmrfFFTDestroyInstance (fft), 0);

    fft = nullptr;
    // The block length alone is still in range; the zero padding doubles it to 2^30, so the limit
    // has to be applied to the product.
    EXPECT_EQ (ops().vmrfFFTCreateInstance (fft, 1 << 29, 2, vmrfWindowRectangular), vmrfStatusInvalidArgument);
    EXPECT_EQ (fft, nullptr);
}

TEST_P (FftObjects, EachLevelCreatesItsOwnClassAndDestroysNoOther)
{
    LevelFft fft (ops(), 16, 1, vmrfWindowRectangular);
    ASSERT_EQ (fft.status, 0);
    // typeid on the dereferenced pointer gives the dynamic class, and would throw on null, hence
    // the ASSERT before it.
    const std::type_info& type = typeid (*fft.get());
    switch (level())
    {
        case vmrfLevelGeneric:
            EXPECT_EQ (type, typeid (CvmrfFFTGen));
            break;
        case vmrfLevelAvx:
            EXPECT_EQ (type, typeid (CvmrfFFTAVX));
            break;
        case vmrfLevelSse4:
            EXPECT_EQ (type, typeid (CvmrfFFTSSE4));
            break;
        // The remaining levels may use either of these two classes, so the test does not tie a
        // level to one of them.
        default:
            EXPECT_TRUE (type == typeid (CvmrfFFTSSE3) || type == typeid (CvmrfFFTSSE2));
            break;
    }

    for (const int other : vmrftest::allLevels())
    {
        const auto& otherOps = *vmrf::getOperationsForLevel (other);
        // Skips this level and any level sharing its destroy function, because that call would
        // succeed and delete the object still needed below.
        if (otherOps.vmrfFFTDestroyInstance == ops().vmrfFFTDestroyInstance)
            continue;
        // A copy is passed, so a foreign slot that wrongly cleared its argument would show in the
        // comparison below without losing the real pointer.
        CvmrfFFT_If* pointer = fft.get();
        EXPECT_EQ (otherOps.vmrfFFTDestroyInstance (pointer), vmrfStatusInvalidArgument) << vmrftest::levelName (other);
        EXPECT_EQ (pointer, fft.get());
    }

    CvmrfFFT_If* none = nullptr;
    EXPECT_EQ (ops().vmrfFFTDestroyInstance (none), vmrfStatusInvalidArgument);
    // Passing the member itself lets the slot null it, so the next destroy is refused and the
    // destructor has nothing left to do.
    EXPECT_EQ (ops().vmrfFFTDestroyInstance (fft.fft), 0);
    EXPECT_EQ (fft.fft, nullptr);
    EXPECT_EQ (ops().vmrfFFTDestroyInstance (fft.fft), vmrfStatusInvalidArgument);
}

// Impulses at several positions against the closed form X[k] = e^(-2 pi i k p / N), and every inverse
// against N times the block, for every length from 4 to 2^16.
TEST_P (FftObjects, ImpulsesAndRoundTripsUpToTwoToTheSixteen)
{
    for (int order = 2; order <= 16; ++order)
    {
        const int n = 1 << order;
        SCOPED_TRACE (n);
        LevelFft fft (ops(), n, 1, vmrfWindowRectangular);
        ASSERT_EQ (fft.status, 0);
        vmrftest::LevelBlock block (ops(), n);
        float* data = block.get();

        // Position 0 gives a flat spectrum of ones, n - 1 the fastest turning phase. The last
        // entry is an irregular position, 438 for n = 1024; at n = 4 it repeats position 1.
        for (const int position : { 0, 1, n / 2 - 1, n - 1, (n * 3) / 7 })
        {
            SCOPED_TRACE (position);
            // The transform below runs in place, so the block holds the previous spectrum and has
            // to be cleared for each impulse.
            std::fill (data, data + n, 0.0f);
            data[position] = 1.0f;
            fft->DoFFT (data, data);
            double worst = 0.0;
            for (int k = 0; k <= n / 2; ++k)
            {
                // Whole turns are removed in integers before the angle is formed, which keeps the
                // cosine and sine arguments small. For n = 8, k = 4 and position 7, 28 % 8 = 4
                // gives an angle of -pi.
                const auto turns = static_cast<std::int64_t> (k) * position % n;
                const double angle = -2.0 * M_PI * static_cast<double> (turns) / n;
                worst = std::max (worst, std::abs (packedBin (data, n, k) - Complex (std::cos (angle), std::sin (angle))));
            }
            // Expected bins all have magnitude 1, so the absolute error is also the relative one.
            // At n = 65536 the bound is 4e-7 * 16 + 1e-6 = 7.4e-6.
            EXPECT_LT (worst, fftTolerance (n));
        }

        const auto input = seededNoise (static_cast<std::uint32_t> (order), n);
        std::vector<float> spectrum (static_cast<std::size_t> (n)), output (static_cast<std::size_t> (n));
        fft->DoFFT (spectrum.data(), input.data());
        const std::vector<float> spectrumBefore = spectrum;
        fft->DoIFFT (output.data(), spectrum.data());
        // An exact comparison: the out-of-place inverse must not use its source as scratch space.
        EXPECT_EQ (spectrum, spectrumBefore);
        double worst = 0.0;
        for (int j = 0; j < n; ++j)
            worst = std::max (worst, std::fabs (output[static_cast<std::size_t> (j)] - static_cast<double> (n) * input[static_cast<std::size_t> (j)]));
        // Dividing by n brings the error back to the scale of the input, which lies in [-1, 1).
        EXPECT_LT (worst / n, fftTolerance (n));
    }
}

// Windowed, zero-padded blocks against the double-precision DFT of the same windowed, padded block.
TEST_P (FftObjects, WindowedZeroPaddedSpectraMatchTheDoubleDft)
{
    struct Case
    {
        int blockLength, zeroPadFactor, windowType;
    };
    // N runs from 4 to 2048, small enough for the direct DFT, whose cost grows with N squared.
    const Case cases[] = { { 4, 2, vmrfWindowRectangular }, { 4, 1, vmrfWindowHann },     { 8, 4, vmrfWindowSine },
                           { 64, 1, vmrfWindowHamming },    { 256, 2, vmrfWindowBlackman }, { 512, 1, vmrfWindowTriangular },
                           { 1024, 2, vmrfWindowSquaredTriangular } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.blockLength << " x " << c.zeroPadFactor << ", window " << c.windowType);
        const int n = c.blockLength * c.zeroPadFactor;
        LevelFft fft (ops(), c.blockLength, c.zeroPadFactor, c.windowType);
        ASSERT_EQ (fft.status, 0);

        // Only blockLength samples exist, so the transform has to supply the zeros up to N itself.
        const auto input = seededNoise (static_cast<std::uint32_t> (n + c.windowType), c.blockLength);
        std::vector<double> windowed (static_cast<std::size_t> (n), 0.0);
        for (int i = 0; i < c.blockLength; ++i)
            windowed[static_cast<std::size_t> (i)] = input[static_cast<std::size_t> (i)] * windowFormula (c.windowType, i, c.blockLength);

        std::vector<float> spectrum (static_cast<std::size_t> (n), 123.0f);
        const std::vector<float> inputCopy = input;
        fft->DoFFT (spectrum.data(), input.data());
        EXPECT_EQ (input, inputCopy);
        // The extra 2e-6 allows for the object's single-precision window values, the same margin
        // the window test grants.
        EXPECT_LT (relativeSpectrumError (spectrum.data(), n, directRealDft (windowed)), fftTolerance (n) + 2e-6);

        // The inverse returns only the first L samples of N times the windowed block.
        std::vector<float> output (static_cast<std::size_t> (c.blockLength) + 1, -7.0f);
        fft->DoIFFT (output.data(), spectrum.data());
        for (int i = 0; i < c.blockLength; ++i)
            EXPECT_NEAR (output[static_cast<std::size_t> (i)], n * windowed[static_cast<std::size_t> (i)], n * (fftTolerance (n) + 2e-6)) << i;
        // The extra element is a guard: with padding N exceeds L, and an inverse that wrote all N
        // samples would overwrite it.
        EXPECT_EQ (output.back(), -7.0f);
    }
}

TEST_P (FftObjects, TransformsAllocateNothing)
{
    // Creation and the vectors stay outside the guarded block, since they may allocate; only the
    // transforms are held to the rule.
    LevelFft fft (ops(), 1024, 2, vmrfWindowHann);
    ASSERT_EQ (fft.status, 0);
    std::vector<float> block (2048, 0.5f), spectrum (2048);
    EXPECT_NO_ALLOCATION ({
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            fft->DoFFT (spectrum.data(), block.data());
            // The unscaled result feeds the next round, so values can grow by a factor of up to
            // 2048 each time. Three rounds from 0.5 stay near 4e9 at most, far inside the float
            // range.
            fft->DoIFFT (block.data(), spectrum.data());
        }
    });
}

TEST_P (FftObjects, WindowsFollowTheirFormulas)
{
    for (const int length : { 4, 8, 1024 })
    {
        // Counting from the first to the last type relies on the window constants being
        // consecutive.
        for (int type = vmrfWindowRectangular; type <= vmrfWindowUser; ++type)
        {
            SCOPED_TRACE (testing::Message() << "L " << length << ", window " << type);
            LevelFft fft (ops(), length, 1, type);
            ASSERT_EQ (fft.status, 0);
            // None of the windows comes near -1, so an element GetWindow failed to write would be
            // caught.
            std::vector<float> values (static_cast<std::size_t> (length), -1.0f);
            EXPECT_EQ (fft->GetWindow (values.data()), length);
            for (int i = 0; i < length; ++i)
                EXPECT_NEAR (values[static_cast<std::size_t> (i)], windowFormula (type, i, length), 2e-6) << i;
        }
    }

    LevelFft hann (ops(), 4, 1, vmrfWindowHann);
    LevelFft triangular (ops(), 4, 1, vmrfWindowTriangular);
    std::vector<float> values (4);
    hann->GetWindow (values.data());
    // Hann end samples must stay above zero, about 0.345 for length 4; a span of l - 1 would make
    // them vanish.
    for (const float v : values)
        EXPECT_GT (v, 0.0f);
    EXPECT_NEAR (values[0], 0.5 * (1.0 - std::cos (2.0 * M_PI / 5.0)), 1e-7);
    EXPECT_NEAR (values[3], 0.5 * (1.0 - std::cos (8.0 * M_PI / 5.0)), 1e-7);
    triangular->GetWindow (values.data());
    EXPECT_EQ (values[0], 0.0f);
    EXPECT_FLOAT_EQ (values[1], 2.0f / 3.0f);
    EXPECT_EQ (values[1], values[2]);
    EXPECT_EQ (values[3], 0.0f);
}

TEST_P (FftObjects, UserWindowIsZeroUntilSetAndUnknownTypesChangeNothing)
{
    const int length = 16;
    LevelFft fft (ops(), length, 1, vmrfWindowUser);
    ASSERT_EQ (fft.status, 0);
    const auto input = seededNoise (5, length);
    std::vector<float> spectrum (length, 1.0f);
    fft->DoFFT (spectrum.data(), input.data());
    // A zero window wipes out the input, so the spectrum is exactly zero and needs no tolerance.
    for (const float v : spectrum)
        EXPECT_EQ (v, 0.0f);

    std::vector<float> ramp (length);
    // Sixteenths are exact in float, and the window is copied out unchanged, so it can be compared
    // for equality.
    for (int i = 0; i < length; ++i)
        ramp[static_cast<std::size_t> (i)] = static_cast<float> (i) / length;
    fft->SetUserWindow (ramp.data());
    std::vector<float> window (length);
    fft->GetWindow (window.data());
    EXPECT_EQ (window, ramp);

    std::vector<double> weighted (length);
    for (int i = 0; i < length; ++i)
        weighted[static_cast<std::size_t> (i)] = static_cast<double> (input[static_cast<std::size_t> (i)]) * ramp[static_cast<std::size_t> (i)];
    fft->DoFFT (spectrum.data(), input.data());
    // No window margin is added here, because the reference uses the same float ramp values as the
    // object.
    EXPECT_LT (relativeSpectrumError (spectrum.data(), length, directRealDft (weighted)), fftTolerance (length));

    // Both values lie outside the known types, as in the creation test, and must leave the ramp in
    // place.
    fft->SetWindow (8);
    fft->SetWindow (-1);
    fft->GetWindow (window.data());
    EXPECT_EQ (window, ramp);

    // A user window given to a rectangular instance is applied, not skipped.
    LevelFft rectangular (ops(), length, 1, vmrfWindowRectangular);
    // A null user window counts as all zeros. The zero spectrum that follows shows that the
    // rectangular type's lack of weighting no longer applies.
    rectangular->SetUserWindow (nullptr);
    rectangular->DoFFT (spectrum.data(), input.data());
    for (const float v : spectrum)
        EXPECT_EQ (v, 0.0f);
    // Selecting the type again must drop the zero window; bin 0, the sum of the samples, is then
    // nonzero for this noise.
    rectangular->SetWindow (vmrfWindowRectangular);
    rectangular->DoFFT (spectrum.data(), input.data());
    EXPECT_NE (spectrum[0], 0.0f);

    // For powers of two the order is the base-2 logarithm, checked from 1 up to the largest
    // supported size.
    EXPECT_EQ (CvmrfFFT_If::GetOrder (1), 0);
    EXPECT_EQ (CvmrfFFT_If::GetOrder (4096), 12);
    EXPECT_EQ (CvmrfFFT_If::GetOrder (1 << 29), 29);
}

// Repeats each FftObjects test for every level the support code lists, with the level's name in
// the test name.
INSTANTIATE_TEST_SUITE_P (Levels, FftObjects, testing::ValuesIn (vmrftest::allLevels()), vmrftest::levelParamName);
