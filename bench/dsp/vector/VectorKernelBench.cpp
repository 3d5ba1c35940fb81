// Each kernel-library entry at n = 4096 (in cache) in its three builds, against
// juce::FloatVectorOperations where it has the same operation, a plain scalar loop (not vectorised) or
// scalar libm, and SLEEF's eight-lane AVX functions for sine/cosine, exp and ln. After the runs a table
// gives the time ratios of this one run.
//
// Entries that work in place on values they would drift (division, square root, exp, ln) restore their
// input with a copy each iteration; every implementation of such a kernel pays the same copy.
// Run with --benchmark_repetitions=N to take the fastest of N runs of each case; the repetitions of all
// cases are interleaved in random order, so every ratio compares runs taken under the same load.
// The sizes stay cache-resident (n = 4096 floats, 16 KiB per array): copy against FloatVectorOperations
// (a memcpy) and the maximum measure the first-level cache's load and store ports as much as the code.

#include "SleefReference.h"

#include "dsp/vector/kernels/VklKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// The loops and array sizes lean on this value: it has to stay a multiple of 8 for the SLEEF loops
// (4096 = 512 * 8) and a multiple of 16 for the 64-byte allocations.
constexpr int kSize = 4096;

/** 64-byte aligned float array of kSize (or twice that for complex data). */
struct AlignedArray
{
    // std::aligned_alloc expects a size that is a multiple of the alignment: 4096 floats are 16384
    // bytes = 256 * 64, and the complex array's 8192 floats are 512 * 64. The memory comes back
    // uninitialised, so an array holds no usable values until something writes it.
    explicit AlignedArray (int count = kSize) : data (static_cast<float*> (std::aligned_alloc (64, static_cast<std::size_t> (count) * 4))), size (count) {}
    // Memory from std::aligned_alloc goes back through free, not delete[].
    ~AlignedArray() { std::free (data); }
    // The array is the sole owner of its memory; a member-wise copy would make two destructors
    // free the same pointer.
    AlignedArray (const AlignedArray&) = delete;
    AlignedArray& operator= (const AlignedArray&) = delete;

    // Draws from the caller's generator and advances it, so the contents depend on the fills made
    // before this one. The values lie in low <= x < high.
    void fillUniform (std::mt19937& generator, float low, float high)
    {
        std::uniform_real_distribution<float> distribution (low, high);
        // Runs to size rather than kSize, so the complex array gets all of its 8192 floats.
        for (int i = 0; i < size; ++i)
            data[i] = distribution (generator);
    }

    float* data;
    int size;
};

// Inputs and outputs shared by the cases. The source arrays are filled once and then only read,
// while work and the out arrays are overwritten by the kernels, so work carries its values from
// one iteration, and one case, into the next.
struct Data
{
    Data()
    {
        // The fixed seed gives the same inputs in every run of the program. Reordering, adding or
        // removing a fill below changes the values of the arrays filled after it.
        std::mt19937 generator (4096);
        a.fillUniform (generator, -1.0f, 1.0f);
        b.fillUniform (generator, -1.0f, 1.0f);
        // Serves as divisor and as argument of sqrt and ln. The lower bound of 0.01 keeps it away
        // from zero, so quotients and logarithms stay finite and no square root sees a negative
        // number.
        positive.fillUniform (generator, 0.01f, 100.0f);
        // Within +-80 the results stay normal floats: exp (80) is about 5.5e34, below the largest
        // float of about 3.4e38, and exp (-80) is about 1.8e-35, above the smallest normal one of
        // about 1.2e-38.
        expArguments.fillUniform (generator, -80.0f, 80.0f);
        angles.fillUniform (generator, -100.0f, 100.0f);
        complexValues.fillUniform (generator, -10.0f, 10.0f);
        work.fillUniform (generator, -1.0f, 1.0f);
        // As the factor of mul this leaves work as it is, however many iterations run.
        std::fill (ones.data, ones.data + kSize, 1.0f);
    }

    // out and out2 are not filled by the constructor, so a kernel that reads its destination has
    // to restore it first, as div, sqrt, exp and ln do.
    AlignedArray a, b, positive, expArguments, angles, work, out, out2, ones;
    // Holds kSize complex numbers as interleaved pairs: number i has its real part at 2 * i and
    // its imaginary part at 2 * i + 1.
    AlignedArray complexValues { 2 * kSize };
};

