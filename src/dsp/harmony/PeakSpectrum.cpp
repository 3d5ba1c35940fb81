/*
 * Turns a block of samples into a list of interpolated spectral peaks. Init sizes the buffers from
 * the FFT length and the frequency limit; Process then takes a block through FFT, magnitudes, peak
 * picking and parabola fit using those same buffers. The FFT pointer doubles as the ready flag:
 * Init sets it last, Exit clears it, and Process tests it before anything else.
 */
#include "dsp/harmony/PeakSpectrum.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

PeakSpectrum::PeakSpectrum()
{
    vmrfInitDispatch (-1);
}

PeakSpectrum::~PeakSpectrum()
{
    Exit();
}

void PeakSpectrum::Init (float sampleRate, int newBlockLength, int zeroPadFactor, int windowType, float maxFrequency)
{
    Exit();
    blockLength = newBlockLength;

    CvmrfFFT_If* newFft = nullptr;
    if (vmrfFFTCreateInstance (newFft, newBlockLength, zeroPadFactor, windowType) != vmrfStatusOk || newFft == nullptr)
        throw std::invalid_argument ("One or more arguments of vmrfFFTCreateInstance.");

    // Everything is built aside first so that a failure leaves no half-set-up analyser behind.
    try
    {
        const int fftLength = newBlockLength * zeroPadFactor;
        Vector<float> newSpectrum (fftLength);

        const float upperFrequency = maxFrequency < sampleRate / 2.f ? maxFrequency : sampleRate / 2.f;
        int numBins = fftLength / 2;
        // The added 1 turns the index of the bin nearest the limit into a count that includes it.
        // With 4096 points at 11025 Hz and a limit of 1000 Hz, 371.5 + 0.5 truncates to 372, so
        // 373 bins are kept.
        if (upperFrequency > 0.f)
            numBins = std::min (numBins, static_cast<int> (static_cast<float> (fftLength) * upperFrequency / sampleRate + 0.5f) + 1);

        PeakPicking newPeakPicking;
        // The picker gets the same length as the magnitude buffer, since it refuses data of any
        // other size.
        newPeakPicking.SetDataLength (numBins);

        Vector<float> newMagnitudes (numBins);
        Vector<float> newBinFrequencies (numBins);
        for (int k = 0; k < numBins; ++k)
            newBinFrequencies.data[k] = static_cast<float> (k);
        // Turns bin numbers into Hz; 4096 points at 11025 Hz put the bins about 2.69 Hz apart.
        vmrfMulC (newBinFrequencies.data, sampleRate / static_cast<float> (fftLength), numBins);

        Vector<int> newPeakIndices (newPeakPicking.GetMaxNumPeaks());

        spectrum = std::move (newSpectrum);
        binFrequencies = std::move (newBinFrequencies);
        magnitudes = std::move (newMagnitudes);
        peakPicking = newPeakPicking;
        peakIndices = std::move (newPeakIndices);
    }
    catch (...)
    {
        // No member owns the new FFT yet, so it must be released by hand before the exception
        // travels on.
        vmrfFFTDestroyInstance (newFft);
        throw;
    }

    fft = newFft;
}

int PeakSpectrum::Process (Vector<float>& peakFrequencies, Vector<float>& peakMagnitudes, const Vector<float>& block)
{
    if (fft == nullptr)
        throw std::logic_error ("PeakSpectrum::Process called before Init");
    const int maxNumPeaks = GetMaxNumPeaks();
    if (peakFrequencies.size < maxNumPeaks || (peakFrequencies.data == nullptr && peakFrequencies.size > 0))
        throw std::invalid_argument ("peakFrequencies holds fewer than GetMaxNumPeaks elements");
    if (peakMagnitudes.size < maxNumPeaks || (peakMagnitudes.data == nullptr && peakMagnitudes.size > 0))
        throw std::invalid_argument ("peakMagnitudes holds fewer than GetMaxNumPeaks elements");
    if (block.size < blockLength || block.data == nullptr)
        throw std::invalid_argument ("block holds fewer than blockLength samples");

    fft->DoFFT (spectrum.data, block.data);
    vmrfMagnitude (magnitudes.data, spectrum.data, magnitudes.size);

    const int numPeaks = peakPicking.Process (magnitudes, peakIndices);

    // The loop below writes only the peaks found, so clearing first removes what an earlier block
    // with more peaks left behind.
    vmrfZero (peakFrequencies.data, peakFrequencies.size);
    vmrfZero (peakMagnitudes.data, peakMagnitudes.size);

    for (int i = 0; i < numPeaks; ++i)
    {
        // The picker does not report the first or last bin, so k - 1 and k + 1 stay inside both
        // buffers.
        const int k = peakIndices.data[i];
        QuadraticPeakInterpolation::Point vertex;
        interpolation.Process (vertex,
                               { binFrequencies.data[k], magnitudes.data[k] },
                               { binFrequencies.data[k - 1], magnitudes.data[k - 1] },
                               { binFrequencies.data[k + 1], magnitudes.data[k + 1] });
        peakFrequencies.data[i] = vertex.x;
        peakMagnitudes.data[i] = vertex.y;
    }
    return numPeaks;
}

int PeakSpectrum::GetMaxNumPeaks() const noexcept
{
    // Init sized the index vector from the picker's maximum, so its size serves as the limit, even
    // after Exit.
    return peakIndices.size;
}

int PeakSpectrum::GetBlockLength() const noexcept
{
    return blockLength;
}

void PeakSpectrum::Exit() noexcept
{
    // The destructor and Init also come through here, so a null pointer and repeated calls must be
    // accepted.
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    fft = nullptr;
}
