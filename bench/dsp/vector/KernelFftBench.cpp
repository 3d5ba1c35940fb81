// Real forward + inverse FFT of the kernel library's builds against FFTW 3 (single precision,
// FFTW_MEASURE, one thread) and juce::dsp::FFT, for N = 256 ... 65536 and the blocked lengths 2^20 and
// 2^22, printed as times and ratios.
//
// Every timed call first restores the same random input (-1 ... 1) and then runs forward + inverse, so that
// every contender transforms the same finite data in every round (an unscaled inverse returns N times its
// input: repeated in place, the data would overflow to infinities and NaNs within a few rounds). The restore
// is the same copy of N floats for every contender; it is timed on its own ('copy') and taken off the
// contenders' times, so the times and ratios are those of the transforms. After timing, each contender's output must be finite and equal the input times its
// inverse's scale (N, or 1 for JUCE) within the transforms' rounding, or the program reports it and fails.
//
// Usage: vector_kernel_fft_bench [seconds per contender and length, default 0.5] [first order, default 8]
//                               [orders, comma-separated, default 8,9,...,16,20,22]
// LIRADO_FFT_BENCH_NO_JUCE=1 leaves out juce::dsp::FFT (its columns show "-"); a full run takes minutes,
// mostly JUCE and FFTW's planning at the largest lengths.

#include "dsp/vector/kernels/VklFft.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** Best time per call in nanoseconds: repeated batches until `seconds` have passed, fastest batch wins. */
double nanosecondsPerCall (const std::function<void()>& call, double seconds)
{
    for (int i = 0; i < 20; ++i)
        call();
    int batch = 1;
    for (;;)
    {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i)
            call();
        if (std::chrono::duration<double> (Clock::now() - start).count() > 0.01)
            break;
        batch *= 2;
    }
    double best = 1e300;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    do
    {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i)
            call();
        best = std::min (best, std::chrono::duration<double, std::nano> (Clock::now() - start).count() / batch);
    } while (Clock::now() < end);
    return best;
}

struct FloatDeleter
{
    void operator() (float* p) const { fftwf_free (p); }
};
using AlignedFloats = std::unique_ptr<float[], FloatDeleter>;

AlignedFloats alignedFloats (int count)
{
    auto* p = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<std::size_t> (count)));
    std::fill (p, p + count, 0.0f);
    return AlignedFloats (p);
}

/** One kernel-library build's forward + inverse at one order, in place on 32-byte aligned data. */
struct KernelFft
{
    using GetSize = decltype (&vkl::avx::vklFFTGetSize);
    using Init = decltype (&vkl::avx::vklFFTInit);
    using Transform = decltype (&vkl::avx::vklFFTForward);

    KernelFft (GetSize getSize, Init init, Transform forwardIn, Transform inverseIn, int order)
        : forward (forwardIn), inverse (inverseIn)
    {
        int specSize = 0, initSize = 0, workSize = 0;
        if (getSize (order, vklFFTScaleNone, 1, &specSize, &initSize, &workSize) != vklStsOk)
            return;
        specMemory.resize (static_cast<std::size_t> (specSize));
        initMemory.resize (static_cast<std::size_t> (initSize));
        workMemory.resize (static_cast<std::size_t> (workSize));
        if (init (&spec, order, vklFFTScaleNone, 1, specMemory.data(), initSize > 0 ? initMemory.data() : nullptr) != vklStsOk)
            spec = nullptr;
    }

    bool valid() const { return spec != nullptr; }

    void run (float* data)
    {
        forward (data, data, spec, workMemory.data());
        inverse (data, data, spec, workMemory.data());
    }

    Transform forward;
    Transform inverse;
    std::vector<unsigned char> specMemory, initMemory, workMemory;
    vklFFTSpec* spec = nullptr;
};

