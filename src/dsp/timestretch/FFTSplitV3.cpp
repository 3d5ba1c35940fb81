/*
 * Splits each channel into a whole-band and an upper-band signal by overlap-adding FFT frames of N
 * samples that advance by N / 2. CreateInstance checks the arguments and runs init, which
 * allocates the buffers and leaves the object reset. Process appends input behind inputFill and
 * calls runFrame while a full frame is waiting; runFrame transforms each channel, warps its
 * envelope if asked, adds both bands to accumulators and hands out the finished half. Between
 * calls inputFill stays within N / 2 .. N - 1 and the buffer beyond it is zero, which calls
 * without input rely on.
 */
#include "dsp/timestretch/FFTSplitV3.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

int CFFTSplitV3::CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, float splitHz, int fftLength,
                                 int bufferLength)
{
    out = nullptr;
    vmrfInitDispatch (-1);
    if (sampleRate < 8000)
        return statusInvalidSampleRate;
    if (numChannels <= 0 || numChannels > maxChannels)
        return statusInvalidChannels;
    // The negated comparison also refuses a NaN split frequency.
    if (fftLength < 8 || fftLength > 65536 || (fftLength & (fftLength - 1)) != 0 || bufferLength < 0
        || ! (splitHz >= 0.0f))
        return statusInvalidArgument;
    CFFTSplitV3* split = nullptr;
    try
    {
        split = new CFFTSplitV3 (sampleRate, numChannels, splitHz, fftLength, bufferLength);
    }
    catch (...)
    {
        return statusOutOfMemory;
    }
    if (split->init() != statusOk)
    {
        delete split;
        return statusOutOfMemory;
    }
    out = split;
    return statusOk;
}

int CFFTSplitV3::DestroyInstance (CFFTSplitV3*& p)
{
    if (p == nullptr)
        return statusInvalidArgument;
    delete p;
    p = nullptr;
    return statusOk;
}

CFFTSplitV3::CFFTSplitV3 (int rate, int channels, float split, int length, int bufferLengthToUse)
    : sampleRate (static_cast<float> (rate)), splitHz (split), numChannels (channels), fftLength (length),
      hop (length / 2),
      // Room for a full frame plus the silent hop that a call without input appends.
      bufferLength (std::max (bufferLengthToUse > 0 ? bufferLengthToUse : 32 * length, 2 * length))
{
}

CFFTSplitV3::~CFFTSplitV3()
{
    if (estimator != nullptr)
        CSpectralEnvelopeV3::DestroyInstance (estimator);
}

int CFFTSplitV3::init()
{
    const auto n = static_cast<std::size_t> (fftLength);
    try
    {
        input.assign (static_cast<std::size_t> (bufferLength) * static_cast<std::size_t> (numChannels), 0.0f);
        wholeAccumulator.assign (n * static_cast<std::size_t> (numChannels), 0.0f);
        upperAccumulator.assign (n * static_cast<std::size_t> (numChannels), 0.0f);
        work.assign (n, 0.0f);
        magnitudes.assign (n, 0.0f);
        envelope.assign (n, 0.0f);
        whole.assign (n, 0.0f);
        window.assign (n, 0.0f);
        fft = std::make_unique<CFFT> (fftLength);
    }
    catch (...)
    {
        return statusOutOfMemory;
    }
    if (CSpectralEnvelopeV3::CreateInstance (estimator, fftLength) != 0)
        return statusOutOfMemory;

    // The window is applied before and after the transform, so its factor sqrt (1 / N) becomes 1 /
    // N and cancels the gain N of the forward and inverse pair. Squared sines N / 2 samples apart
    // add up to 1.
    const double scale = std::sqrt (1.0 / fftLength);
    for (int j = 0; j < fftLength; ++j)
        window[static_cast<std::size_t> (j)] = static_cast<float> (std::sin (M_PI * j / fftLength) * scale);
    // Limited before the conversion: a split frequency far above Nyquist (even infinite) keeps no bin.
    splitBin = static_cast<int> (std::min (std::floor (static_cast<double> (fftLength) * splitHz / sampleRate),
                                           static_cast<double> (hop)));
    // Order 128 at 44100 Hz, scaled with the rate: 48000 Hz gives 139. The estimator must exist by
    // now, since applyOrder passes the order on to it.
    applyOrder (std::min (static_cast<int> (sampleRate / 44100.0f * 128.0f), fftLength / 4));
    Reset();
    return statusOk;
}

