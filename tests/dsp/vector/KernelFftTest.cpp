// Tests of the kernel library's real FFT in every instruction-set build: reported sizes, argument checks,
// record fields, and forward and inverse transforms against double-precision references.

#include "dsp/vector/kernels/VklFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;

/** One build's FFT entries and the thresholds its plan is documented with. */
struct FftBuild
{
    std::string name;
    bool (*canRun)();
    decltype (&vkl::avx::vklFFTLastOrder) lastOrder;
    decltype (&vkl::avx::vklFFTGetSize) getSize;
    decltype (&vkl::avx::vklFFTInit) init;
    decltype (&vkl::avx::vklFFTForward) forward;
    decltype (&vkl::avx::vklFFTInverse) inverse;
    int expectedLastOrder;   // last table-driven order
    int firstTableOrder;     // first order of the table-driven complex transform
    int twoLevelSplitOrder;  // first order whose split tables are two-level
};

#define FFT_BUILD(ns, label, feature, last, firstTable, twoLevel)                                          \
    FftBuild                                                                                               \
    {                                                                                                      \
        label, [] { return __builtin_cpu_supports (feature) != 0; }, &vkl::ns::vklFFTLastOrder,            \
            &vkl::ns::vklFFTGetSize, &vkl::ns::vklFFTInit, &vkl::ns::vklFFTForward, &vkl::ns::vklFFTInverse, \
            last, firstTable, twoLevel                                                                     \
    }

const std::vector<FftBuild>& allFftBuilds()
{
    static const std::vector<FftBuild> builds {
        FFT_BUILD (avx, "Avx", "avx", 19, 8, 19),
        FFT_BUILD (sse41, "Sse41", "sse4.1", 18, 7, 21),
        FFT_BUILD (sse2, "Sse2", "sse3", 17, 7, 19),
    };
    return builds;
}

void PrintTo (const FftBuild& build, std::ostream* os) { *os << build.name; }

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitRoundoff = 5.9604644775390625e-8; // 2^-24

/** Worst-case relative L2 error of a single-precision radix-2 FFT of 2^order points (Higham, Accuracy and
    Stability of Numerical Algorithms, Thm. 24.2): log2(N) * eta with eta = mu + gamma4 * (sqrt 2 + mu),
    about 8u for twiddles within 2u; three more levels cover the split step and the scaling. */
double errorBound (int order) { return (order + 3) * 8.0 * kUnitRoundoff; }

std::vector<float> noise (int count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<std::size_t> (count));
    for (auto& value : values)
        value = distribution (generator);
    return values;
}

/** Relative L2 distance of a float result from a double reference. */
double relativeError (const float* result, const std::vector<double>& reference)
{
    double difference = 0.0;
    double norm = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        const double d = static_cast<double> (result[i]) - reference[i];
        difference += d * d;
        norm += reference[i] * reference[i];
    }
    return norm > 0.0 ? std::sqrt (difference / norm) : std::sqrt (difference);
}

// ---- Double-precision references ---------------------------------------------------------------------

/** Direct DFT: X[k] = sum x[n] e^(sign 2 pi i k n / N), twiddles indexed exactly by k*n mod N. */
std::vector<Complex> directDft (const std::vector<Complex>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<Complex> roots (n);
    for (std::size_t j = 0; j < n; ++j)
        roots[j] = std::polar (1.0, sign * 2.0 * kPi * static_cast<double> (j) / static_cast<double> (n));
    std::vector<Complex> result (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        Complex sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += x[i] * roots[(k * i) % n];
        result[k] = sum;
    }
    return result;
}

/** Recursive radix-2 FFT in double precision with the same sign convention as directDft. */
std::vector<Complex> referenceFft (const std::vector<Complex>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<Complex> data (x);
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    for (std::size_t span = 2; span <= n; span *= 2)
        for (std::size_t j = 0; j < span / 2; ++j)
        {
            const Complex w = std::polar (1.0, sign * 2.0 * kPi * static_cast<double> (j) / static_cast<double> (span));
            for (std::size_t base = 0; base < n; base += span)
            {
                const Complex t = w * data[base + j + span / 2];
                data[base + j + span / 2] = data[base + j] - t;
                data[base + j] += t;
            }
        }
    return data;
}

