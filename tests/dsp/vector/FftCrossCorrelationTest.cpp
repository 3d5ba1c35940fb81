/*
 * Runs cross-correlations through the process-wide table and compares them with a direct
 * double-precision sum over the same lags in the same order. Correlation owns one instance: its
 * constructor records the creation status, process sizes the output and calls Process, and its
 * destructor gives the instance back. The status has to be checked before process is called,
 * because a failed creation leaves nothing to call. The remaining tests cover refused lengths, a
 * creation that runs out of memory, normalisation, and inputs for which the output must stay
 * untouched.
 */
#include "dsp/vector/Fft.h"
#include "dsp/vector/FftCrossCorrelation.h"
#include "dsp/vector/VectorOperations.h"

#include "AllocationGuard.h"
#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
/** A correlation created and destroyed through the process-wide table. */
struct Correlation
{
    // The status is kept instead of checked here, because a fatal assertion in a constructor could
    // not stop the calling test.
    Correlation (int maxLength, int normalise) { status = vmrfCcfCreateInstance (ccf, maxLength, normalise); }
    ~Correlation()
    {
        if (ccf != nullptr)
            vmrfCcfDestroyInstance (ccf);
    }
    // A copy would hold the same instance pointer, and both destructors would then destroy it.
    Correlation (const Correlation&) = delete;
    Correlation& operator= (const Correlation&) = delete;

    // The output has one value per lag, a.size() + b.size() - 1, so the inputs must not both be
    // empty or the size would wrap around. A nonzero fill shows whether a zero result was really
    // written.
    std::vector<float> process (const std::vector<float>& a, const std::vector<float>& b, float fill = 0.0f)
    {
        std::vector<float> out (a.size() + b.size() - 1, fill);
        const int lengths[2] = { static_cast<int> (a.size()), static_cast<int> (b.size()) };
        ccf->Process (out.data(), a.data(), b.data(), lengths);
        return out;
    }

    CvmrfCcf_If* ccf = nullptr;
    int status = -1;
};

/** r[k] = sum over j of a[j + k] b[j] for k = -(m - 1) .. lenA + lenB - m - 1, in double. */
std::vector<double> directCorrelation (const std::vector<float>& a, const std::vector<float>& b)
{
    const int lengthA = static_cast<int> (a.size()), lengthB = static_cast<int> (b.size());
    const int m = std::min (lengthA, lengthB);
    std::vector<double> result;
    // The first lag depends on the shorter length. Lengths 3 and 2 give m = 2 and lags -1 to 2,
    // four values in all, and so do lengths 2 and 3.
    for (int lag = -(m - 1); lag <= lengthA + lengthB - m - 1; ++lag)
    {
        double sum = 0.0;
        // Samples outside a count as zero, so lags with a partial overlap sum fewer products.
        for (int j = 0; j < lengthB; ++j)
            if (j + lag >= 0 && j + lag < lengthA)
                sum += static_cast<double> (a[static_cast<std::size_t> (j + lag)]) * b[static_cast<std::size_t> (j)];
        result.push_back (sum);
    }
    return result;
}
} // namespace

TEST (FftCrossCorrelation, CreationRefusesLengthsOutsideTwoToTwoToTheTwentyEight)
{
    struct Case
    {
        int maxLength;
        bool accepted;
    };
    // 3 and 1000 show that the length need not be a power of two. The last entry is one past the
    // upper limit.
    const Case cases[] = { { 2, true }, { 3, true }, { 1000, true }, { 0, false }, { 1, false }, { -5, false }, { (1 << 28) + 1, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.maxLength);
        // The pointer starts as a made-up non-null address that is not dereferenced. A refused
        // creation has to clear it, or the final null check fails.
        CvmrfCcf_If* ccf = reinterpret_cast<CvmrfCcf_If*> (std::uintptr_t { 8 });
        const int status = vmrfCcfCreateInstance (ccf, c.maxLength, 0);
        if (c.accepted)
        {
            ASSERT_EQ (status, 0);
            // Destroying takes the pointer by reference and clears it, so the same null check
            // below serves accepted and refused lengths.
            EXPECT_EQ (vmrfCcfDestroyInstance (ccf), 0);
        }
        else
        {
            EXPECT_EQ (status, vmrfStatusInvalidArgument);
        }
        EXPECT_EQ (ccf, nullptr);
    }

    CvmrfCcf_If* none = nullptr;
    EXPECT_EQ (vmrfCcfDestroyInstance (none), vmrfStatusInvalidArgument);
}

