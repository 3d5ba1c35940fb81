#pragma once

#include "dsp/vector/kernels/VklKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vkltest
{
/** One instruction-set build of the kernel library as the tests see it: its entries and whether this
    processor can run it (decided with the compiler's own CPU detection, independent of the library). */
struct KernelBuild
{
    std::string name;
    bool (*canRun)();
    decltype (&vkl::avx::vklMulAddKernel) mulAddKernel;
    decltype (&vkl::avx::vklDivKernel) divKernel;
    decltype (&vkl::avx::vklSqrtKernel) sqrtKernel;
    decltype (&vkl::avx::vklSumKernel) sumKernel;
    decltype (&vkl::avx::vklSumBlocked) sumBlocked;
    decltype (&vkl::avx::vklSumDouble) sumDouble;
    decltype (&vkl::avx::vklMaxKernel) maxKernel;
    decltype (&vkl::avx::vklMinKernel) minKernel;
    decltype (&vkl::avx::vklCopy) copy;
    decltype (&vkl::avx::vklMulAdd) mulAdd;
    decltype (&vkl::avx::vklDiv) div;
    decltype (&vkl::avx::vklSqrt) sqrt;
    decltype (&vkl::avx::vklMean) mean;
    decltype (&vkl::avx::vklZero) zero;
    decltype (&vkl::avx::vklThresholdLessThan) thresholdLessThan;
    decltype (&vkl::avx::vklThresholdGreaterThan) thresholdGreaterThan;
    decltype (&vkl::avx::vklAddConstant) addConstant;
    decltype (&vkl::avx::vklMulConstant) mulConstant;
    decltype (&vkl::avx::vklAdd) add;
    decltype (&vkl::avx::vklSub) sub;
    decltype (&vkl::avx::vklMul) mul;
    decltype (&vkl::avx::vklAbs) abs;
    decltype (&vkl::avx::vklMagnitude) magnitude;
    decltype (&vkl::avx::vklExp) exp;
    decltype (&vkl::avx::vklLn) ln;
    decltype (&vkl::avx::vklStdDev) stdDev;
    decltype (&vkl::avx::vklMaxIndex) maxIndex;
    decltype (&vkl::avx::vklMinIndex) minIndex;
    decltype (&vkl::avx::vklMaxElementwise) maxElementwise;
    decltype (&vkl::avx::vklPhase) phase;
    decltype (&vkl::avx::vklDot) dot;
    decltype (&vkl::avx::vklMulPacked) mulPacked;
    decltype (&vkl::avx::vklNormL2) normL2;
    decltype (&vkl::avx::vklSinCos) sinCos;
    bool countCheckedFirstBySinCos;
};

#define VKLTEST_BUILD(ns, label, runnable, countFirst)                                                 \
    KernelBuild                                                                                        \
    {                                                                                                  \
        label, runnable, &vkl::ns::vklMulAddKernel, &vkl::ns::vklDivKernel, &vkl::ns::vklSqrtKernel,   \
            &vkl::ns::vklSumKernel, &vkl::ns::vklSumBlocked, &vkl::ns::vklSumDouble,                   \
            &vkl::ns::vklMaxKernel, &vkl::ns::vklMinKernel, &vkl::ns::vklCopy, &vkl::ns::vklMulAdd,     \
            &vkl::ns::vklDiv, &vkl::ns::vklSqrt, &vkl::ns::vklMean, &vkl::ns::vklZero,                 \
            &vkl::ns::vklThresholdLessThan, &vkl::ns::vklThresholdGreaterThan, &vkl::ns::vklAddConstant, \
            &vkl::ns::vklMulConstant, &vkl::ns::vklAdd, &vkl::ns::vklSub, &vkl::ns::vklMul,            \
            &vkl::ns::vklAbs, &vkl::ns::vklMagnitude, &vkl::ns::vklExp, &vkl::ns::vklLn,               \
            &vkl::ns::vklStdDev, &vkl::ns::vklMaxIndex, &vkl::ns::vklMinIndex,                         \
            &vkl::ns::vklMaxElementwise, &vkl::ns::vklPhase, &vkl::ns::vklDot, &vkl::ns::vklMulPacked, \
            &vkl::ns::vklNormL2, &vkl::ns::vklSinCos, countFirst                                       \
    }

/** The builds this processor can run. */
inline std::vector<const KernelBuild*> runnableBuilds();

inline const std::vector<KernelBuild>& allBuilds()
{
    static const std::vector<KernelBuild> builds {
        VKLTEST_BUILD (avx, "Avx", [] { return __builtin_cpu_supports ("avx") != 0; }, true),
        VKLTEST_BUILD (sse41, "Sse41", [] { return __builtin_cpu_supports ("sse4.1") != 0; }, false),
        VKLTEST_BUILD (sse2, "Sse2", [] { return __builtin_cpu_supports ("sse2") != 0; }, false),
    };
    return builds;
}

inline std::vector<const KernelBuild*> runnableBuilds()
{
    std::vector<const KernelBuild*> runnable;
    for (const auto& b : allBuilds())
        if (b.canRun())
            runnable.push_back (&b);
    return runnable;
}

/** True when the opt-in exhaustive sweeps were asked for (VKL_EXHAUSTIVE=1 in the environment). */
inline bool exhaustiveSweepsRequested()
{
    const char* value = std::getenv ("VKL_EXHAUSTIVE");
    return value != nullptr && std::string (value) == "1";
}

/** Fixture base for tests run once per build; skips builds this processor cannot run. */
class PerBuildTest : public ::testing::TestWithParam<KernelBuild>
{
protected:
    void SetUp() override
    {
        if (! GetParam().canRun())
            GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " build";
    }

    const KernelBuild& build() const { return GetParam(); }
};

/** Prints a build by its name in test output. */
inline void PrintTo (const KernelBuild& build, std::ostream* os) { *os << build.name; }

inline std::string buildName (const ::testing::TestParamInfo<KernelBuild>& info) { return info.param.name; }

/** Float array at a chosen offset (in floats) from a 64-byte boundary, with guard words on both sides
    that must survive every call. */
class GuardedArray
{
public:
    static constexpr int guardFloats = 16;
    static constexpr std::uint32_t guardBits = 0x7FA5A5A5u;

    GuardedArray (int count, int offsetInFloats) : size (count)
    {
        const std::size_t total = static_cast<std::size_t> (count + offsetInFloats + 2 * guardFloats + 16);
        storage = static_cast<float*> (std::aligned_alloc (64, ((total * 4 + 63) / 64) * 64));
        start = storage + guardFloats + offsetInFloats;
        for (std::size_t i = 0; i < total; ++i)
            std::memcpy (storage + i, &guardBits, 4);
    }

    ~GuardedArray() { std::free (storage); }

    GuardedArray (const GuardedArray&) = delete;
    GuardedArray& operator= (const GuardedArray&) = delete;

    float* data() { return start; }
    float& operator[] (int i) { return start[i]; }
    int count() const { return size; }

    void fill (const std::vector<float>& values) { std::memcpy (start, values.data(), values.size() * 4); }
    std::vector<float> toVector() const { return { start, start + size }; }

    bool guardsIntact() const
    {
        for (int i = 1; i <= guardFloats; ++i)
            if (bitsAt (start - i) != guardBits || bitsAt (start + size - 1 + i) != guardBits)
                return false;
        return true;
    }

private:
    static std::uint32_t bitsAt (const float* p)
    {
        std::uint32_t bits;
        std::memcpy (&bits, p, 4);
        return bits;
    }

    float* storage = nullptr;
    float* start = nullptr;
    int size;
};

inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, 4);
    return bits;
}