/** Complex transform by the DFT up to order 12 and by the reference FFT above. */
std::vector<Complex> referenceTransform (const std::vector<Complex>& x, int sign)
{
    return x.size() <= 4096 ? directDft (x, sign) : referenceFft (x, sign);
}

/** Packed spectrum of a real signal, in double precision. */
std::vector<double> referenceForward (const std::vector<float>& signal)
{
    const int n = static_cast<int> (signal.size());
    std::vector<Complex> x (signal.begin(), signal.end());
    const auto spectrum = referenceTransform (x, -1);
    std::vector<double> packed (static_cast<std::size_t> (n));
    packed[0] = spectrum[0].real();
    if (n == 1)
        return packed;
    packed[1] = spectrum[static_cast<std::size_t> (n / 2)].real();
    for (int k = 1; k < n / 2; ++k)
    {
        packed[static_cast<std::size_t> (2 * k)] = spectrum[static_cast<std::size_t> (k)].real();
        packed[static_cast<std::size_t> (2 * k + 1)] = spectrum[static_cast<std::size_t> (k)].imag();
    }
    return packed;
}

/** Real signal of a packed spectrum (unscaled: N times the signal), in double precision. */
std::vector<double> referenceInverse (const std::vector<float>& packed)
{
    const int n = static_cast<int> (packed.size());
    std::vector<Complex> spectrum (static_cast<std::size_t> (n));
    spectrum[0] = packed[0];
    if (n > 1)
    {
        spectrum[static_cast<std::size_t> (n / 2)] = packed[1];
        for (int k = 1; k < n / 2; ++k)
        {
            const Complex bin (packed[static_cast<std::size_t> (2 * k)], packed[static_cast<std::size_t> (2 * k + 1)]);
            spectrum[static_cast<std::size_t> (k)] = bin;
            spectrum[static_cast<std::size_t> (n - k)] = std::conj (bin);
        }
    }
    const auto signal = referenceTransform (spectrum, +1);
    std::vector<double> result (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        result[static_cast<std::size_t> (i)] = signal[static_cast<std::size_t> (i)].real();
    return result;
}

// ---- A record with its buffers -------------------------------------------------------------------------

/** Spec, init and work buffers of exactly the sizes get-size reports, deliberately off 32-byte
    alignment and followed by guard bytes, and the record built in them. */
class FftRecord
{
public:
    FftRecord (const FftBuild& build, int order, int flag, int offset = 4)
    {
        status = build.getSize (order, flag, 0, &specSize, &initSize, &workSize);
        if (status != vklStsOk)
            return;
        specBlock.assign (static_cast<std::size_t> (specSize + 64 + guardBytes), guardByte);
        initBlock.assign (static_cast<std::size_t> (initSize + 64 + guardBytes), guardByte);
        workBlock.assign (static_cast<std::size_t> (workSize + 64 + guardBytes), guardByte);
        specStart = placed (specBlock, offset);
        initStart = placed (initBlock, offset);
        workStart = placed (workBlock, offset);
        status = build.init (&spec, order, flag, 7, specStart, initSize > 0 ? initStart : nullptr);
        workBuffer = workSize > 0 ? workStart : nullptr;
    }

    /** True when nothing was written past the reported size of any of the three buffers. */
    bool guardsIntact() const
    {
        return intact (specStart, specSize) && intact (initStart, initSize) && intact (workStart, workSize);
    }

    vklStatus status = vklStsOk;
    vklFFTSpec* spec = nullptr;
    void* workBuffer = nullptr;

private:
    static constexpr int guardBytes = 64;
    static constexpr unsigned char guardByte = 0xA5;

    static unsigned char* placed (std::vector<unsigned char>& block, int offset)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (block.data());
        return block.data() + ((64 - address % 64) % 64) + static_cast<std::size_t> (offset);
    }

    static bool intact (const unsigned char* start, int size)
    {
        for (int i = 0; i < guardBytes; ++i)
            if (start[size + i] != guardByte)
                return false;
        return true;
    }

    int specSize = 0, initSize = 0, workSize = 0;
    std::vector<unsigned char> specBlock, initBlock, workBlock;
    unsigned char* specStart = nullptr;
    unsigned char* initStart = nullptr;
    unsigned char* workStart = nullptr;
};

