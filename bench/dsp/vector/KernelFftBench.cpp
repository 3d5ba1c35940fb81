// Real forward + inverse FFT of the kernel library's builds against FFTW 3 (single precision,
// FFTW_MEASURE, one thread) and juce::dsp::FFT, for N = 256 ... 65536 and the blocked lengths 2^20 and
// 2^22, printed as times and ratios.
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
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 0.5;
    const int rounds = 10;
    const bool hasAvx = __builtin_cpu_supports ("avx") != 0;

    std::printf ("Real FFT, forward + inverse, in place, single precision, one thread (ns per pair; ratio = time / FFTW)\n");
    std::printf ("%8s %10s %10s %10s %10s %10s | %8s %8s %8s %9s | %10s\n", "N", "FFTW", "JUCE", "vkl AVX", "vkl SSE4.1",
                 "vkl SSE2", "AVX/FFTW", "SSE4/FFTW", "SSE2/FFTW", "JUCE/FFTW", "JUCE/AVX");

    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);

    const int firstOrder = argc > 2 ? std::atoi (argv[2]) : 8;
    const std::vector<int> orders = argc > 3 ? ordersFrom (argv[3]) : std::vector<int> { 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 22 };
    const char* const noJuce = std::getenv ("LIRADO_FFT_BENCH_NO_JUCE");
    const bool withJuce = noJuce == nullptr || std::string (noJuce) != "1";
    for (const int order : orders)
    {
        if (order < firstOrder)
            continue;
        const int n = 1 << order;
        std::vector<float> signal (static_cast<std::size_t> (n));
        for (auto& value : signal)
            value = distribution (generator);

        // FFTW: r2c then c2r. c2r destroys its input, so the spectrum is copied first (as a caller that
        // keeps its spectrum must); the copy is part of the measured time.
        auto fftwIn = alignedFloats (n);
        auto fftwSpectrum = alignedFloats (n + 2);
        auto fftwScratch = alignedFloats (n + 2);
        fftwf_plan forwardPlan = fftwf_plan_dft_r2c_1d (n, fftwIn.get(), reinterpret_cast<fftwf_complex*> (fftwSpectrum.get()), FFTW_MEASURE);
        fftwf_plan inversePlan = fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (fftwScratch.get()), fftwIn.get(), FFTW_MEASURE);
        std::copy (signal.begin(), signal.end(), fftwIn.get());

        // juce::dsp::FFT: real-only forward and inverse in place in a 2N buffer.
        std::unique_ptr<juce::dsp::FFT> juceFft;
        std::vector<float> juceData;
        if (withJuce)
        {
            juceFft = std::make_unique<juce::dsp::FFT> (order);
            juceData.assign (static_cast<std::size_t> (2 * n), 0.0f);
            std::copy (signal.begin(), signal.end(), juceData.begin());
        }

        KernelFft avx (vkl::avx::vklFFTGetSize, vkl::avx::vklFFTInit, vkl::avx::vklFFTForward, vkl::avx::vklFFTInverse, order);
        KernelFft sse41 (vkl::sse41::vklFFTGetSize, vkl::sse41::vklFFTInit, vkl::sse41::vklFFTForward, vkl::sse41::vklFFTInverse, order);
        KernelFft sse2 (vkl::sse2::vklFFTGetSize, vkl::sse2::vklFFTInit, vkl::sse2::vklFFTForward, vkl::sse2::vklFFTInverse, order);
        auto avxData = alignedFloats (n), sse41Data = alignedFloats (n), sse2Data = alignedFloats (n);
        std::copy (signal.begin(), signal.end(), avxData.get());
        std::copy (signal.begin(), signal.end(), sse41Data.get());
        std::copy (signal.begin(), signal.end(), sse2Data.get());

        std::vector<std::function<void()>> contenders {
            [&] {
                fftwf_execute (forwardPlan);
                std::copy (fftwSpectrum.get(), fftwSpectrum.get() + n + 2, fftwScratch.get());
                fftwf_execute (inversePlan);
            },
            [&] {
                juceFft->performRealOnlyForwardTransform (juceData.data(), true);
                juceFft->performRealOnlyInverseTransform (juceData.data());
            },
            [&] { avx.run (avxData.get()); },
            [&] { sse41.run (sse41Data.get()); },
            [&] { sse2.run (sse2Data.get()); },
        };
        const bool runnable[] = { true, withJuce, hasAvx && avx.valid(), sse41.valid(), sse2.valid() };

        // Rounds that visit every contender in turn, so that a busy machine slows all of them alike; the
        // best time of each over all rounds counts.
        double best[5] = { 1e300, 1e300, 1e300, 1e300, 1e300 };
        for (int round = 0; round < rounds; ++round)
            for (std::size_t c = 0; c < contenders.size(); ++c)
                if (runnable[c])
                    best[c] = std::min (best[c], nanosecondsPerCall (contenders[c], seconds / rounds));
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        const double fftwTime = best[0], juceTime = best[1];
        const double avxTime = runnable[2] ? best[2] : 0.0, sse41Time = best[3], sse2Time = best[4];

        if (withJuce)
            std::printf ("%8d %10.0f %10.0f %10.0f %10.0f %10.0f | %8.2f %8.2f %8.2f %9.2f | %10.2f\n", n, fftwTime, juceTime,
                         avxTime, sse41Time, sse2Time, avxTime / fftwTime, sse41Time / fftwTime, sse2Time / fftwTime,
                         juceTime / fftwTime, avxTime > 0.0 ? juceTime / avxTime : 0.0);
        else
            std::printf ("%8d %10.0f %10s %10.0f %10.0f %10.0f | %8.2f %8.2f %8.2f %9s | %10s\n", n, fftwTime, "-", avxTime,
                         sse41Time, sse2Time, avxTime / fftwTime, sse41Time / fftwTime, sse2Time / fftwTime, "-", "-");
        std::fflush (stdout);
    }
    return 0;
}
