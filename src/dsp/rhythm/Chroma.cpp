/*
 * Turns streamed audio into a twelve-value pitch-class vector per segment. Process mixes the
 * channels to mono into the ring and, whenever a full frame is waiting, hands a copy to
 * AnalyseFrame, which adds the bins it accepts to the accumulator. TakeSegmentChroma sends the
 * leftover samples through the same analysis, folds the accumulator into pitch classes and clears
 * it. The ring, the previous spectrum and the accumulator carry state between calls, so audio must
 * arrive in order and a segment must be closed before samples of the next one are fed.
 */
#include "dsp/rhythm/Chroma.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/RingBuffer.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;
constexpr int kBandEdges[] = { 28, 60, 100, 158, 254, 440, 800 };
} // namespace

int CChroma::FrameSizeFor (int fs) noexcept
{
    // The small offset guards against a ratio that division leaves just under a whole number.
    // 96000 Hz gives 2 and a frame of 8192, while 32000 Hz gives 0 and falls through to 2048.
    const int ratio = static_cast<int> (fs / 44100.0 + 1e-5);
    if (ratio >= 1)
        return 4096 * vmrfNextPowerOf2 (ratio);
    if (fs <= 11024)
        return 512;
    if (fs < 22050)
        return 1024;
    return 2048;
}

int CChroma::HopFor (int fs) noexcept
{
    // 44100 Hz gives 1024 samples and 48000 Hz gives 1115. The lower limit of 1 keeps Process
    // moving, since a hop of 0 would never advance the read position.
    return std::max (1, static_cast<int> (fs * 0.02322 + 0.5));
}

CChroma::CChroma (int fs, int channels)
    : sampleRate (fs), numChannels (channels), frameSize (FrameSizeFor (fs)), hop (HopFor (fs)), halfSize (frameSize / 2)
{
    if (fs < 1)
        throw std::invalid_argument ("iSampleRate");
    if (channels < 1)
        throw std::invalid_argument ("iNumberOfChannels");
    vmrfInitDispatch (-1);
    // A hop longer than the frame would skip audio the ring never held.
    hop = std::min (hop, frameSize);
    try
    {
        // Process analyses as soon as frameSize samples wait and then drops hop of them, so the
        // fill never exceeds one frame, at most half of this capacity.
        if (CRingBuffer<float>::CreateInstance (ring, 2 * std::max (frameSize, 4096)) != 0)
            throw std::bad_alloc();
        if (vmrfFFTCreateInstance (fft, frameSize, 1, vmrfWindowHann) != 0 || fft == nullptr)
            throw std::bad_alloc();
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the ring is
        // released here.
        delete ring;
        ring = nullptr;
        throw;
    }
    frame.assign (static_cast<std::size_t> (frameSize), 0.0f);
    spectrum.assign (static_cast<std::size_t> (frameSize), 0.0f);
    magnitude.assign (static_cast<std::size_t> (halfSize), 0.0f);
    previousSpectrum.assign (spectrum.size(), 0.0f);
    accumulated.assign (static_cast<std::size_t> (halfSize), 0.0);
    bandStart.push_back (0);
    // Edges at or above halfSize are dropped to keep the band starts ascending and inside the
    // spectrum. With halfSize 256 the list becomes 0, 28, 60, 100, 158, 254, 256, which makes six
    // bands.
    for (const int edge : kBandEdges)
        if (edge < halfSize)
            bandStart.push_back (edge);
    bandStart.push_back (halfSize);
    bandMean.assign (bandStart.size(), 0.0f);
}

CChroma::~CChroma()
{
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    delete ring;
}

void CChroma::Reset()
{
    ring->SetReadPosition (0);
    ring->SetWritePosition (0);
    std::fill (accumulated.begin(), accumulated.end(), 0.0);
    std::fill (previousSpectrum.begin(), previousSpectrum.end(), 0.0f);
    framesInSegment = 0;
    // Without a previous phase the next frame skips the frequency test, so the zeroed spectrum is
    // not used as a reference.
    havePreviousPhase = false;
    std::fill (std::begin (lastChroma), std::end (lastChroma), 0.0f);
}