/** A float array placed `offset` floats after a 64-byte boundary. */
class PlacedArray
{
public:
    PlacedArray (int count, int offset) : storage (static_cast<std::size_t> (count + offset + 16), -7.0f)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (storage.data());
        const auto skip = ((64 - address % 64) % 64) / sizeof (float);
        start = storage.data() + skip + offset;
        size = count;
    }

    float* data() { return start; }
    void fill (const std::vector<float>& values) { std::memcpy (start, values.data(), values.size() * sizeof (float)); }
    std::vector<float> values() const { return std::vector<float> (start, start + size); }
    bool tailUntouched() const { return start[size] == -7.0f && start[size + 1] == -7.0f; }

private:
    std::vector<float> storage;
    float* start = nullptr;
    int size = 0;
};

class KernelFftTest : public ::testing::TestWithParam<FftBuild>
{
protected:
    void SetUp() override
    {
        if (! GetParam().canRun())
            GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " build";
    }

    const FftBuild& build() const { return GetParam(); }
};

// ---- Sizes and checks ---------------------------------------------------------------------------------

/** Sizes of the size table for this build's thresholds. */
void expectedSizes (const FftBuild& build, int order, int& spec, int& init, int& work)
{
    const int n = 1 << order;
    if (order <= 4)
    {
        spec = 168, init = 0, work = 0;
        return;
    }
    if (order < build.firstTableOrder)
    {
        spec = 4 * n + 192, init = 0, work = 0;
        return;
    }
    spec = order >= build.twoLevelSplitOrder ? n * 9 / 2 + 18688 : n * 17 / 2 + 256;
    init = order >= 11 ? n + 64 : 0;
    work = 4 * n + 32;
}

TEST_P (KernelFftTest, GetSizeReportsTheSizeTableForEveryBuiltOrderAndFlag)
{
    EXPECT_EQ (build().lastOrder(), build().expectedLastOrder);
    for (int order = 0; order <= build().expectedLastOrder; ++order)
        for (const int flag : { 1, 2, 4, 8 })
        {
            int spec = -1, init = -1, work = -1;
            ASSERT_EQ (build().getSize (order, flag, 3, &spec, &init, &work), vklStsOk) << order;
            int expectedSpec = 0, expectedInit = 0, expectedWork = 0;
            expectedSizes (build(), order, expectedSpec, expectedInit, expectedWork);
            EXPECT_EQ (spec, expectedSpec) << "order " << order;
            EXPECT_EQ (init, expectedInit) << "order " << order;
            EXPECT_EQ (work, expectedWork) << "order " << order;
        }

    // Worked examples: order 5 and order 8 (the same in every build), order 7 where the builds differ.
    int spec = 0, init = 0, work = 0;
    build().getSize (5, 8, 1, &spec, &init, &work);
    EXPECT_EQ (spec, 320);
    build().getSize (8, 8, 1, &spec, &init, &work);
    EXPECT_EQ (spec, 2432);
    EXPECT_EQ (init, 0);
    EXPECT_EQ (work, 1056);
    build().getSize (7, 8, 1, &spec, &init, &work);
    EXPECT_EQ (spec, build().firstTableOrder == 7 ? 1344 : 704);
}

