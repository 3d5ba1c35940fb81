/*
 * Delivers the song at the processing rate by pulling file frames from the read-ahead. With equal
 * rates a read goes straight to the reader; otherwise file frames collect in a small buffer and
 * pass through one interpolator and one low-pass per channel, in steps of limited size. prepare
 * must come before any read, as it fixes the ratio and the buffer sizes. The reader runs ahead of
 * the output by the pending frames, so position queries, jumps and marks have to take them into
 * account.
 */
#include "engine/PlaybackSource.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado
{
namespace
{
// Output frames interpolated per step: bounds the input a step needs, so the buffer stays small.
constexpr int outputFramesPerStep = 256;
// Input frames a Lagrange step may take beyond numOutput × ratio (its fractional position and rounding).
constexpr int inputMargin = 8;
} // namespace

// Position 1 makes the next process call take an input sample before its first output; the zeroed
// history lets the sound start from silence.
void PlaybackSource::Interpolator::reset() noexcept
{
    history.fill (0.0f);
    position = 1.0;
}

// The input length is not checked here: the caller must supply enough samples for numOutput steps.
int PlaybackSource::Interpolator::process (double ratio, const float* input, float* output, int numOutput) noexcept
{
    int taken = 0;

    for (int i = 0; i < numOutput; ++i)
    {
        // Whole steps of position are paid for with input samples. At ratio 2 every output after
        // the first takes two; at ratio 0.5 every second output takes one.
        for (; position >= 1.0; position -= 1.0)
        {
            std::copy (history.begin() + 1, history.end(), history.begin());
            history[4] = input[taken++];
        }

        // Lagrange basis over the nodes 0 .. 4 at x = 1.5 + position.
        const double x = 1.5 + position;
        // x stays within 1.5 to 2.5, around the middle node, where all five samples surround it.
        // At position 0.5, x is 2 and the output is exactly history[2].
        const double d0 = x, d1 = x - 1.0, d2 = x - 2.0, d3 = x - 3.0, d4 = x - 4.0;
        const double value = history[0] * (d1 * d2 * d3 * d4 / 24.0) - history[1] * (d0 * d2 * d3 * d4 / 6.0)
                             + history[2] * (d0 * d1 * d3 * d4 / 4.0) - history[3] * (d0 * d1 * d2 * d4 / 6.0)
                             + history[4] * (d0 * d1 * d2 * d3 / 24.0);
        output[i] = static_cast<float> (value);
        position += ratio;
    }

    return taken;
}

void PlaybackSource::LowPass::setCutoff (double cutoffHz, double rateHz) noexcept
{
    // Bilinear-transformed second-order Butterworth low-pass.
    const double k = std::tan (juce::MathConstants<double>::pi * std::min (cutoffHz, 0.49 * rateHz) / rateHz);
    // The common denominator of all coefficients; with it the filter has a gain of 1 at 0 Hz.
    // Limiting the cutoff to 0.49 of the rate keeps the tangent short of its pole at half the
    // rate.
    const double norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
    b0 = k * k * norm;
    b1 = 2.0 * b0;
    b2 = b0;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k) * norm;
    reset();
}

void PlaybackSource::LowPass::process (float* samples, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const double x = samples[i];
        const double y = b0 * x + z1;
        // z1 needs the previous z2, so it must be updated first. Both carry over between calls,
        // which lets consecutive chunks filter as one stream.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        samples[i] = static_cast<float> (y);
    }

    // Keeps the state out of the denormal range after silence.
    if (std::abs (z1) < 1.0e-20)
        z1 = 0.0;
    if (std::abs (z2) < 1.0e-20)
        z2 = 0.0;
}

// The reader must not be null. fileRate is read through the member, since the parameter has been
// moved from; this relies on reader being declared before fileRate.
PlaybackSource::PlaybackSource (std::unique_ptr<ReadAheadSource> readerToUse)
    : reader (std::move (readerToUse)),
      fileRate (reader->getFileSampleRate())
{
    reader->setNextReadPosition (0);
}

PlaybackSource::~PlaybackSource()
{
    reader->releaseResources();
}

void PlaybackSource::prepare (double processingRate, int maxFramesPerRead)
{
    // A 96000 Hz file at 48000 Hz gives 2. An unknown rate gives 1, which means pass-through.
    ratio = fileRate > 0.0 && processingRate > 0.0 ? fileRate / processingRate : 1.0;
    resampling = ratio != 1.0;
    maxOutputPerStep = outputFramesPerStep;
    reader->prepareToPlay (std::max (1, maxFramesPerRead), processingRate);
    // At ratio 2 this is 512 + 16 = 528 frames, while a full step wants at most 520.
    pending.setSize (2, resampling ? static_cast<int> (std::ceil (outputFramesPerStep * ratio)) + 2 * inputMargin : 1);
    pending.clear();
    // Sized here so that markPosition can copy without allocating on the audio thread.
    mark.pending.setSize (2, pending.getNumSamples());
    mark.valid = false;

    // The filter's rate is that of the samples it runs on: from 96000 to 48000 Hz it cuts at 21600
    // Hz on file frames, from 44100 to 48000 Hz at 19845 Hz on output frames.
    for (auto& filter : filters)
        filter.setCutoff (0.45 * std::min (fileRate, processingRate), ratio > 1.0 ? fileRate : processingRate);

    resetInterpolation();
}