/** Bytes of address space the process uses now. */
static std::size_t addressSpaceInUse()
{
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        // The first number in statm is the total program size in pages. A failed read gives zero,
        // which the caller rejects before setting any limit.
        if (std::fscanf (statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    return pages * static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
}

TEST (FftCrossCorrelation, FailedFftCreationIsPassedOnNotIgnored)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
    // 2^28 samples need an FFT of 2^29 points, which every level transforms, given gigabytes of memory.
    // With the address space capped the FFT cannot have them, and its failure must reach the caller:
    // as a status or as the allocation's exception, never as a usable instance.
    const std::size_t inUse = addressSpaceInUse();
    ASSERT_GT (inUse, 0u);
    rlimit original {};
    ASSERT_EQ (::getrlimit (RLIMIT_AS, &original), 0);
    rlimit capped = original;
    // The soft limit alone is lowered, to 256 MiB above present use. Leaving the hard limit as it
    // was is what allows the original to be restored without privileges.
    capped.rlim_cur = inUse + (std::size_t (256) << 20);
    // An existing lower soft limit is kept, so the test does not raise it.
    if (original.rlim_cur != RLIM_INFINITY && original.rlim_cur < capped.rlim_cur)
        capped.rlim_cur = original.rlim_cur;
    ASSERT_EQ (::setrlimit (RLIMIT_AS, &capped), 0);

    CvmrfCcf_If* ccf = nullptr;
    int status = 0;
    bool threw = false;
    try
    {
        // No fatal assertion may stand between setting the cap and restoring it, since returning
        // early would leave later tests short of address space. The outcome is stored and checked
        // afterwards.
        status = vmrfCcfCreateInstance (ccf, 1 << 28, 0);
    }
    catch (const std::bad_alloc&)
    {
        threw = true;
    }
    ::setrlimit (RLIMIT_AS, &original);

    EXPECT_TRUE (threw || status != 0) << "status " << status;
    EXPECT_EQ (ccf, nullptr);
    if (ccf != nullptr)
        vmrfCcfDestroyInstance (ccf);
}

TEST (FftCrossCorrelation, ExamplesGiveTheirLagsInOrder)
{
    {
        Correlation correlation (3, 0);
        ASSERT_EQ (correlation.status, 0);
        // The lags run from -2 to 2. Lag -2 is 1 * 3 = 3, lag -1 is 1 * 2 + 2 * 3 = 8, and lag 0,
        // in the middle, is 1 + 4 + 9 = 14.
        const auto out = correlation.process ({ 1, 2, 3 }, { 1, 2, 3 });
        const float expected[] = { 3, 8, 14, 8, 3 };
        ASSERT_EQ (out.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (out[i], expected[i], 1e-5f) << i;
    }
    {
        Correlation correlation (2, 0);
        ASSERT_EQ (correlation.status, 0);
        // The one nonzero product is a[1] * b[0], at lag 1, which is the last of the lags -1, 0
        // and 1. Swapping the inputs would move it to the front.
        const auto out = correlation.process ({ 0, 1 }, { 1, 0 });
        ASSERT_EQ (out.size(), 3u);
        EXPECT_NEAR (out[0], 0.0f, 1e-6f);
        EXPECT_NEAR (out[1], 0.0f, 1e-6f);
        EXPECT_NEAR (out[2], 1.0f, 1e-6f); // a lags b by one sample
    }
}

TEST (FftCrossCorrelation, MatchesTheDirectSumForUnequalAndEqualLengths)
{
    // One instance made for 500 samples serves each shorter pair in turn, so nothing from an
    // earlier call may leak into the next.
    Correlation correlation (500, 0);
    ASSERT_EQ (correlation.status, 0);
    const int lengthPairs[][2] = { { 3, 2 }, { 2, 3 }, { 1, 1 }, { 1, 500 }, { 500, 1 }, { 500, 500 }, { 317, 123 } };
    std::uint32_t seed = 40;
    for (const auto& lengths : lengthPairs)
    {
        SCOPED_TRACE (testing::Message() << lengths[0] << " x " << lengths[1]);
        // The seed advances for each signal, so a and b differ even when their lengths are equal.
        const auto a = fftobjtest::seededNoise (seed++, lengths[0]);
        const auto b = fftobjtest::seededNoise (seed++, lengths[1]);
        const auto out = correlation.process (a, b);
        const auto expected = directCorrelation (a, b);
        ASSERT_EQ (out.size(), expected.size());
        // The tolerance grows with the longer input, because more products are summed: 0.01 for
        // 500 samples and 6e-5 for 3.
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], expected[i], 2e-5 * std::max (lengths[0], lengths[1])) << i;
    }
}