void CFFTSplitV3::applyOrder (int order) noexcept
{
    envelopeOrder = order;
    estimator->SetOrder (order);
    // Number of lowest bins that warpSpectrum leaves with their own envelope: N = 1024 and order
    // 128 give 8.
    binsPerOrder = order > 0 ? fftLength / order : 0;
}

void CFFTSplitV3::SetEnvelopeOrder (int order) noexcept
{
    // Limited before the conversion: a large order scaled by the rate may not fit an int.
    const float scaled = static_cast<float> (std::max (order, 16)) * sampleRate / 44100.0f;
    applyOrder (static_cast<int> (std::min (scaled, static_cast<float> (fftLength / 4))));
}

void CFFTSplitV3::Reset() noexcept
{
    // Half a frame of silence counts as already received, so the first N / 2 input frames complete
    // a frame. The envelope order is not touched and survives a reset.
    inputFill = outputFill = hop;
    warpFactor = 1.0f;
    // Everything beyond the fill stays silent, so a call without input can just move the fill on.
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (wholeAccumulator.begin(), wholeAccumulator.end(), 0.0f);
    std::fill (upperAccumulator.begin(), upperAccumulator.end(), 0.0f);
    std::fill (work.begin(), work.end(), 0.0f);
}

int CFFTSplitV3::Process (float** in, float** outWhole, float** outUpper, int numFrames, float offset) noexcept
{
    int outputIndex = 0;
    if (in == nullptr)
    {
        // The fill was at least N / 2 and below N, so this completes exactly one frame. The offset
        // is not added to this silence.
        inputFill += hop;
        while (inputFill >= fftLength)
        {
            runFrame (outputIndex, outWhole, outUpper);
            outputIndex += hop;
        }
        return outputIndex;
    }

    int done = 0;
    while (done < numFrames)
    {
        // Fewer than N frames are waiting here and the buffer holds at least 2 N, so count is
        // positive and the loop advances. With N = 1024, 700 frames after a reset raise the fill
        // from 512 to 1212; one frame runs, 512 frames come out and 700 stay.
        const int count = std::min (numFrames - done, bufferLength - inputFill);
        for (int c = 0; c < numChannels; ++c)
        {
            float* destination = row (input, c, bufferLength) + inputFill;
            std::memcpy (destination, in[c] + done, static_cast<std::size_t> (count) * sizeof (float));
            if (offset != 0.0f)
                vmrfAddC (destination, offset, count);
        }
        inputFill += count;
        done += count;
        while (inputFill >= fftLength)
        {
            runFrame (outputIndex, outWhole, outUpper);
            outputIndex += hop;
        }
    }
    return outputIndex;
}