// The instance is built on the first call. kernels() makes that call before any case is
// registered, so the random fills are not part of a measured time.
Data& data()
{
    static Data instance;
    return instance;
}

// Plain scalar loops: kept out of the vectoriser so they are what the name says.
#define VKLBENCH_SCALAR __attribute__ ((noinline, optimize ("no-tree-vectorize")))

VKLBENCH_SCALAR void scalarZero (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = 0.0f; }
VKLBENCH_SCALAR void scalarAddConstant (float c, float* x, int n) { for (int i = 0; i < n; ++i) x[i] += c; }
VKLBENCH_SCALAR void scalarMulConstant (float c, float* x, int n) { for (int i = 0; i < n; ++i) x[i] *= c; }
VKLBENCH_SCALAR void scalarAdd (const float* s, float* x, int n) { for (int i = 0; i < n; ++i) x[i] += s[i]; }
VKLBENCH_SCALAR void scalarSub (const float* s, float* x, int n) { for (int i = 0; i < n; ++i) x[i] -= s[i]; }
VKLBENCH_SCALAR void scalarMul (const float* s, float* x, int n) { for (int i = 0; i < n; ++i) x[i] *= s[i]; }
VKLBENCH_SCALAR void scalarMulAdd (const float* p, const float* q, float* x, int n) { for (int i = 0; i < n; ++i) x[i] += p[i] * q[i]; }
// The divisor comes first and the dividend is overwritten: d = 2 and x = 6 leave 3 in x.
VKLBENCH_SCALAR void scalarDiv (const float* d, float* x, int n) { for (int i = 0; i < n; ++i) x[i] /= d[i]; }
VKLBENCH_SCALAR void scalarSqrt (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = std::sqrt (x[i]); }
VKLBENCH_SCALAR void scalarAbs (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = std::fabs (x[i]); }
// The comparison is false when either side is NaN, and then x[i] stays: a NaN in s is ignored, one
// already in x is kept.
VKLBENCH_SCALAR void scalarMaxElementwise (const float* s, float* x, int n) { for (int i = 0; i < n; ++i) x[i] = s[i] > x[i] ? s[i] : x[i]; }
// Values below level become value and a value equal to level stays: with both at -0.5, -0.8 turns
// into -0.5 while 0.3 is untouched. A NaN fails the comparison and is replaced too.
VKLBENCH_SCALAR void scalarThresholdLessThan (float* x, int n, float level, float value) { for (int i = 0; i < n; ++i) x[i] = level <= x[i] ? x[i] : value; }
// std::exp on a float selects the single-precision overload, so the libm time is that of the float
// function; the same holds for std::log, std::sin, std::cos and std::atan2 below.
VKLBENCH_SCALAR void scalarExp (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = std::exp (x[i]); }
VKLBENCH_SCALAR void scalarLn (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = std::log (x[i]); }
VKLBENCH_SCALAR void scalarSinCos (const float* x, float* s, float* c, int n) { for (int i = 0; i < n; ++i) { s[i] = std::sin (x[i]); c[i] = std::cos (x[i]); } }
// Squares without scaling first, which suits the benchmark's range: parts within +-10 give a sum
// of at most 200.
VKLBENCH_SCALAR void scalarMagnitude (const float* z, float* m, int n) { for (int i = 0; i < n; ++i) m[i] = std::sqrt (z[2 * i] * z[2 * i] + z[2 * i + 1] * z[2 * i + 1]); }
// atan2 takes the imaginary part first and uses both signs, so the angle covers -pi to pi: re =
// -1, im = 1 gives 3/4 pi, where a plain arctangent of im / re would give -1/4 pi.
VKLBENCH_SCALAR void scalarPhase (const float* z, float* p, int n) { for (int i = 0; i < n; ++i) p[i] = std::atan2 (z[2 * i + 1], z[2 * i]); }
// Sums in double and rounds to float once at the end, unlike the dot product and norm below, which
// accumulate in float.
VKLBENCH_SCALAR float scalarMean (const float* x, int n) { double s = 0; for (int i = 0; i < n; ++i) s += x[i]; return static_cast<float> (s / n); }
VKLBENCH_SCALAR float scalarDot (const float* p, const float* q, int n) { float s = 0; for (int i = 0; i < n; ++i) s += p[i] * q[i]; return s; }
VKLBENCH_SCALAR float scalarNormL2 (const float* x, int n) { float s = 0; for (int i = 0; i < n; ++i) s += x[i] * x[i]; return std::sqrt (s); }
// Starts from x[0], so n must be at least 1; starting from 0 would give a wrong result for
// all-negative input.
VKLBENCH_SCALAR float scalarMax (const float* x, int n) { float m = x[0]; for (int i = 1; i < n; ++i) m = x[i] > m ? x[i] : m; return m; }
// Multiplies two packed spectra into d. The first two elements are independent real values, and
// the rest are (re, im) pairs: s = {2, 3, 1, 2} and d = {5, 7, 3, 4} give {10, 21, -5, 10}, as (1
// + 2i)(3 + 4i) = -5 + 10i. n must be at least 2.
VKLBENCH_SCALAR void scalarMulPacked (const float* s, float* d, int n)
{
    d[0] *= s[0];
    d[1] *= s[1];
    for (int i = 2; i + 1 < n; i += 2)
    {
        // Held back until the imaginary part is done, because that still needs the old d[i].
        const float re = s[i] * d[i] - s[i + 1] * d[i + 1];
        d[i + 1] = d[i] * s[i + 1] + d[i + 1] * s[i];
        d[i] = re;
    }
}
// Sample standard deviation (divisor n - 1) from one pass over the data. For 1, 2, 3 the sums are
// s1 = 6 and s2 = 14, so (3 * 14 - 36) / (3 * 2) = 1 and the root is 1. With n = 1 the quotient is
// 0 / 0, so n must be at least 2.
VKLBENCH_SCALAR float scalarStdDev (const float* x, int n)
{
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i)
    {
        s1 += x[i];
        // The cast comes before the multiplication, so the square is formed in double and not
        // rounded to float first.
        s2 += static_cast<double> (x[i]) * x[i];
    }
    return static_cast<float> (std::sqrt ((n * s2 - s1 * s1) / (static_cast<double> (n) * (n - 1))));
}