TEST (FftCrossCorrelation, NormalisedZeroMeanAutocorrelationPeaksAtOneMinusOneOverLength)
{
    const int length = 64;
    auto a = fftobjtest::seededNoise (7, length);
    double mean = 0.0;
    for (const float v : a)
        mean += v;
    mean /= length;
    for (float& v : a)
        v = static_cast<float> (v - mean);

    Correlation correlation (length, 1);
    ASSERT_EQ (correlation.status, 0);
    const auto out = correlation.process (a, a);
    // Index length - 1 is lag 0, where the sum is S, the signal's energy. Dividing S by length
    // times the sample variance S / (length - 1) gives 63 / 64, not 1.
    EXPECT_NEAR (out[length - 1], (length - 1.0) / length, 1e-4);

    // A constant signal has no variance: the result is all zeros, not a division by zero.
    const auto constant = correlation.process (std::vector<float> (length, 0.5f), a, 9.0f);
    for (const float v : constant)
        EXPECT_EQ (v, 0.0f);
}

TEST (FftCrossCorrelation, ProcessWritesNothingForLengthsItCannotServe)
{
    Correlation plain (8, 0), normalised (8, 1);
    ASSERT_EQ (plain.status, 0);
    ASSERT_EQ (normalised.status, 0);
    // The inputs hold nine samples, one more than the instances accept, so a length of 9 is
    // refused for the limit and not for lack of data.
    const std::vector<float> a (9, 1.0f), b (9, 2.0f);
    struct Case
    {
        // A reference, because Correlation cannot be copied into the table.
        Correlation& correlation;
        int lengthA, lengthB;
    };
    // A length of 1 is refused just by the normalising instance, as a single sample has no sample
    // variance. The plain one serves it, as the table of length pairs above shows.
    Case cases[] = { { plain, 0, 3 }, { plain, 3, 0 }, { plain, -1, 3 }, { plain, 9, 3 }, { plain, 3, 9 },
                     { normalised, 1, 3 }, { normalised, 3, 1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lengthA << " x " << c.lengthB);
        // Twenty slots are more than any of these length pairs could fill, so a stray write lands
        // inside the buffer and changes a 42.
        std::vector<float> out (20, 42.0f);
        const int lengths[2] = { c.lengthA, c.lengthB };
        c.correlation.ccf->Process (out.data(), a.data(), b.data(), lengths);
        for (const float v : out)
            EXPECT_EQ (v, 42.0f);
    }

    const int lengths[2] = { 8, 8 };
    // Both lengths are valid here, so the null output is the sole reason to stop, and the call has
    // to return without allocating anything.
    EXPECT_NO_ALLOCATION (plain.ccf->Process (nullptr, a.data(), b.data(), lengths));
}
