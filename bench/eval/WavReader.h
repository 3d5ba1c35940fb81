#pragma once

#include <string>
#include <vector>

namespace lirado::eval
{
/** Audio read from a WAV file: one vector of samples per channel, scaled to [-1, 1]. */
struct WavAudio
{
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    /** Frames per channel. */
    [[nodiscard]] int numFrames() const noexcept { return channels.empty() ? 0 : (int) channels.front().size(); }
    /** Length in seconds. */
    [[nodiscard]] double durationSeconds() const noexcept { return sampleRate > 0 ? (double) numFrames() / sampleRate : 0.0; }
};

/** Reads a RIFF/WAVE file holding 16-, 24- or 32-bit integer PCM or 32-bit float samples (plain or
    extensible format header). Throws std::runtime_error naming the file and the fault for anything
    else, including truncated chunks. Allocates. */
WavAudio readWav (const std::string& path);
} // namespace lirado::eval
