#pragma once

/** Mixes multichannel audio to mono: the mean of all channels. Not thread-safe. Does not allocate. */
class Downmix
{
public:
    /** A downmix for `numChannels` channels; throws std::invalid_argument ("iNumberOfChannels") when it
        is not positive. */
    explicit Downmix (int numChannels);

    /** mono[i] = (sum of channels[c][i]) / numChannels for i < numFrames. */
    void process (float* const* channels, int numFrames, float* mono) const noexcept;

    /** The channel count. */
    [[nodiscard]] int getNumChannels() const noexcept { return numChannels; }

private:
    int numChannels;
};
