// Tests of the kernel library's real FFT in every instruction-set build: reported sizes, argument checks,
// record fields, and forward and inverse transforms against double-precision references.

#include "dsp/vector/kernels/VklFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    int lastTableOrder;      // last order of the table-driven complex transform; blocked above
    int firstTableOrder;     // first order of the table-driven complex transform
    int twoLevelSplitOrder;  // first order whose split tables are two-level
    int (*outerLevels) (int m); // rows 2^s of a blocked level of 2^m complex points
    int (*columns) (int m);     // columns gathered per group at that level
};

constexpr int kLastOrder = 29;

#define FFT_BUILD(ns, label, feature, lastTable, firstTable, twoLevel, levels, cols)                       \
    FftBuild                                                                                               \
    {                                                                                                      \
        label, [] { return __builtin_cpu_supports (feature) != 0; }, &vkl::ns::vklFFTLastOrder,            \
            &vkl::ns::vklFFTGetSize, &vkl::ns::vklFFTInit, &vkl::ns::vklFFTForward, &vkl::ns::vklFFTInverse, \
            lastTable, firstTable, twoLevel, levels, cols                                                  \
    }

// The per-build plan table of the blocked orders: outer levels s by m, columns per group.
const std::vector<FftBuild>& allFftBuilds()
{
    static const std::vector<FftBuild> builds {
        FFT_BUILD (avx, "Avx", "avx", 19, 8, 19, [] (int m) { return m <= 22 ? 4 : 8; }, [] (int) { return 64; }),
        FFT_BUILD (sse41, "Sse41", "sse4.1", 18, 7, 21, [] (int m) { return m <= 19 ? 4 : 8; }, [] (int) { return 64; }),
        FFT_BUILD (sse2, "Sse2", "sse3", 17, 7, 19, [] (int m) { return m <= 20 ? 4 : (m == 21 ? 6 : 8); },
                   [] (int m) { return m == 17 ? 32 : (m <= 20 ? 64 : 128); }),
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

/** Radix-2 FFT in double precision with the same sign convention as directDft: bit reversal, then
    stages over contiguous butterfly groups, twiddles from one table of e^(sign 2 pi i j / N). */
std::vector<Complex> referenceFft (std::vector<Complex> data, int sign)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    std::vector<Complex> roots (n / 2 + 1);
    for (std::size_t j = 0; j < roots.size(); ++j)
        roots[j] = std::polar (1.0, sign * 2.0 * kPi * static_cast<double> (j) / static_cast<double> (n));
    const auto stage = [&] (std::size_t span, std::size_t first, std::size_t end) {
        const std::size_t step = n / span;
        for (std::size_t base = first; base < end; base += span)
            for (std::size_t j = 0; j < span / 2; ++j)
            {
                const Complex t = roots[j * step] * data[base + j + span / 2];
                data[base + j + span / 2] = data[base + j] - t;
                data[base + j] += t;
            }
    };
    // The stages up to 2^14 points run block by block, so that each block stays in the cache.
    const std::size_t block = std::min<std::size_t> (n, 1u << 14);
    for (std::size_t first = 0; first < n; first += block)
        for (std::size_t span = 2; span <= block; span *= 2)
            stage (span, first, first + block);
    for (std::size_t span = 2 * block; span <= n; span *= 2)
        stage (span, 0, n);
    return data;
}

/** Complex transform by the DFT up to order 12 and by the reference FFT above. */
std::vector<Complex> referenceTransform (const std::vector<Complex>& x, int sign)
{
    return x.size() <= 4096 ? directDft (x, sign) : referenceFft (x, sign);
}

/** Packed spectrum of a real signal, in double precision. Above 4096 points through the half-length
    complex transform of z[n] = x[2n] + i x[2n+1] and the split X_k = (Z_k + conj Z_(M-k)) / 2
    - i/2 e^(-2 pi i k / N) (Z_k - conj Z_(M-k)), which halves time and memory of the large orders. */
std::vector<double> referenceForward (const std::vector<float>& signal)
{
    const int n = static_cast<int> (signal.size());
    std::vector<double> packed (static_cast<std::size_t> (n));
    if (n <= 4096)
    {
        std::vector<Complex> x (signal.begin(), signal.end());
        const auto spectrum = referenceTransform (x, -1);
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

    const std::size_t half = static_cast<std::size_t> (n / 2);
    std::vector<Complex> z (half);
    for (std::size_t i = 0; i < half; ++i)
        z[i] = Complex (signal[2 * i], signal[2 * i + 1]);
    z = referenceFft (std::move (z), -1);
    packed[0] = z[0].real() + z[0].imag();
    packed[1] = z[0].real() - z[0].imag();
    for (std::size_t k = 1; k < half; ++k)
    {
        const Complex a = z[k];
        const Complex b = std::conj (z[half - k]);
        const Complex w = std::polar (1.0, -2.0 * kPi * static_cast<double> (k) / n);
        const Complex bin = 0.5 * (a + b) - Complex (0.0, 0.5) * w * (a - b);
        packed[2 * k] = bin.real();
        packed[2 * k + 1] = bin.imag();
    }
    return packed;
}

/** Real signal of a packed spectrum (unscaled: N times the signal), in double precision. Above 4096
    points through Y_k = (X_k + conj X_(M-k)) + i e^(2 pi i k / N) (X_k - conj X_(M-k)), whose
    M-point inverse is N (x[2n] + i x[2n+1]). */
std::vector<double> referenceInverse (const std::vector<float>& packed)
{
    const int n = static_cast<int> (packed.size());
    std::vector<double> result (static_cast<std::size_t> (n));
    if (n <= 4096)
    {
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
        for (int i = 0; i < n; ++i)
            result[static_cast<std::size_t> (i)] = signal[static_cast<std::size_t> (i)].real();
        return result;
    }

    const std::size_t half = static_cast<std::size_t> (n / 2);
    const auto bin = [&] (std::size_t k) -> Complex {
        if (k == 0)
            return packed[0];
        if (k == half)
            return packed[1];
        return { packed[2 * k], packed[2 * k + 1] };
    };
    std::vector<Complex> y (half);
    for (std::size_t k = 0; k < half; ++k)
    {
        const Complex a = bin (k);
        const Complex b = std::conj (bin (half - k));
        const Complex w = std::polar (1.0, 2.0 * kPi * static_cast<double> (k) / n);
        y[k] = (a + b) + Complex (0.0, 1.0) * w * (a - b);
    }
    y = referenceFft (std::move (y), +1);
    for (std::size_t i = 0; i < half; ++i)
    {
        result[2 * i] = y[i].real();
        result[2 * i + 1] = y[i].imag();
    }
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
    bool holds (const float* values) const { return std::equal (start, start + size, values); }
    bool holds (const std::vector<float>& values) const { return values.size() == std::size_t (size) && holds (values.data()); }

    /** Moves the array to `offset` floats after the 64-byte boundary (within the first construction's
        room), sets every float there and behind to the guard value again, and fills in `values`. */
    void refill (const std::vector<float>& values, int offset)
    {
        prepare (static_cast<int> (values.size()), offset);
        fill (values);
    }

    /** The same with every float set to the guard value. */
    void prepare (int count, int offset)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (storage.data());
        float* const first = storage.data() + ((64 - address % 64) % 64) / sizeof (float);
        std::fill (first, std::min (first + 8 + count + 16, storage.data() + storage.size()), -7.0f);
        start = first + offset;
        size = count;
    }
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

inline int roundUp32 (int bytes) { return (bytes + 31) / 32 * 32; }

/** Sizes of the size table for this build's thresholds. Blocked orders: the header and slack, two
    two-level (or, below the build's two-level order, full) split tables, the tile tables, the twiddles of
    the innermost table-driven transform and one outer table of 4 * 2^m bytes per recursion level; work
    is the largest of the innermost transform, a gathered column group and the two tile areas. */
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
    if (order <= build.lastTableOrder)
    {
        spec = order >= build.twoLevelSplitOrder ? n * 9 / 2 + 18688 : n * 17 / 2 + 256;
        init = order >= 11 ? n + 64 : 0;
        work = 4 * n + 32;
        return;
    }

    const int m = order - 1;
    const int splitBytes = order >= build.twoLevelSplitOrder ? roundUp32 (8 * (1024 + n / 4096)) : 2 * n;
    spec = 160 + 32 + 2 * splitBytes + 4 * (1 << (m - 12)) + 4128;
    int largest = 65536;
    int levelM = m;
    for (;;)
    {
        const int s = build.outerLevels (levelM);
        spec += 4 * (1 << levelM);
        largest = std::max (largest, 8 * (1 << s) * build.columns (levelM));
        const int innerM = levelM - s;
        if (innerM <= build.lastTableOrder - 1)
        {
            spec += 8 * (1 << innerM) + 32;
            largest = std::max (largest, 8 * (1 << innerM));
            break;
        }
        levelM = innerM; // the same decomposition once more
    }
    init = n + 64;
    work = largest + 32;
}

TEST_P (KernelFftTest, GetSizeReportsTheSizeTableForEveryOrderAndFlag)
{
    EXPECT_EQ (build().lastOrder(), kLastOrder);
    for (int order = 0; order <= kLastOrder; ++order)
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

    // Order 24 (m = 23, 256 rows of 2^15 points in every build), by hand: 192 + 2 * 8 * (1024 + 4096)
    // + (4 * 2048 + 4128) + (8 * 32768 + 32) + 4 * 2^23 bytes of spec, work 8 * 32768 + 32.
    build().getSize (24, 8, 1, &spec, &init, &work);
    EXPECT_EQ (spec, 192 + 81920 + 12320 + 262176 + 33554432);
    EXPECT_EQ (init, (1 << 24) + 64);
    EXPECT_EQ (work, 262176);
}

TEST (KernelFftSizes, BuildsDifferExactlyWhereTheirPlansDiffer)
{
    // Orders 0-29: the builds report other sizes only at order 7, orders 18 to 23 and orders 26, 27, 29.
    std::vector<int> differing;
    for (int order = 0; order <= kLastOrder; ++order)
    {
        std::vector<std::array<int, 3>> sizes;
        for (const auto& build : allFftBuilds())
        {
            std::array<int, 3> s {};
            ASSERT_EQ (build.getSize (order, 8, 0, &s[0], &s[1], &s[2]), vklStsOk);
            sizes.push_back (s);
        }
        if (sizes[0] != sizes[1] || sizes[0] != sizes[2])
            differing.push_back (order);
    }
    EXPECT_EQ (differing, (std::vector<int> { 7, 18, 19, 20, 21, 22, 23, 26, 27, 29 }));

    // From order 20 on, the AVX work buffer repeats in a cycle of four orders.
    const auto& avx = allFftBuilds()[0];
    int works[kLastOrder + 1] {};
    for (int order = 20; order <= kLastOrder; ++order)
    {
        int spec = 0, init = 0;
        avx.getSize (order, 8, 0, &spec, &init, &works[order]);
        if (order >= 24)
        {
            EXPECT_EQ (works[order], works[order - 4]) << order;
        }
    }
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
    const int beyond = kLastOrder + 1;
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
    foreignOrder.order = kLastOrder + 1;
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
    for (const int order : { 3, 5, 7, 8, 12, build().lastTableOrder, build().lastTableOrder + 1 })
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

/** Arrays for checkDirectionWith, at least `count` floats each; the large orders reuse them, since in
    a virtual machine touching fresh memory costs more than the transforms. */
struct CheckArrays
{
    explicit CheckArrays (int count) : src (count, 8), dst (count, 8), inPlace (count, 8) {}

    PlacedArray src, dst, inPlace;
};

/** Runs one direction at one order in every placement and compares each result with the reference
    result of `input`. */
void checkDirectionWith (const FftBuild& build, const FftRecord& record, int order, bool inverse,
                         const std::vector<float>& input, const std::vector<double>& reference, CheckArrays& arrays)
{
    ASSERT_EQ (record.status, vklStsOk) << "order " << order;
    const auto transform = inverse ? build.inverse : build.forward;
    const double bound = errorBound (order);

    // Out of place with src and dst at different offsets from 32-byte alignment and the caller's work
    // buffer: the reference result within the bound, src untouched, nothing written past any buffer.
    auto& src = arrays.src;
    auto& dst = arrays.dst;
    src.refill (input, 1);
    dst.prepare (static_cast<int> (input.size()), 3);
    ASSERT_EQ (transform (src.data(), dst.data(), record.spec, record.workBuffer), vklStsOk);
    const float* outOfPlace = dst.data();
    const double error = relativeError (outOfPlace, reference);
    if (std::getenv ("FFT_PRINT_ERRORS") != nullptr)
        std::printf ("%s %s order %d error %.3g bound %.3g\n", build.name.c_str(), inverse ? "inverse" : "forward", order, error, bound);
    EXPECT_LE (error, bound) << build.name << (inverse ? " inverse" : " forward") << " order " << order;
    EXPECT_TRUE (src.holds (input)) << "source changed at order " << order;
    EXPECT_TRUE (dst.tailUntouched()) << "written past N at order " << order;
    EXPECT_TRUE (record.guardsIntact()) << "written past a reported buffer size at order " << order;

    // In place, aligned or not, with the work buffer given or left to the call: the same numbers.
    struct Placement
    {
        int offset;
        bool callerWork;
    };
    auto& inPlace = arrays.inPlace;
    for (const auto placement : { Placement { 0, false }, Placement { 2, true }, Placement { 5, false } })
    {
        inPlace.refill (input, placement.offset);
        ASSERT_EQ (transform (inPlace.data(), inPlace.data(), record.spec, placement.callerWork ? record.workBuffer : nullptr), vklStsOk);
        EXPECT_TRUE (inPlace.holds (outOfPlace)) << "in place at offset " << placement.offset << " differs at order " << order;
        EXPECT_TRUE (inPlace.tailUntouched());
    }
    EXPECT_TRUE (record.guardsIntact());
}

void checkDirection (const FftBuild& build, int order, bool inverse)
{
    const auto input = noise (1 << order, static_cast<unsigned> (1000 + 2 * order + (inverse ? 1 : 0)));
    const FftRecord record (build, order, 8);
    CheckArrays arrays (1 << order);
    checkDirectionWith (build, record, order, inverse, input, inverse ? referenceInverse (input) : referenceForward (input), arrays);
}

TEST_P (KernelFftTest, ForwardMatchesDoublePrecisionReferenceAtEveryTableOrder)
{
    for (int order = 0; order <= build().lastTableOrder; ++order)
        checkDirection (build(), order, false);
}

TEST_P (KernelFftTest, InverseMatchesDoublePrecisionReferenceAtEveryTableOrder)
{
    for (int order = 0; order <= build().lastTableOrder; ++order)
        checkDirection (build(), order, true);
}

TEST_P (KernelFftTest, ScalingFlagsRoundTripAndScaleTheSpectrum)
{
    // The first blocked order scales inside its innermost blocks.
    const int orders[] = { 0, 1, 2, 4, 5, 6, 7, 8, 12, 13, build().lastTableOrder, build().lastTableOrder + 1 };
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

// ---- Blocked orders ------------------------------------------------------------------------------------

/** Every blocked order up to 24 of every build, forward and inverse, in every placement, against one
    double-precision reference per order shared by the builds (it costs more than the transforms). The
    inverse transforms the reference spectrum, rounded to floats, whose inverse is N times the signal
    up to that rounding (far below the bound). */
TEST (KernelFftBlocked, OrdersUpTo24MatchTheReferenceInEveryBuild)
{
    int firstBlocked = kLastOrder;
    for (const auto& build : allFftBuilds())
        firstBlocked = std::min (firstBlocked, build.lastTableOrder + 1);

    CheckArrays arrays (1 << 24);
    for (int order = firstBlocked; order <= 24; ++order)
    {
        const auto signal = noise (1 << order, static_cast<unsigned> (5000 + order));
        const auto forwardReference = referenceForward (signal);
        const std::vector<float> spectrum (forwardReference.begin(), forwardReference.end());
        std::vector<double> inverseReference (signal.begin(), signal.end());
        for (auto& value : inverseReference)
            value *= static_cast<double> (1 << order);
        for (const auto& build : allFftBuilds())
        {
            if (! build.canRun() || order <= build.lastTableOrder)
                continue;
            const FftRecord record (build, order, 8);
            checkDirectionWith (build, record, order, false, signal, forwardReference, arrays);
            checkDirectionWith (build, record, order, true, spectrum, inverseReference, arrays);
        }
    }
}

/** x[n] = sum of a_j cos(2 pi k_j n / N + phi_j) over a few bins, with its exact packed spectrum. */
struct SparseSignal
{
    struct Component
    {
        std::int64_t bin;
        double amplitude;
        double phase;
    };

    std::vector<Component> components;

    double valueAt (std::int64_t sample, std::int64_t n) const
    {
        double value = 0.0;
        for (const auto& c : components)
            value += c.amplitude * std::cos (2.0 * kPi * static_cast<double> ((c.bin * sample) % n) / static_cast<double> (n) + c.phase);
        return value;
    }

    /** Bin k (0 .. N/2) of the exact spectrum. */
    Complex binAt (std::int64_t k, std::int64_t n) const
    {
        Complex value = 0.0;
        for (const auto& c : components)
            if (c.bin == k)
                value += (k == 0 || 2 * k == n) ? Complex (n * c.amplitude * std::cos (c.phase), 0.0)
                                                : std::polar (n / 2.0 * c.amplitude, c.phase);
        return value;
    }
};

/** Orders 25 to 29 need up to 6 GiB and some seconds each: run with LIRADO_FFT_HUGE_ORDERS=1. The
    forward transform (out of place) is checked against the exact spectrum of a sparse signal, the inverse
    (in place, on that spectrum) against N times the signal. */
TEST (KernelFftBlocked, HugeOrdersMatchExactSpectraWhenAskedFor)
{
    if (std::getenv ("LIRADO_FFT_HUGE_ORDERS") == nullptr)
        GTEST_SKIP() << "set LIRADO_FFT_HUGE_ORDERS=1 to run orders 25 to 29";

    for (int order = 25; order <= kLastOrder; ++order)
    {
        const std::int64_t n = std::int64_t (1) << order;
        const SparseSignal signal { { { 0, 0.25, 0.0 }, { 1, 1.0, 0.3 }, { n / 4 + 3, 0.5, -1.1 }, { 77777, 0.75, 2.0 }, { n / 2, 0.125, 0.0 } } };
        std::vector<float> x (static_cast<std::size_t> (n));
        for (std::int64_t i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = static_cast<float> (signal.valueAt (i, n));

        for (const auto& build : allFftBuilds())
        {
            if (! build.canRun())
                continue;
            FftRecord record (build, order, 8);
            ASSERT_EQ (record.status, vklStsOk) << build.name << " order " << order;
            std::vector<float> y (static_cast<std::size_t> (n));
            ASSERT_EQ (build.forward (x.data(), y.data(), record.spec, record.workBuffer), vklStsOk);

            double difference = 0.0, norm = 0.0;
            for (std::int64_t k = 0; k <= n / 2; ++k)
            {
                const Complex expected = signal.binAt (k, n);
                const Complex got = k == 0 ? Complex (y[0], 0.0)
                                           : (k == n / 2 ? Complex (y[1], 0.0) : Complex (y[static_cast<std::size_t> (2 * k)], y[static_cast<std::size_t> (2 * k + 1)]));
                difference += std::norm (got - expected);
                norm += std::norm (expected);
            }
            const double forwardError = std::sqrt (difference / norm);

            ASSERT_EQ (build.inverse (y.data(), y.data(), record.spec, record.workBuffer), vklStsOk);
            difference = norm = 0.0;
            for (std::int64_t i = 0; i < n; ++i)
            {
                const double expected = static_cast<double> (n) * x[static_cast<std::size_t> (i)];
                const double d = y[static_cast<std::size_t> (i)] - expected;
                difference += d * d;
                norm += expected * expected;
            }
            const double inverseError = std::sqrt (difference / norm);
            std::printf ("%s order %d: forward error %.3g, round trip error %.3g, bound %.3g\n", build.name.c_str(), order,
                         forwardError, inverseError, errorBound (order));
            EXPECT_LE (forwardError, errorBound (order)) << build.name << " order " << order;
            EXPECT_LE (inverseError, 2.0 * errorBound (order)) << build.name << " order " << order;
            EXPECT_TRUE (record.guardsIntact()) << build.name << " order " << order;
        }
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