// Copies kSize floats whatever the array's own size. The two arrays must not overlap, as memcpy
// requires.
void restore (float* work, const float* from) { std::memcpy (work, from, kSize * 4); }

/** Implementations of one kernel by label: "avx", "sse41", "sse2", "juce", "scalar", "libm", "sleef u10", "sleef u35". */
using Implementations = std::vector<std::pair<std::string, std::function<void()>>>;

// Turns each build's lambda, which has a type of its own, into the common label and std::function
// pair, so the three can stand in one initialiser list.
template <typename Build>
Implementations::value_type vklEntry (const char* label, Build run) { return { label, run }; }

// The three namespaces use the same function names, so each lambda opens just its own and the one
// expression resolves to a different build in each. The lambdas capture nothing, which is why
// expressions call data() instead of using d. An expression may hold several statements, but a
// comma outside parentheses would split the macro argument.
#define VKLBENCH_BUILDS(expression)                                                                     \
    vklEntry ("avx", [] { using namespace vkl::avx; expression; }),                                     \
        vklEntry ("sse41", [] { using namespace vkl::sse41; expression; }),                             \
        vklEntry ("sse2", [] { using namespace vkl::sse2; expression; })

// Builds the table that drives both registration and the ratio printout. The labels are keys:
// main() derives the CPU check from them and printRatios() looks times up by them, so a renamed
// label has to change there as well. Kernels without a counterpart simply lack that entry.
std::vector<std::pair<std::string, Implementations>> kernels()
{
    using FVO = juce::FloatVectorOperations;
    // Refers to the static instance, so the lambdas that capture d stay valid after this function
    // has returned.
    auto& d = data();
    // Takes up the results of kernels that return one number. Being static, it can be used in the
    // macro's lambdas without a capture.
    static float sink = 0;

    return {
        { "zero", { VKLBENCH_BUILDS (vklZero (data().out.data, kSize)),
                    { "juce", [&d] { FVO::clear (d.out.data, kSize); } },
                    { "scalar", [&d] { scalarZero (d.out.data, kSize); } } } },
        { "copy", { VKLBENCH_BUILDS (vklCopy (data().a.data, data().out.data, kSize * 4)),
                    { "juce", [&d] { FVO::copy (d.out.data, d.a.data, kSize); } },
                    { "scalar", [&d] { std::memcpy (d.out.data, d.a.data, kSize * 4); } } } },
        { "addConstant", { VKLBENCH_BUILDS (vklAddConstant (1.0e-7f, data().work.data, kSize)),
                           { "juce", [&d] { FVO::add (d.work.data, 1.0e-7f, kSize); } },
                           { "scalar", [&d] { scalarAddConstant (1.0e-7f, d.work.data, kSize); } } } },
        { "mulConstant", { VKLBENCH_BUILDS (vklMulConstant (1.0000001f, data().work.data, kSize)),
                           { "juce", [&d] { FVO::multiply (d.work.data, 1.0000001f, kSize); } },
                           { "scalar", [&d] { scalarMulConstant (1.0000001f, d.work.data, kSize); } } } },
        { "add", { VKLBENCH_BUILDS (vklAdd (data().a.data, data().work.data, kSize)),
                   { "juce", [&d] { FVO::add (d.work.data, d.a.data, kSize); } },
                   { "scalar", [&d] { scalarAdd (d.a.data, d.work.data, kSize); } } } },
        { "sub", { VKLBENCH_BUILDS (vklSub (data().a.data, data().work.data, kSize)),
                   { "juce", [&d] { FVO::subtract (d.work.data, d.a.data, kSize); } },
                   { "scalar", [&d] { scalarSub (d.a.data, d.work.data, kSize); } } } },
        { "mul", { VKLBENCH_BUILDS (vklMul (data().ones.data, data().work.data, kSize)),
                   { "juce", [&d] { FVO::multiply (d.work.data, d.ones.data, kSize); } },
                   { "scalar", [&d] { scalarMul (d.ones.data, d.work.data, kSize); } } } },
        { "mulAdd", { VKLBENCH_BUILDS (vklMulAdd (data().a.data, data().b.data, data().work.data, kSize)),
                      { "juce", [&d] { FVO::addWithMultiply (d.work.data, d.a.data, d.b.data, kSize); } },
                      { "scalar", [&d] { scalarMulAdd (d.a.data, d.b.data, d.work.data, kSize); } } } },
        { "abs", { VKLBENCH_BUILDS (vklAbs (data().work.data, kSize)),
                   { "juce", [&d] { FVO::abs (d.work.data, d.work.data, kSize); } },
                   { "scalar", [&d] { scalarAbs (d.work.data, kSize); } } } },
        { "maxElementwise", { VKLBENCH_BUILDS (vklMaxElementwise (data().a.data, data().work.data, kSize)),
                              { "juce", [&d] { FVO::max (d.work.data, d.work.data, d.a.data, kSize); } },
                              { "scalar", [&d] { scalarMaxElementwise (d.a.data, d.work.data, kSize); } } } },
        { "max (no index)", { VKLBENCH_BUILDS (float m; vklMaxIndex (data().a.data, kSize, &m, nullptr); sink += m),
                              { "juce", [&d] { sink += FVO::findMaximum (d.a.data, kSize); } },
                              { "scalar", [&d] { sink += scalarMax (d.a.data, kSize); } } } },
        { "maxIndex", { VKLBENCH_BUILDS (float m; int index; vklMaxIndex (data().a.data, kSize, &m, &index); sink += m + static_cast<float> (index)),
                        { "scalar", [&d] { sink += scalarMax (d.a.data, kSize); } } } },
        { "thresholdLessThan", { VKLBENCH_BUILDS (vklThresholdLessThan (data().work.data, kSize, -0.5f, -0.5f)),
                                 { "scalar", [&d] { scalarThresholdLessThan (d.work.data, kSize, -0.5f, -0.5f); } } } },
        { "div", { VKLBENCH_BUILDS (restore (data().out.data, data().a.data); vklDiv (data().positive.data, data().out.data, kSize)),
                   { "scalar", [&d] { restore (d.out.data, d.a.data); scalarDiv (d.positive.data, d.out.data, kSize); } } } },
        { "sqrt", { VKLBENCH_BUILDS (restore (data().out.data, data().positive.data); vklSqrt (data().out.data, kSize)),
                    { "scalar", [&d] { restore (d.out.data, d.positive.data); scalarSqrt (d.out.data, kSize); } } } },
        { "exp", { VKLBENCH_BUILDS (restore (data().out.data, data().expArguments.data); vklExp (data().out.data, kSize)),
                   { "libm", [&d] { restore (d.out.data, d.expArguments.data); scalarExp (d.out.data, kSize); } },
                   { "sleef u10", [&d] { restore (d.out.data, d.expArguments.data); vklbench::sleefExpU10 (d.out.data, d.out.data, kSize); } } } },
        { "ln", { VKLBENCH_BUILDS (restore (data().out.data, data().positive.data); vklLn (data().out.data, kSize)),
                  { "libm", [&d] { restore (d.out.data, d.positive.data); scalarLn (d.out.data, kSize); } },
                  { "sleef u10", [&d] { restore (d.out.data, d.positive.data); vklbench::sleefLnU10 (d.out.data, d.out.data, kSize); } },
                  { "sleef u35", [&d] { restore (d.out.data, d.positive.data); vklbench::sleefLnU35 (d.out.data, d.out.data, kSize); } } } },
        { "sinCos", { VKLBENCH_BUILDS (vklSinCos (data().angles.data, data().out.data, data().out2.data, kSize)),
                      { "libm", [&d] { scalarSinCos (d.angles.data, d.out.data, d.out2.data, kSize); } },
                      { "sleef u10", [&d] { vklbench::sleefSinCosU10 (d.angles.data, d.out.data, d.out2.data, kSize); } },
                      { "sleef u35", [&d] { vklbench::sleefSinCosU35 (d.angles.data, d.out.data, d.out2.data, kSize); } } } },
        { "magnitude", { VKLBENCH_BUILDS (vklMagnitude (data().complexValues.data, data().out.data, kSize)),
                         { "scalar", [&d] { scalarMagnitude (d.complexValues.data, d.out.data, kSize); } } } },
        { "phase", { VKLBENCH_BUILDS (vklPhase (data().complexValues.data, data().out.data, kSize)),
                     { "libm", [&d] { scalarPhase (d.complexValues.data, d.out.data, kSize); } } } },
        { "mean", { VKLBENCH_BUILDS (float m; vklMean (data().a.data, kSize, &m, 1); sink += m),
                    { "scalar", [&d] { sink += scalarMean (d.a.data, kSize); } } } },
        { "stdDev", { VKLBENCH_BUILDS (float m; vklStdDev (data().a.data, kSize, &m, 1); sink += m),
                      { "scalar", [&d] { sink += scalarStdDev (d.a.data, kSize); } } } },
        { "dot", { VKLBENCH_BUILDS (float m; vklDot (data().a.data, data().b.data, kSize, &m); sink += m),
                   { "scalar", [&d] { sink += scalarDot (d.a.data, d.b.data, kSize); } } } },
        { "normL2", { VKLBENCH_BUILDS (float m; vklNormL2 (data().a.data, kSize, &m); sink += m),
                      { "scalar", [&d] { sink += scalarNormL2 (d.a.data, kSize); } } } },
        { "mulPacked", { VKLBENCH_BUILDS (vklMulPacked (data().ones.data, data().work.data, kSize)),
                         { "scalar", [&d] { scalarMulPacked (d.ones.data, d.work.data, kSize); } } } },
    };
}