void CFFTSplitV3::runFrame (int outputIndex, float** outWhole, float** outUpper) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* source = row (input, c, bufferLength);
        std::memcpy (work.data(), source, static_cast<std::size_t> (fftLength) * sizeof (float));
        vmrfMul (work.data(), window.data(), fftLength);
        fft->Forward (work.data(), work.data());

        // The warp changes work itself, so the upper band derived from it below carries the warped
        // envelope too.
        if (warpFactor != 1.0f)
        {
            warpSpectrum();
            fft->Inverse (whole.data(), work.data());
        }
        else
        {
            // Without a warp the inverse would only give back the windowed input times N, so that
            // is computed directly at the same level.
            std::memcpy (whole.data(), source, static_cast<std::size_t> (fftLength) * sizeof (float));
            vmrfMul (whole.data(), window.data(), fftLength);
            vmrfMulC (whole.data(), static_cast<float> (fftLength), fftLength);
        }
        vmrfMul (whole.data(), window.data(), fftLength);
        vmrfAdd (row (wholeAccumulator, c, fftLength), whole.data(), fftLength);

        // The whole band must be finished first: this clears low bins of work, and whole is then
        // reused for the upper band.
        keepUpperBand();
        fft->Inverse (whole.data(), work.data());
        vmrfMul (whole.data(), window.data(), fftLength);
        vmrfAdd (row (upperAccumulator, c, fftLength), whole.data(), fftLength);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* source = row (input, c, bufferLength);
        std::memmove (source, source + hop, static_cast<std::size_t> (inputFill - hop) * sizeof (float));
        // Zeroing the hop that became free keeps everything beyond the fill silent. inputFill
        // itself changes only after the loop, because each channel needs its old value.
        vmrfZero (source + (inputFill - hop), hop);

        float* accumulators[2] = { row (wholeAccumulator, c, fftLength), row (upperAccumulator, c, fftLength) };
        float** outputs[2] = { outWhole, outUpper };
        for (int band = 0; band < 2; ++band)
        {
            // A null output skips only the copy. The accumulator still advances, so both bands
            // stay aligned.
            if (outputs[band] != nullptr && outputs[band][c] != nullptr)
                std::memcpy (outputs[band][c] + outputIndex, accumulators[band], static_cast<std::size_t> (hop) * sizeof (float));
            std::memmove (accumulators[band], accumulators[band] + hop, static_cast<std::size_t> (hop) * sizeof (float));
            vmrfZero (accumulators[band] + hop, hop);
        }
    }
    inputFill -= hop;
}

void CFFTSplitV3::warpSpectrum() noexcept
{
    vmrfMagnitude (magnitudes.data(), work.data(), hop);
    estimator->Compute (magnitudes.data(), envelope.data());
    // This flattens the spectrum before the loop imposes the envelope of another bin. The envelope
    // has one value per float of the spectrum, hence index 2 k for bin k.
    vmrfDiv (work.data(), envelope.data(), fftLength);
    for (int k = 0; k < hop; ++k)
    {
        float gain = 0.0f;
        // Above the lowest bins, bin k takes the envelope of bin k x warpFactor, rounded. With N =
        // 1024 and factor 2, bin 100 takes that of bin 200, and from bin 256 on the source lies
        // outside the spectrum and the gain stays 0.
        if (k < binsPerOrder)
            gain = envelope[static_cast<std::size_t> (2 * k)];
        else
        {
            // Range-checked as a float: a huge, infinite or NaN factor must not reach the integer conversion.
            const float source = std::floor (static_cast<float> (k) * warpFactor + 0.5f);
            if (source >= 0.0f && source < static_cast<float> (hop))
                gain = envelope[static_cast<std::size_t> (2 * static_cast<int> (source))];
        }
        work[static_cast<std::size_t> (2 * k)] *= gain;
        work[static_cast<std::size_t> (2 * k + 1)] *= gain;
    }
}

void CFFTSplitV3::keepUpperBand() noexcept
{
    const int rampFloats = fftLength >= 1088 ? 16 : fftLength / 64;
    // Counted in floats, two per bin: N = 1024 and split bin 64 give 128 - 16 = 112, so bins 0 ..
    // 55 are cleared, bins 56 .. 63 get gains 0, 0.125 and so on up to 0.875, and bin 64 passes
    // unchanged.
    const int cleared = std::clamp (2 * splitBin - rampFloats, 0, fftLength);
    vmrfZero (work.data(), cleared);
    for (int i = 0; i < rampFloats / 2; ++i)
    {
        const int at = cleared + 2 * i;
        if (at + 1 >= fftLength)
            break;
        const float gain = static_cast<float> (2 * i) / static_cast<float> (rampFloats);
        work[static_cast<std::size_t> (at)] *= gain;
        work[static_cast<std::size_t> (at + 1)] *= gain;
    }
}