/** The orders of a comma-separated list such as "20,22"; those outside 1..24 are left out. */
std::vector<int> ordersFrom (const char* list)
{
    std::vector<int> orders;
    for (const char* p = list; *p != '\0';)
    {
        char* end = nullptr;
        const long order = std::strtol (p, &end, 10);
        if (end == p)
        {
            ++p;
            continue;
        }
        if (order >= 1 && order <= 24)
            orders.push_back (static_cast<int> (order));
        p = end;
    }
    return orders;
}
/** Largest |output[i] / scale - input[i]| over the N values, or infinity when an output is not finite. */
double worstError (const float* output, const std::vector<float>& input, double scale)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        if (! std::isfinite (output[i]))
            return HUGE_VAL;
        worst = std::max (worst, std::abs (static_cast<double> (output[i]) / scale - static_cast<double> (input[i])));
    }
    return worst;
}
} // namespace


int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 0.5;
    const int rounds = 10;
    const bool hasAvx = __builtin_cpu_supports ("avx") != 0;

    std::printf ("Real FFT, forward + inverse, in place, single precision, one thread (ns per pair, each on a freshly\n"
                 "restored input; the restore, a copy of N floats, is timed alone in 'copy' and left out of the other\n"
                 "times; ratio = time / FFTW; 'worst err' = largest |output / scale - input| of all contenders)\n");
    std::printf ("%8s %8s %10s %10s %10s %10s %10s | %8s %8s %8s %9s | %8s | %9s\n", "N", "copy", "FFTW", "JUCE", "vkl AVX",
                 "vkl SSE4.1", "vkl SSE2", "AVX/FFTW", "SSE4/FFTW", "SSE2/FFTW", "JUCE/FFTW", "JUCE/AVX", "worst err");

    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);

    const int firstOrder = argc > 2 ? std::atoi (argv[2]) : 8;
    const std::vector<int> orders = argc > 3 ? ordersFrom (argv[3]) : std::vector<int> { 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 22 };
    const char* const noJuce = std::getenv ("LIRADO_FFT_BENCH_NO_JUCE");
    const bool withJuce = noJuce == nullptr || std::string (noJuce) != "1";
    bool allCorrect = true;
    for (const int order : orders)
    {
        if (order < firstOrder)
            continue;
        const int n = 1 << order;
        std::vector<float> signal (static_cast<std::size_t> (n));
        for (auto& value : signal)
            value = distribution (generator);
        const auto restore = [&signal] (float* destination) { std::copy (signal.begin(), signal.end(), destination); };

        // FFTW: r2c then c2r. c2r destroys its input, so the spectrum is copied first (as a caller that
        // keeps its spectrum must); that copy is part of FFTW's time.
        auto fftwIn = alignedFloats (n);
        auto fftwSpectrum = alignedFloats (n + 2);
        auto fftwScratch = alignedFloats (n + 2);
        fftwf_plan forwardPlan = fftwf_plan_dft_r2c_1d (n, fftwIn.get(), reinterpret_cast<fftwf_complex*> (fftwSpectrum.get()), FFTW_MEASURE);
        fftwf_plan inversePlan = fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (fftwScratch.get()), fftwIn.get(), FFTW_MEASURE);

        // juce::dsp::FFT: real-only forward and inverse in place in a 2N buffer (the input in its first half).
        std::unique_ptr<juce::dsp::FFT> juceFft;
        std::vector<float> juceData;
        if (withJuce)
        {
            juceFft = std::make_unique<juce::dsp::FFT> (order);
            juceData.assign (static_cast<std::size_t> (2 * n), 0.0f);
        }

        KernelFft avx (vkl::avx::vklFFTGetSize, vkl::avx::vklFFTInit, vkl::avx::vklFFTForward, vkl::avx::vklFFTInverse, order);
        KernelFft sse41 (vkl::sse41::vklFFTGetSize, vkl::sse41::vklFFTInit, vkl::sse41::vklFFTForward, vkl::sse41::vklFFTInverse, order);
        KernelFft sse2 (vkl::sse2::vklFFTGetSize, vkl::sse2::vklFFTInit, vkl::sse2::vklFFTForward, vkl::sse2::vklFFTInverse, order);
        auto avxData = alignedFloats (n), sse41Data = alignedFloats (n), sse2Data = alignedFloats (n), copyData = alignedFloats (n);

        // Contender 0 is the restore alone; each of the others restores, then transforms.
        std::vector<std::function<void()>> contenders {
            [&] { restore (copyData.get()); },
            [&] {
                restore (fftwIn.get());
                fftwf_execute (forwardPlan);
                std::copy (fftwSpectrum.get(), fftwSpectrum.get() + n + 2, fftwScratch.get());
                fftwf_execute (inversePlan);
            },
            [&] {
                restore (juceData.data());
                juceFft->performRealOnlyForwardTransform (juceData.data(), true);
                juceFft->performRealOnlyInverseTransform (juceData.data());
            },
            [&] {
                restore (avxData.get());
                avx.run (avxData.get());
            },
            [&] {
                restore (sse41Data.get());
                sse41.run (sse41Data.get());
            },
            [&] {
                restore (sse2Data.get());
                sse2.run (sse2Data.get());
            },
        };
        constexpr int count = 6;
        const bool runnable[count] = { true, true, withJuce, hasAvx && avx.valid(), sse41.valid(), sse2.valid() };

        // Rounds that visit every contender in turn, so that a busy machine slows all of them alike; the
        // best time of each over all rounds counts.
        double best[count] = { 1e300, 1e300, 1e300, 1e300, 1e300, 1e300 };
        for (int round = 0; round < rounds; ++round)
            for (std::size_t c = 0; c < contenders.size(); ++c)
                if (runnable[c])
                    best[c] = std::min (best[c], nanosecondsPerCall (contenders[c], seconds / rounds));
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);

        // Each buffer now holds the output of one forward + inverse of the input: check it.
        const char* const names[count] = { "copy", "FFTW", "JUCE", "vkl AVX", "vkl SSE4.1", "vkl SSE2" };
        const float* const outputs[count] = { copyData.get(), fftwIn.get(), juceData.data(), avxData.get(), sse41Data.get(), sse2Data.get() };
        const double scales[count] = { 1.0, static_cast<double> (n), 1.0, static_cast<double> (n), static_cast<double> (n), static_cast<double> (n) };
        // Rounding of a float transform pair grows with log2 N; a wrong or unfinished transform is off by
        // about the signal's own size.
        const double tolerance = 1e-6 * order;
        double worst = 0.0;
        for (int c = 0; c < count; ++c)
        {
            if (! runnable[c])
                continue;
            const double error = worstError (outputs[c], signal, scales[c]);
            worst = std::max (worst, error);
            if (! (error <= tolerance))
            {
                std::printf ("%s at N = %d: output differs from the input by up to %g (allowed %g)\n", names[c], n, error, tolerance);
                allCorrect = false;
            }
        }

        const double copyTime = best[0];
        const auto pairTime = [&] (int c) { return runnable[c] ? best[c] - copyTime : 0.0; };
        const double fftwTime = pairTime (1), juceTime = pairTime (2), avxTime = pairTime (3), sse41Time = pairTime (4),
                     sse2Time = pairTime (5);
        if (withJuce)
            std::printf ("%8d %8.0f %10.0f %10.0f %10.0f %10.0f %10.0f | %8.2f %8.2f %8.2f %9.2f | %8.2f | %9.2g\n", n, copyTime,
                         fftwTime, juceTime, avxTime, sse41Time, sse2Time, avxTime / fftwTime, sse41Time / fftwTime,
                         sse2Time / fftwTime, juceTime / fftwTime, avxTime > 0.0 ? juceTime / avxTime : 0.0, worst);
        else
            std::printf ("%8d %8.0f %10.0f %10s %10.0f %10.0f %10.0f | %8.2f %8.2f %8.2f %9s | %8s | %9.2g\n", n, copyTime, fftwTime,
                         "-", avxTime, sse41Time, sse2Time, avxTime / fftwTime, sse41Time / fftwTime, sse2Time / fftwTime, "-", "-",
                         worst);
        std::fflush (stdout);
    }
    return allCorrect ? 0 : 1;
}
