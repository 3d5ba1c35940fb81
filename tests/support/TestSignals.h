#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lirado::test
{
/** A sine of `frequencyHz` at `sampleRateHz`, `lengthInSamples` long, peak `amplitude`, starting at
    phase `startPhaseRadians`. Computed in double precision. */
std::vector<float> makeSine (double frequencyHz, double sampleRateHz, std::size_t lengthInSamples,
                             float amplitude = 1.0f, double startPhaseRadians = 0.0);

/** Clicks of `clickLengthInSamples` samples at `amplitude`, one every 60 / `tempoBpm` seconds starting at
    sample 0; silence elsewhere. */
std::vector<float> makeClickTrack (double tempoBpm, double sampleRateHz, std::size_t lengthInSamples,
                                   std::size_t clickLengthInSamples = 32, float amplitude = 1.0f);

/** Uniform white noise in [-amplitude, amplitude) from a seeded generator: the same seed gives the same
    samples on every machine. */
std::vector<float> makeNoise (std::uint32_t seed, std::size_t lengthInSamples, float amplitude = 1.0f);

/** Root mean square of `samples`; 0 for an empty vector. */
double measureRms (const std::vector<float>& samples);

/** Frequency in Hz of the strongest sinusoid in `samples`, estimated from zero crossings with linear
    interpolation; accurate to a fraction of a percent for a clean tone of a few hundred periods. */
/** Indices where the signal first rises above `threshold` (absolute value) after at least `quietLength`
    samples at or below it; the first loud sample always counts. */
std::vector<std::size_t> findOnsets (const std::vector<float>& samples, float threshold, std::size_t quietLength);

double measureFrequencyByZeroCrossings (const std::vector<float>& samples, double sampleRateHz);

/** Interleaved audio with its sample rate and channel count, as read from or written to a WAV file. */
struct WavData
{
    double sampleRateHz = 44100.0;
    int numChannels = 1;
    std::vector<float> interleavedSamples;

    [[nodiscard]] std::size_t getNumFrames() const
    {
        return numChannels > 0 ? interleavedSamples.size() / static_cast<std::size_t> (numChannels) : 0;
    }
};

/** Writes `data` as a PCM WAV file with `bitsPerSample` of 16, 24, 32 (float) or 64 (float). Returns
    false and writes nothing usable on failure. */
bool writeWavFile (const std::string& path, const WavData& data, int bitsPerSample = 16);

/** Reads a PCM (16, 24 bit) or IEEE float (32 bit) WAV file. Throws std::runtime_error with the reason
    when the file cannot be read or is not such a file. */
WavData readWavFile (const std::string& path);
} // namespace lirado::test
