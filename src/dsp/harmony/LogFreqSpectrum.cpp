/*
 * Turns sample blocks into magnitudes on a logarithmic frequency axis. Init does the costly part:
 * it obtains one sparse weight kernel per log bin, shared between instances of equal settings, and
 * creates this instance's own FFT and work buffer. Process then needs only one transform and one
 * short dot product per log bin. A failed Init leaves the instance empty, and Process then returns
 * without writing to its output.
 */
#include "dsp/harmony/LogFreqSpectrum.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace
{
constexpr double pi = 3.14159265358979323846;

float logBase2 (float x) noexcept
{
    return std::log (x) / std::log (2.0f);
}

bool haveSameSettings (const LogFreqSpectrum::Params& a, const LogFreqSpectrum::Params& b) noexcept
{
    // Compares every setting that the kernels are built from. The floats must match exactly, so a
    // slightly different sample rate gets kernels of its own.
    return a.sampleRate == b.sampleRate && a.minFrequency == b.minFrequency && a.numOctaves == b.numOctaves
           && a.binsPerSemitone == b.binsPerSemitone && a.blockLength == b.blockLength && a.oversampling == b.oversampling;
}
} // namespace

int LogFreqSpectrum::Params::getNumOfBins() const noexcept
{
    // Adding 0.5 before truncation rounds to the nearest integer: 3 octaves at 3 bins per semitone
    // give 108.5, hence 108.
    return static_cast<int> (numOctaves * 12.f * static_cast<float> (binsPerSemitone) + 0.5f);
}

float LogFreqSpectrum::Params::getBinOfFrequency (float frequencyHz) const noexcept
{
    return static_cast<float> (12 * binsPerSemitone) * logBase2 (frequencyHz / minFrequency);
}

LogFreqSpectrum::~LogFreqSpectrum()
{
    release();
}

void LogFreqSpectrum::release() noexcept
{
    // Gives up only this instance's share; other instances with the same settings keep the kernels
    // alive.
    kernels.reset();
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    fft = nullptr;
    magnitudes = Vector<float>();
    numBins = 0;
    blockLength = 0;
}

bool LogFreqSpectrum::Init (const Params& params)
{
    // Runs before the argument check, so a rejected block length also discards the earlier setup.
    release();

    if (! vmrf::areFftArgumentsValid (params.blockLength, 1, vmrfWindowHann))
        throw std::invalid_argument ("blockLength");

    // Held in a local until the FFT exists, so a throw in between leaves the members in their
    // released state.
    auto newKernels = findOrBuildKernels (params);
    const int length = params.blockLength;

    CvmrfFFT_If* newFft = nullptr;
    if (vmrfFFTCreateInstance (newFft, length, 1, vmrfWindowHann) != 0 || newFft == nullptr)
        throw std::invalid_argument ("blockLength");

    kernels = std::move (newKernels);
    fft = newFft;
    try
    {
        magnitudes = Vector<float> (length);
    }
    catch (...)
    {
        // The FFT is a raw pointer owned by this instance; releasing here keeps a failed
        // allocation from leaving a half-initialised object.
        release();
        throw;
    }
    numBins = params.getNumOfBins();
    blockLength = length;
    return true;
}

std::shared_ptr<const LogFreqSpectrum::Kernels> LogFreqSpectrum::findOrBuildKernels (const Params& params)
{
    // The key detection and the chord recognition each build several spectra of the same settings per
    // song, one per thread; the kernels take thousands of cosines and logarithms each. An entry lives as
    // long as an instance holds its kernels.
    struct Entry
    {
        Params params;
        int cpuLevel; // the kernels' dot products depend on the vector-operation level
        std::weak_ptr<const Kernels> kernels;
    };
    static std::mutex lock;
    static std::vector<Entry> entries;

    // Guards the list for the whole search and build, since Init may run on several threads.
    const std::lock_guard<std::mutex> scope (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& entry) { return entry.kernels.expired(); }),
                   entries.end());
    // Destructors do not take the lock, so the last owner may let go after the erase above. lock()
    // then returns null and the search falls through to a new build.
    for (const auto& entry : entries)
        if (haveSameSettings (entry.params, params) && entry.cpuLevel == vmrfGetCpuLevel())
            if (auto shared = entry.kernels.lock())
                return shared;

    // Built while the lock is held: an Init of the same settings on another thread waits for these.
    auto built = buildKernels (params);
    entries.push_back (Entry { params, vmrfGetCpuLevel(), built });
    return built;
}