TEST_P (KernelFftTest, GetSizeChecksOrderThenPointersThenFlag)
{
    struct Case
    {
        int order;
        int flag;
        bool nullOutput;
        vklStatus expected;
    };
    const int beyond = build().expectedLastOrder + 1;
    const Case cases[] = {
        { 30, 3, false, vklStsBadFFTFlag },   { 30, 8, false, vklStsBadFFTOrder }, { 31, 3, false, vklStsBadFFTOrder },
        { 31, 8, false, vklStsBadFFTOrder },  { -1, 8, false, vklStsBadFFTOrder }, { 31, 8, true, vklStsBadFFTOrder },
        { 5, 8, true, vklStsNullPtr },        { 5, 3, true, vklStsNullPtr },       { 5, 0, false, vklStsBadFFTFlag },
        { 5, 16, false, vklStsBadFFTFlag },   { 5, 1, false, vklStsOk },           { beyond, 7, false, vklStsBadFFTFlag },
        { beyond, 8, false, vklStsBadFFTOrder },
    };
    for (const auto& c : cases)
    {
        int spec = -1, init = -1, work = -1;
        for (int which = 0; which < (c.nullOutput ? 3 : 1); ++which)
        {
            int* outputs[3] = { &spec, &init, &work };
            if (c.nullOutput)
                outputs[which] = nullptr;
            EXPECT_EQ (build().getSize (c.order, c.flag, 0, outputs[0], outputs[1], outputs[2]), c.expected)
                << "order " << c.order << " flag " << c.flag << " null " << c.nullOutput;
        }
        if (c.expected != vklStsOk)
        {
            EXPECT_EQ (spec, -1) << "sizes written on failure";
        }
    }
}

TEST_P (KernelFftTest, InitChecksItsArgumentsAndFillsTheHeader)
{
    std::vector<unsigned char> memory (16384 + 64);
    std::vector<unsigned char> initMemory (4096 + 64);
    vklFFTSpec* spec = nullptr;

    EXPECT_EQ (build().init (nullptr, 5, 8, 0, memory.data(), nullptr), vklStsNullPtr);
    EXPECT_EQ (build().init (&spec, 30, 8, 0, memory.data(), nullptr), vklStsBadFFTOrder);
    EXPECT_EQ (build().init (&spec, -1, 8, 0, memory.data(), nullptr), vklStsBadFFTOrder);
    EXPECT_EQ (build().init (&spec, build().expectedLastOrder + 1, 8, 0, memory.data(), nullptr), vklStsBadFFTOrder);
    EXPECT_EQ (build().init (&spec, 5, 8, 0, nullptr, nullptr), vklStsNullPtr);
    EXPECT_EQ (spec, nullptr);

    // A refused flag leaves a zeroed header whose identifier the transforms refuse.
    EXPECT_EQ (build().init (&spec, 6, 3, 0, memory.data() + 3, nullptr), vklStsBadFFTFlag);
    EXPECT_EQ (spec, nullptr);
    const auto* header = reinterpret_cast<const vklFFTSpec*> (
        memory.data() + 3 + ((32 - (reinterpret_cast<std::uintptr_t> (memory.data() + 3) % 32)) % 32));
    EXPECT_EQ (header->identifier, 0);
    std::vector<float> data (64, 1.0f);
    EXPECT_EQ (build().forward (data.data(), data.data(), header, nullptr), vklStsSpecMismatch);

    // Order 11 needs its init buffer: the header is written, the record not handed out.
    std::vector<unsigned char> large (20000);
    EXPECT_EQ (build().init (&spec, 11, 4, 5, large.data(), nullptr), vklStsNullPtr);
    EXPECT_EQ (spec, nullptr);

    struct Case
    {
        int order;
        int flag;
        int scaleForward;
        int scaleInverse;
        double scale;
    };
    const Case cases[] = {
        { 6, 8, 0, 0, 0.0 },        { 6, 1, 1, 0, 1.0 / 64 }, { 6, 2, 0, 1, 1.0 / 64 },
        { 6, 4, 1, 1, 1.0 / 8.0 },  { 9, 4, 1, 1, 1.0 / std::sqrt (512.0) }, { 3, 2, 0, 1, 1.0 / 8 },
    };
    for (const auto& c : cases)
    {
        FftRecord record (build(), c.order, c.flag, 12);
        ASSERT_EQ (record.status, vklStsOk);
        ASSERT_NE (record.spec, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (record.spec) % 32, 0u);
        EXPECT_EQ (record.spec->identifier, 6);
        EXPECT_EQ (record.spec->order, c.order);
        EXPECT_EQ (record.spec->hint, 7);
        EXPECT_EQ (record.spec->scaleForward, c.scaleForward);
        EXPECT_EQ (record.spec->scaleInverse, c.scaleInverse);
        EXPECT_NEAR (record.spec->scale, c.scale, 1e-6 * c.scale) << "order " << c.order << " flag " << c.flag;
        const int n = 1 << c.order;
        EXPECT_EQ (record.spec->workSize, c.order >= build().firstTableOrder ? 4 * n : 0);
    }
}