void CChroma::Process (const float* const* channels, int numFrames)
{
    if (channels == nullptr || numFrames <= 0)
        return;
    const float scale = 1.0f / static_cast<float> (numChannels);
    float* data = ring->GetData();
    const int mask = ring->GetMask();
    for (int i = 0; i < numFrames; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        ring->Write (sum * scale);
        if (ring->GetNumAvailable() >= frameSize)
        {
            const int start = ring->GetReadPosition();
            for (int k = 0; k < frameSize; ++k)
                frame[static_cast<std::size_t> (k)] = data[(start + k) & mask];
            AnalyseFrame (frame.data());
            // Only hop samples are dropped, so successive frames overlap by frameSize - hop, 3072
            // samples at 44.1 kHz.
            ring->Skip (hop);
        }
    }
}

float CChroma::phaseOfBin (const std::vector<float>& packedSpectrum, int bin) noexcept
{
    if (bin == 0)
        return packedSpectrum[0] < 0.0f ? static_cast<float> (kTwoPi / 2.0) : 0.0f;
    return std::atan2 (packedSpectrum[static_cast<std::size_t> (2 * bin + 1)], packedSpectrum[static_cast<std::size_t> (2 * bin)]);
}

void CChroma::AnalyseFrame (const float* input)
{
    fft->DoFFT (spectrum.data(), input);
    magnitude[0] = std::fabs (spectrum[0]);
    double total = magnitude[0];
    for (int i = 1; i < halfSize; ++i)
    {
        const float re = spectrum[static_cast<std::size_t> (2 * i)];
        const float im = spectrum[static_cast<std::size_t> (2 * i + 1)];
        magnitude[static_cast<std::size_t> (i)] = std::sqrt (re * re + im * im);
        total += magnitude[static_cast<std::size_t> (i)];
    }
    const float globalMean = static_cast<float> (total / halfSize);

    // Band means: the lowest band averages all its bins, the others stop two bins below the next edge.
    for (std::size_t b = 0; b + 1 < bandStart.size(); ++b)
    {
        const int first = bandStart[b];
        const int last = b == 0 ? bandStart[b + 1] - 1 : bandStart[b + 1] - 2;
        double sum = 0.0;
        int count = 0;
        for (int i = first; i <= last; ++i, ++count)
            sum += magnitude[static_cast<std::size_t> (i)];
        bandMean[b] = count > 0 ? static_cast<float> (sum / count) : 0.0f;
    }

    // At 44.1 kHz the expected advance between frames is 2 pi * 1024 / 4096, a quarter turn per
    // bin number. The tolerance comes to about 5.4 Hz, while the wrapped deviation can express
    // about 21.5 Hz either way.
    const double expectedPerBin = kTwoPi * hop / frameSize;
    const double toHz = sampleRate / (kTwoPi * hop);
    const double binSpacingHz = (sampleRate / 2.0) / (halfSize - 1);
    const double toleranceHz = binSpacingHz * 0.5;
    std::size_t band = 0;
    for (int i = 0; i < halfSize; ++i)
    {
        // The bins rise, so the band index only moves forward. The first condition stops it at the
        // last band, because bandStart also holds the closing halfSize.
        while (band + 2 < bandStart.size() && i >= bandStart[band + 1])
            ++band;
        const float m = magnitude[static_cast<std::size_t> (i)];
        const float threshold = std::max (globalMean, bandMean[band]);
        if (m < threshold)
            continue;
        // The two bins at either end of the spectrum lack the neighbours this test reads, so they
        // pass without it.
        if (i >= 2 && i <= halfSize - 3)
        {
            const float* mag = magnitude.data();
            const bool peak = m - mag[i - 1] > 0.001f && m - mag[i + 1] > 0.001f && mag[i - 1] - mag[i - 2] > 0.001f
                              && mag[i + 1] - mag[i + 2] > 0.001f;
            if (! peak)
                continue;
        }
        // The phases only of the few bins that got this far: an arc tangent per bin and frame was the
        // largest cost of the beat tracker's chroma.
        if (havePreviousPhase)
        {
            const double expected = i * expectedPerBin;
            const double advance = phaseOfBin (spectrum, i) - phaseOfBin (previousSpectrum, i) - expected;
            // Principal value of the phase deviation, in [-pi, pi).
            const double deviation = advance + kTwoPi / 2.0 - kTwoPi * std::floor ((advance + kTwoPi / 2.0) / kTwoPi) - kTwoPi / 2.0;
            const double frequencyHz = (deviation + expected) * toHz;
            if (std::fabs (frequencyHz - i * binSpacingHz) > toleranceHz)
                continue;
        }
        accumulated[static_cast<std::size_t> (i)] += m;
    }
    // Copied only after the loop, which still needs the spectrum of the frame before.
    std::copy (spectrum.begin(), spectrum.end(), previousSpectrum.begin());
    havePreviousPhase = true;
    ++framesInSegment;
}