std::shared_ptr<const LogFreqSpectrum::Kernels> LogFreqSpectrum::buildKernels (const Params& params)
{
    const int binCount = params.getNumOfBins();
    const int length = params.blockLength;
    const int oversampling = std::max (1, params.oversampling);
    const float binsPerOctave = static_cast<float> (12 * params.binsPerSemitone);
    const float sampleRate = params.sampleRate;
    // Number of fine grid steps that span the full sample rate; step n stands for n x sampleRate /
    // fineLength Hz.
    const double fineLength = static_cast<double> (oversampling) * length;
    const int numSpectrumBins = length / 2;

    // Interpolation window from the fine grid back onto the FFT bins: 2R - 1 points, peak 1 in the middle.
    Vector<float> window (2 * oversampling - 1);
    for (int m = 0; m < window.size; ++m)
        window.data[m] = static_cast<float> (0.5 + 0.5 * std::cos (2.0 * pi * (m + 1 - oversampling) / (2.0 * oversampling)));

    auto newKernels = std::make_shared<Kernels> (static_cast<size_t> (std::max (0, binCount)));
    std::vector<float> fine;

    for (int i = 0; i < binCount; ++i)
    {
        // Each lobe reaches one log bin either way. With the default settings at 11025 Hz, bin 0
        // covers about 107.9 to 112.1 Hz and ends up reading FFT bins 160 to 167.
        const float centre = params.minFrequency * std::pow (2.0f, static_cast<float> (i) / binsPerOctave);
        const float lower = centre * std::pow (2.0f, -1.0f / binsPerOctave);
        const float upper = centre * std::pow (2.0f, 1.0f / binsPerOctave);
        const int a = static_cast<int> (std::ceil (fineLength * lower / sampleRate));
        const int b = static_cast<int> (std::floor (fineLength * upper / sampleRate));

        Kernel& kernel = (*newKernels)[static_cast<size_t> (i)];
        // No fine grid point falls inside the lobe. The kernel keeps zero FFT bins, and Process
        // writes 0 for it.
        if (b < a)
            continue;

        // The raised-cosine lobe in log frequency, times the density of log bins per hertz.
        const float log2Centre = logBase2 (centre);
        fine.assign (static_cast<size_t> (b - a + 1), 0.f);
        for (int n = a; n <= b; ++n)
        {
            const float f = static_cast<float> (n * static_cast<double> (sampleRate) / fineLength);
            // One log bin from the centre the cosine argument is pi in size, so the lobe falls
            // from 1 at the centre to 0 at its edges.
            const float lobe = static_cast<float> (0.5 + 0.5 * std::cos (pi * binsPerOctave * (logBase2 (f) - log2Centre)));
            // Width of one log bin in hertz at f, so dividing by it weights the lobe by bins per
            // hertz. It is about 2.1 Hz at 110 Hz with 36 bins per octave.
            const float density = f * std::log (2.0f) / binsPerOctave;
            fine[static_cast<size_t> (n - a)] = density > 0.f ? lobe / density : 0.f;
        }

        // Rounding down here and up for the last bin takes in the FFT bins on both sides of the
        // outermost fine points.
        const int first = a / oversampling;
        int last = (b + oversampling - 1) / oversampling;
        // Bins above Nyquist have no magnitude to read.
        last = std::min (last, numSpectrumBins - 1);
        const int count = last - first + 1;
        // Reached when the lobe starts above the last usable FFT bin; the kernel stays empty.
        if (count <= 0)
            continue;

        kernel.firstFftBin = first;
        kernel.numFftBins = count;
        kernel.weights = Vector<float> (count);
        for (int j = 0; j < count; ++j)
        {
            const int k = first + j;
            // The window of FFT bin k is centred on fine step k x oversampling and stops one step
            // short of its neighbours' centres. With 80 steps, bin 160 covers 12721 to 12879
            // around 12800.
            const int spanStart = (k - 1) * oversampling + 1;
            const int spanEnd = (k + 1) * oversampling - 1;
            const int from = std::max (a, spanStart);
            const int to = std::min (b, spanEnd);
            if (to < from)
                continue;
            float weight = 0.f;
            // Both pointers are shifted to the same fine step `from`, so the window and the lobe
            // stay aligned where the lobe covers only part of the window.
            vmrfDot (window.data + (from - spanStart), fine.data() + (from - a), &weight, to - from + 1);
            kernel.weights.data[j] = weight;
        }
    }
    return newKernels;
}

void LogFreqSpectrum::Process (Vector<float>& out, const Vector<float>& block)
{
    if (fft == nullptr)
        return;

    fft->DoFFT (magnitudes.data, block.data);
    const int half = blockLength / 2;
    // Works in place: the buffer that received the transform now holds magnitudes in its first
    // half, the range to which buildKernels limits its bins.
    vmrfMagnitude (magnitudes.data, magnitudes.data, half);
    vmrfMulC (magnitudes.data, 2.0f / static_cast<float> (blockLength), half);

    for (int i = 0; i < numBins; ++i)
    {
        const Kernel& kernel = (*kernels)[static_cast<size_t> (i)];
        float value = 0.f;
        if (kernel.numFftBins > 0)
            vmrfDot (magnitudes.data + kernel.firstFftBin, kernel.weights.data, &value, kernel.numFftBins);
        out.data[i] = value;
    }
}