void PlaybackSource::resetInterpolation() noexcept
{
    pendingFrames = 0;

    for (auto& interpolator : interpolators)
        interpolator.reset();

    for (auto& filter : filters)
        filter.reset();
}

void PlaybackSource::read (juce::AudioBuffer<float>& buffer, int startFrame, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    if (! resampling)
    {
        reader->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, startFrame, numFrames));
        return;
    }

    readResampled (buffer, startFrame, numFrames);
}

void PlaybackSource::readResampled (juce::AudioBuffer<float>& buffer, int startFrame, int numFrames) noexcept
{
    const int capacity = pending.getNumSamples();

    for (int done = 0; done < numFrames;)
    {
        // 1000 frames are made in steps of 256, 256, 256 and 232.
        const int chunk = std::min (maxOutputPerStep, numFrames - done);
        const int wanted = std::min (capacity, static_cast<int> (std::ceil (chunk * ratio)) + inputMargin);

        // Tops up only what is missing. At ratio 2 the first step reads 520 frames and uses 511;
        // the next finds 9 left and reads 511.
        if (pendingFrames < wanted)
        {
            const int toRead = wanted - pendingFrames;
            reader->getNextAudioBlock (juce::AudioSourceChannelInfo (&pending, pendingFrames, toRead));

            // Filters just the new frames: those already pending were filtered when they arrived,
            // and a second pass would also disturb the filter's state.
            if (pending.getNumChannels() >= 2 && ratio > 1.0)
                for (int channel = 0; channel < 2; ++channel)
                    filters[static_cast<std::size_t> (channel)].process (pending.getWritePointer (channel, pendingFrames), toRead);

            pendingFrames = wanted;
        }

        int used = 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            float* output = buffer.getWritePointer (channel, startFrame + done);
            // Both interpolators start from equal positions and step by the same ratio, so both
            // channels use the same number of frames.
            used = interpolators[static_cast<std::size_t> (channel)].process (ratio, pending.getReadPointer (channel), output, chunk);

            if (ratio < 1.0)
                filters[static_cast<std::size_t> (channel)].process (output, chunk);
        }

        used = std::clamp (used, 0, pendingFrames);

        // The rest moves to the front (a few frames: the interpolation leaves little over).
        for (int channel = 0; channel < 2; ++channel)
        {
            float* samples = pending.getWritePointer (channel);
            std::copy (samples + used, samples + pendingFrames, samples);
        }

        pendingFrames -= used;
        done += chunk;
    }
}

bool PlaybackSource::hasAudioFor (int numFrames) const noexcept
{
    if (! resampling)
        return reader->hasAudioFor (numFrames);

    // The interpolation reads a few frames beyond what it delivers.
    const auto fileFrames = static_cast<int> (std::ceil (numFrames * ratio)) + 2 * inputMargin - pendingFrames;
    // The margin here is twice that of a read step, so the answer leans towards false. Pending
    // frames may cover the whole need, hence the limit at 0.
    return reader->hasAudioFor (std::max (0, fileFrames));
}

void PlaybackSource::setNextReadPosition (std::int64_t position) noexcept
{
    // Position 48000 at ratio 2 is file frame 96000; negative positions start at 0.
    reader->setNextReadPosition (static_cast<std::int64_t> (static_cast<double> (std::max<std::int64_t> (0, position)) * ratio));

    // Pending frames and filter state belong to the old place and would otherwise be heard after
    // the jump.
    if (resampling)
        resetInterpolation();
}

void PlaybackSource::markPosition() noexcept
{
    mark.valid = true;
    // This position lies behind the pending frames, so it is only usable together with the copy of
    // them below.
    mark.filePosition = reader->getNextReadPosition();
    mark.interpolators = interpolators;
    mark.filters = filters;
    mark.pendingFrames = pendingFrames;

    for (int channel = 0; channel < 2 && pendingFrames > 0; ++channel)
        mark.pending.copyFrom (channel, 0, pending, channel, 0, pendingFrames);
}

void PlaybackSource::returnToMark() noexcept
{
    if (! mark.valid)
        return;

    // Set on the reader directly, as the mark is in file frames; this class's own
    // setNextReadPosition would scale it and clear the interpolation. The mark stays valid and can
    // be returned to again.
    reader->setNextReadPosition (mark.filePosition);
    interpolators = mark.interpolators;
    filters = mark.filters;
    pendingFrames = mark.pendingFrames;

    for (int channel = 0; channel < 2 && pendingFrames > 0; ++channel)
        pending.copyFrom (channel, 0, mark.pending, channel, 0, pendingFrames);
}

std::int64_t PlaybackSource::getNextReadPosition() const noexcept
{
    // Frames read but not yet interpolated do not count as played: reader at 10008 with 8 pending
    // at ratio 2 gives 5000. Without resampling nothing is pending and the reader's position
    // passes through.
    const auto filePosition = reader->getNextReadPosition() - pendingFrames;
    return std::max<std::int64_t> (0, static_cast<std::int64_t> (static_cast<double> (filePosition) / ratio));
}
} // namespace velmora::Lirado