void CChroma::TakeSegmentChroma (float* out)
{
    // The leftovers include the overlap of the last full frame: exactly 4096 samples at 44.1 kHz
    // give one frame in Process and a second one here from the 3072 still held.
    const int remaining = ring->GetNumAvailable();
    if (remaining > 0)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        const int take = std::min (remaining, frameSize);
        ring->Read (frame.data(), take);
        AnalyseFrame (frame.data());
    }
    ring->SetReadPosition (ring->GetWritePosition());

    if (framesInSegment > 0)
    {
        double classes[kNumClasses] {};
        for (int p = 0; p < kNumClasses; ++p)
        {
            for (int octave = 3; octave <= 8; ++octave)
            {
                const double f = 440.0 * std::pow (2.0, -4.75) * std::pow (2.0, (1200.0 * octave + 100.0 * p) / 1200.0);
                // The bins whose centre lies within a quarter tone of the note. (Rounding the edges to bins,
                // or one bin lower, hands a tone's peak to a neighbouring class as well at the lower
                // octaves, where a bin is wider than a quarter tone: C4 would read as C and B.)
                const double binsPerHz = static_cast<double> (frameSize) / sampleRate;
                // The upper edge is exclusive, so adjacent notes do not share a bin. At 44.1 kHz
                // C3 (130.8 Hz) spans 11.80 to 12.51 bins and takes bin 12 alone. When no bin
                // centre falls inside, or the note lies above the spectrum, lo exceeds hi and
                // nothing is added.
                const int lo = std::max (0, static_cast<int> (std::ceil (f * std::pow (2.0, -1.0 / 24.0) * binsPerHz)));
                const int hi = std::min (halfSize - 1, static_cast<int> (std::ceil (f * std::pow (2.0, 1.0 / 24.0) * binsPerHz)) - 1);
                for (int b = lo; b <= hi; ++b)
                {
                    const double mean = accumulated[static_cast<std::size_t> (b)] / framesInSegment;
                    classes[p] += mean * mean;
                }
            }
        }
        float largest = 0.0f;
        for (int p = 0; p < kNumClasses; ++p)
        {
            lastChroma[p] = static_cast<float> (std::sqrt (classes[p]));
            largest = std::max (largest, lastChroma[p]);
        }
        // A segment with nothing accumulated keeps twelve zeros instead of dividing by zero.
        if (largest > 0.0f)
            for (auto& value : lastChroma)
                value /= largest;
    }
    std::copy (std::begin (lastChroma), std::end (lastChroma), out);
    std::fill (accumulated.begin(), accumulated.end(), 0.0);
    framesInSegment = 0;
    havePreviousPhase = false;
}