TEST_P (KernelFftTest, TransformsCheckSpecBeforeDataPointers)
{
    FftRecord record (build(), 9, 8);
    ASSERT_EQ (record.status, vklStsOk);
    std::vector<float> data (512, 0.5f);
    vklFFTSpec wrong = *record.spec;
    wrong.identifier = 5;
    // A record whose order this build has no tables for (another build's record) is refused too.
    vklFFTSpec foreignOrder = *record.spec;
    foreignOrder.order = build().expectedLastOrder + 1;
    for (const auto transform : { build().forward, build().inverse })
    {
        EXPECT_EQ (transform (data.data(), data.data(), nullptr, nullptr), vklStsNullPtr);
        EXPECT_EQ (transform (nullptr, nullptr, &wrong, nullptr), vklStsSpecMismatch);
        EXPECT_EQ (transform (data.data(), data.data(), &foreignOrder, nullptr), vklStsSpecMismatch);
        EXPECT_EQ (transform (nullptr, data.data(), record.spec, nullptr), vklStsNullPtr);
        EXPECT_EQ (transform (data.data(), nullptr, record.spec, nullptr), vklStsNullPtr);
    }
    for (const float value : data)
        ASSERT_EQ (value, 0.5f);
}

// ---- Transforms -----------------------------------------------------------------------------------------

TEST_P (KernelFftTest, SmallOrdersGiveTheirExactPackedSpectra)
{
    struct Case
    {
        int order;
        std::vector<float> signal;
        std::vector<float> spectrum;
    };
    const std::vector<Case> cases = {
        { 0, { 3.5f }, { 3.5f } },
        { 1, { 2.0f, 5.0f }, { 7.0f, -3.0f } },
        { 2, { 1.0f, 2.0f, 4.0f, 8.0f }, { 15.0f, -5.0f, -3.0f, 6.0f } },
    };
    for (const auto& c : cases)
    {
        FftRecord record (build(), c.order, 8);
        ASSERT_EQ (record.status, vklStsOk);
        std::vector<float> spectrum (c.signal.size());
        ASSERT_EQ (build().forward (c.signal.data(), spectrum.data(), record.spec, nullptr), vklStsOk);
        EXPECT_EQ (spectrum, c.spectrum) << "order " << c.order;

        // The inverse of [a, b] is [a + b, a - b]; order 2 maps [a, b, c, d] to
        // [(a+b) + 2c, (a-b) - 2d, (a+b) - 2c, (a-b) + 2d]: N times the signal.
        std::vector<float> signal (c.signal.size());
        ASSERT_EQ (build().inverse (spectrum.data(), signal.data(), record.spec, nullptr), vklStsOk);
        for (std::size_t i = 0; i < signal.size(); ++i)
            EXPECT_EQ (signal[i], c.signal[i] * static_cast<float> (signal.size())) << "order " << c.order;
    }
}