inline float floatFromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

/** Error of `got` against the exact value `reference`, in units in the last place of single precision
    at the reference's magnitude. Infinite when exactly one of them is not finite. */
inline double ulpError (float got, double reference)
{
    if (std::isnan (reference))
        return std::isnan (got) ? 0.0 : std::numeric_limits<double>::infinity();
    if (std::isinf (reference) || std::isinf (got))
        return (static_cast<double> (got) == reference) ? 0.0 : std::numeric_limits<double>::infinity();

    const double magnitude = std::fabs (reference);
    int exponent = 0;
    std::frexp (magnitude, &exponent); // magnitude = m * 2^exponent, m in [0.5, 1)
    const int ulpExponent = std::max (exponent - 24, -149);
    return std::fabs (static_cast<double> (got) - reference) / std::ldexp (1.0, ulpExponent);
}

/** Seeded xorshift generator: the same seed gives the same values everywhere. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    /** Uniform in [low, high). */
    double uniform (double low, double high)
    {
        return low + (high - low) * static_cast<double> (next() >> 11) * (1.0 / 9007199254740992.0);
    }

    /** A float with a uniformly chosen exponent in [minExponent, maxExponent] and random sign. */
    float logUniform (int minExponent, int maxExponent, bool positiveOnly = false)
    {
        const auto exponent = minExponent + static_cast<int> (next() % static_cast<std::uint64_t> (maxExponent - minExponent + 1));
        const auto value = static_cast<float> (std::ldexp (uniform (1.0, 2.0), exponent));
        return (positiveOnly || (next() & 1) == 0) ? value : -value;
    }

private:
    std::uint64_t state;
};
} // namespace vkltest