/** Console output as usual, and the time per iteration of every run kept for the ratio table. */
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Called by the library as results arrive, possibly several times for one case when there are
    // repetitions, so the map is updated with a running minimum before the runs go on to the
    // console.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Process CPU time, and with repetitions the fastest run: on a shared machine wall time and the
        // slower runs mostly measure the neighbours.
        for (const auto& run : runs)
        {
            // Repetitions also produce aggregate rows such as mean and standard deviation; taken
            // as times, a small deviation would win the minimum.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // function_name is the registered "kernel/label" without the suffixes the library adds
            // for settings such as repetitions, so the key matches the lookup in printRatios().
            // emplace leaves an existing entry alone; the next step then lowers it if this run was
            // faster, so 310, 295, 302 ends as 295.
            const auto [entry, inserted] = nanoseconds.emplace (run.run_name.function_name, run.GetAdjustedCPUTime());
            if (! inserted && run.GetAdjustedCPUTime() < entry->second)
                entry->second = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Keyed by "kernel/label", for example "exp/sleef u10"; read by main() once the runs are over.
    std::map<std::string, double> nanoseconds;
};

// Walks the table for its row order and takes the times from ns.
void printRatios (const std::vector<std::pair<std::string, Implementations>>& table, const std::map<std::string, double>& ns)
{
    // Returns 0 for a case that did not run, whether it has no entry, was filtered out on the
    // command line or needs instructions this processor lacks. ratio() shows that as "-".
    const auto time = [&ns] (const std::string& kernel, const std::string& label) {
        const auto found = ns.find (kernel + "/" + label);
        return found != ns.end() ? found->second : 0.0;
    };
    // Both forms are nine characters wide to keep the columns aligned: 600 ns over 300 ns prints
    // as "2.00x" padded on the left, and a missing time on either side prints "-" instead of
    // dividing by zero.
    const auto ratio = [] (double numerator, double denominator) {
        char text[32];
        if (numerator <= 0 || denominator <= 0)
            std::snprintf (text, sizeof (text), "%9s", "-");
        else
            std::snprintf (text, sizeof (text), "%8.2fx", numerator / denominator);
        return std::string (text);
    };

    std::printf ("\nTime ratios at n = %d (one run; > 1 means the kernel-library build is faster):\n", kSize);
    std::printf ("%-18s %9s %9s %9s | %9s %9s %9s | %9s %9s %9s | %9s %9s\n", "kernel", "avx ns", "sse41 ns", "sse2 ns",
                 "juce/avx", "juce/sse41", "juce/sse2", "scalar/avx", "libm/avx", "libm/sse2", "u10/avx", "u35/avx");
    for (const auto& [kernel, implementations] : table)
    {
        (void) implementations;
        const double avx = time (kernel, "avx"), sse41 = time (kernel, "sse41"), sse2 = time (kernel, "sse2");
        const double juce = time (kernel, "juce"), scalar = time (kernel, "scalar"), libm = time (kernel, "libm");
        // SLEEF columns: SLEEF's time over the AVX build's (>= 1/1.5 meets "within 1.5x of SLEEF").
        std::printf ("%-18s %9.0f %9.0f %9.0f | %s %s %s | %s %s %s | %s %s\n", kernel.c_str(), avx, sse41, sse2,
                     ratio (juce, avx).c_str(), ratio (juce, sse41).c_str(), ratio (juce, sse2).c_str(),
                     ratio (scalar, avx).c_str(), ratio (libm, avx).c_str(), ratio (libm, sse2).c_str(),
                     ratio (time (kernel, "sleef u10"), avx).c_str(), ratio (time (kernel, "sleef u35"), avx).c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Repetitions of all cases are interleaved in random order unless the command line says otherwise: on
    // a shared machine the load drifts, and a kernel and its reference timed minutes apart give ratios
    // that mostly measure the drift.
    std::vector<char*> arguments (argv, argv + argc);
    // A named string, because the argument list holds a pointer to its characters and needs it
    // alive and writable during Initialize.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    bool interleavingGiven = false;
    // rfind with position 0 tests for a prefix, so the flag counts as given with whatever value
    // follows it, and =false on the command line is respected.
    for (int i = 1; i < argc; ++i)
        interleavingGiven |= std::string (argv[i]).rfind ("--benchmark_enable_random_interleaving", 0) == 0;
    if (! interleavingGiven)
        arguments.push_back (interleaving.data());
    // Counted before the terminating null pointer is added: like argv, the list ends in a null
    // entry that the count leaves out.
    int argumentCount = static_cast<int> (arguments.size());
    arguments.push_back (nullptr);
    benchmark::Initialize (&argumentCount, arguments.data());
    const bool avxAvailable = __builtin_cpu_supports ("avx") != 0;
    const auto table = kernels();
    for (const auto& [kernel, implementations] : table)
    {
        for (const auto& [label, run] : implementations)
        {
            // The SLEEF loops use AVX registers as well, so they need the same check as the avx
            // build; on a processor without AVX they would stop the program with an illegal
            // instruction.
            const bool needsAvx = label == "avx" || label.rfind ("sleef", 0) == 0;
            const bool needsSse41 = label == "sse41";
            if ((needsAvx && ! avxAvailable) || (needsSse41 && ! __builtin_cpu_supports ("sse4.1")))
                continue;
            // The name has to keep the form kernel + "/" + label that printRatios() looks up. The
            // init capture gives the benchmark its own copy of the function, and C++17 does not
            // allow a structured binding to be captured directly.
            benchmark::RegisterBenchmark ((kernel + "/" + label).c_str(), [run = run] (benchmark::State& state) {
                for (auto iteration : state)
                {
                    run();
                    // Makes the compiler treat memory as read and changed here, so it cannot drop
                    // stores that a later iteration would overwrite.
                    benchmark::ClobberMemory();
                }
                // Counts kSize elements per iteration, which for magnitude and phase means complex
                // numbers, not floats.
                state.SetItemsProcessed (state.iterations() * kSize);
            });
        }
    }

    RecordingReporter reporter;
    // Runs the cases and fills the reporter's map, so the ratios can only be printed after it
    // returns.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printRatios (table, reporter.nanoseconds);
    benchmark::Shutdown();
    return 0;
}