TEST_P (KernelFftTest, SineOfOneCycleGivesMinusHalfNInTheFirstImaginaryPart)
{
    for (const int order : { 3, 5, 7, 8, 12, build().expectedLastOrder })
    {
        const int n = 1 << order;
        FftRecord record (build(), order, 8);
        ASSERT_EQ (record.status, vklStsOk);
        std::vector<float> signal (static_cast<std::size_t> (n)), spectrum (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            signal[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (2.0 * kPi * i / n));
        ASSERT_EQ (build().forward (signal.data(), spectrum.data(), record.spec, record.workBuffer), vklStsOk);
        EXPECT_NEAR (spectrum[3], -n / 2.0, n * errorBound (order)) << "order " << order;
        EXPECT_NEAR (spectrum[2], 0.0, n * errorBound (order)) << "order " << order;
    }
}

/** Runs one direction at one order in every placement and compares each result with the reference. */
void checkDirection (const FftBuild& build, int order, bool inverse)
{
    const int n = 1 << order;
    FftRecord record (build, order, 8);
    ASSERT_EQ (record.status, vklStsOk) << "order " << order;
    const auto transform = inverse ? build.inverse : build.forward;

    const auto input = noise (n, static_cast<unsigned> (1000 + 2 * order + (inverse ? 1 : 0)));
    const auto reference = inverse ? referenceInverse (input) : referenceForward (input);
    const double bound = errorBound (order);

    // Out of place with src and dst at different offsets from 32-byte alignment and the caller's work
    // buffer: the reference result within the bound, src untouched, nothing written past any buffer.
    PlacedArray src (n, 1), dst (n, 3);
    src.fill (input);
    ASSERT_EQ (transform (src.data(), dst.data(), record.spec, record.workBuffer), vklStsOk);
    const auto outOfPlace = dst.values();
    const double error = relativeError (outOfPlace.data(), reference);
    if (std::getenv ("FFT_PRINT_ERRORS") != nullptr)
        std::printf ("%s %s order %d error %.3g bound %.3g\n", build.name.c_str(), inverse ? "inverse" : "forward", order, error, bound);
    EXPECT_LE (error, bound) << build.name << (inverse ? " inverse" : " forward") << " order " << order;
    EXPECT_EQ (src.values(), input) << "source changed at order " << order;
    EXPECT_TRUE (dst.tailUntouched()) << "written past N at order " << order;
    EXPECT_TRUE (record.guardsIntact()) << "written past a reported buffer size at order " << order;

    // In place, aligned or not, with the work buffer given or left to the call: the same numbers.
    struct Placement
    {
        int offset;
        bool callerWork;
    };
    for (const auto placement : { Placement { 0, false }, Placement { 2, true }, Placement { 5, false } })
    {
        PlacedArray inPlace (n, placement.offset);
        inPlace.fill (input);
        ASSERT_EQ (transform (inPlace.data(), inPlace.data(), record.spec, placement.callerWork ? record.workBuffer : nullptr), vklStsOk);
        EXPECT_EQ (inPlace.values(), outOfPlace) << "in place at offset " << placement.offset << " differs at order " << order;
        EXPECT_TRUE (inPlace.tailUntouched());
    }
    EXPECT_TRUE (record.guardsIntact());
}

TEST_P (KernelFftTest, ForwardMatchesDoublePrecisionReferenceAtEveryOrder)
{
    for (int order = 0; order <= build().expectedLastOrder; ++order)
        checkDirection (build(), order, false);
}

TEST_P (KernelFftTest, InverseMatchesDoublePrecisionReferenceAtEveryOrder)
{
    for (int order = 0; order <= build().expectedLastOrder; ++order)
        checkDirection (build(), order, true);
}

TEST_P (KernelFftTest, ScalingFlagsRoundTripAndScaleTheSpectrum)
{
    const int orders[] = { 0, 1, 2, 4, 5, 6, 7, 8, 12, 13, build().expectedLastOrder };
    for (const int order : orders)
    {
        const int n = 1 << order;
        const auto signal = noise (n, static_cast<unsigned> (77 + order));
        const auto unscaledReference = referenceForward (signal);

        struct Flag
        {
            int flag;
            double forwardFactor;
            double roundTripFactor;
        };
        const Flag flags[] = {
            { 1, 1.0 / n, 1.0 }, { 2, 1.0, 1.0 }, { 4, 1.0 / std::sqrt (static_cast<double> (n)), 1.0 }, { 8, 1.0, static_cast<double> (n) },
        };
        for (const auto& f : flags)
        {
            FftRecord record (build(), order, f.flag);
            ASSERT_EQ (record.status, vklStsOk);
            std::vector<float> spectrum (static_cast<std::size_t> (n)), back (static_cast<std::size_t> (n));
            ASSERT_EQ (build().forward (signal.data(), spectrum.data(), record.spec, record.workBuffer), vklStsOk);
            ASSERT_EQ (build().inverse (spectrum.data(), back.data(), record.spec, record.workBuffer), vklStsOk);

            std::vector<double> scaledReference (unscaledReference);
            for (auto& value : scaledReference)
                value *= f.forwardFactor;
            EXPECT_LE (relativeError (spectrum.data(), scaledReference), errorBound (order))
                << "order " << order << " flag " << f.flag;

            std::vector<double> expectedBack (signal.begin(), signal.end());
            for (auto& value : expectedBack)
                value *= f.roundTripFactor;
            EXPECT_LE (relativeError (back.data(), expectedBack), 2.0 * errorBound (order))
                << "order " << order << " flag " << f.flag;
        }
    }
}

TEST_P (KernelFftTest, InverseLeavesItsInputAndForwardRecoversTheSpectrum)
{
    for (const int order : { 4, 6, 7, 10, 14 })
    {
        const int n = 1 << order;
        FftRecord record (build(), order, 8);
        ASSERT_EQ (record.status, vklStsOk);
        const auto spectrum = noise (n, static_cast<unsigned> (order));
        auto copy = spectrum;
        std::vector<float> signal (static_cast<std::size_t> (n));
        ASSERT_EQ (build().inverse (copy.data(), signal.data(), record.spec, record.workBuffer), vklStsOk);
        EXPECT_EQ (copy, spectrum);
        // A real signal's spectrum computed and inverted again returns N times the signal.
        std::vector<float> again (static_cast<std::size_t> (n)), spectrumAgain (static_cast<std::size_t> (n));
        ASSERT_EQ (build().forward (signal.data(), spectrumAgain.data(), record.spec, record.workBuffer), vklStsOk);
        std::vector<double> expected (spectrum.begin(), spectrum.end());
        for (auto& value : expected)
            value *= n;
        EXPECT_LE (relativeError (spectrumAgain.data(), expected), 2.0 * errorBound (order)) << order;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, KernelFftTest, ::testing::ValuesIn (allFftBuilds()),
                          [] (const ::testing::TestParamInfo<FftBuild>& param) { return param.param.name; });

// ---- The references themselves ----------------------------------------------------------------------------

TEST (KernelFftReference, RadixTwoReferenceAgreesWithTheDirectDft)
{
    for (int order = 0; order <= 10; ++order)
    {
        const int n = 1 << order;
        const auto values = noise (2 * n, static_cast<unsigned> (order));
        std::vector<Complex> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = Complex (values[static_cast<std::size_t> (2 * i)], values[static_cast<std::size_t> (2 * i + 1)]);
        for (const int sign : { -1, +1 })
        {
            const auto fast = referenceFft (x, sign);
            const auto direct = directDft (x, sign);
            double difference = 0.0, norm = 0.0;
            for (int k = 0; k < n; ++k)
            {
                difference += std::norm (fast[static_cast<std::size_t> (k)] - direct[static_cast<std::size_t> (k)]);
                norm += std::norm (direct[static_cast<std::size_t> (k)]);
            }
            EXPECT_LE (std::sqrt (difference / norm), 1e-13) << "order " << order;
        }
    }
}
} // namespace
