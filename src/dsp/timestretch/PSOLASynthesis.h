#pragma once

#include "dsp/timestretch/PSOLASynthesisIf.h"

#include <vector>

namespace PSOLASynthForDraltoPrimeV3
{
/** The PSOLA synthesis (see CPSOLASynthesisIf).

    Grains: at mark m with output period a and analysis period b (the distance to the next mark), the a
    input frames before m fade in (sin^3 of a 16384-entry table) over the previous grain's fading tail, then
    the b frames from m fade out (1 - sin^3), so that a grain spans one period each side of its mark and
    successive grains of a periodic signal join seamlessly. Grains are placed by spacing only: onset grains
    and resampled grains are not built (the time-stretch core never enables them), so the onset settings
    and the grain-resampling flag are stored without effect on the output.

    Buffers: input and output hold capacity + 8192 frames per channel. Input that would overflow pushes out
    the oldest frames; grains never write past the output buffer. Latency: none of its own; the output
    follows the time set through SetTime / SetStartPosition. */
class CPSOLASynthesis final : public CPSOLASynthesisIf
{
public:
    /** Stores the sizes; Init allocates. */
    CPSOLASynthesis (CPitchMarksIf* marks, int outputCount, int numChannels, int capacity);
    ~CPSOLASynthesis() override = default;

    CPSOLASynthesis (const CPSOLASynthesis&) = delete;
    CPSOLASynthesis& operator= (const CPSOLASynthesis&) = delete;

    /** Allocates tables and buffers, then resets; 0 or 1000001. [any thread] Allocates. */
    int Init();

    int SetStartPosition (int position) override;
    int Reset() override;
    int ShiftMarkIndices (int delta) override;
    int Process (float** in, int numIn, float** out) override;
    int SetNumOfOutputFrames (int n) override;
    int GetNumOfInputFramesNeeded() override;
    int SetPitchFactor (float pitch) override;
    int SetGrainResamplingOff (int flag) override;
    float SetStretchFactor (float stretch) override;
    void SetOnsetMode (int mode) override { onsetMode = mode != 0; }
    void SetOnsetSearchLength (int length) override { onsetSearchLength = length; }
    void SetOnsetThreshold (float threshold) override { onsetThreshold = threshold; }
    int GetNumOfReadyFrames() override { return ready; }
    float GetCurrentPeriod() override;
    float GetCurrentEnergy() override;
    float GetCurrentPeakShape() override;
    void SetFreeze (int flag) override;
    double GetOutputStartTime() override { return time - outputEnd * inverseStretch; }
    float SetTime (double t) override;
    void SetOutputBlockSize (int n) override;
    int GetLastMarkIndex() override { return previousIndex; }

    /** Input frames held. */
    [[nodiscard]] int GetNumOfBufferedFrames() const noexcept { return buffered; }
    /** How often the mark used last has been used in a row. */
    [[nodiscard]] int GetRepeatCount() const noexcept { return repeat; }
    /** Crossfade table entry j (0 .. 16383): sin^3 (j (pi / 2) / 16383). */
    [[nodiscard]] float GetCrossfadeEntry (int j) const noexcept { return crossfade[static_cast<std::size_t> (j)]; }

    /** Entries of the crossfade table. */
    static constexpr int crossfadeLength = 16384;
    /** Frames of input history kept before the current grain. */
    static constexpr int historyFrames = 8192;

private:
    void appendInput (float** in, int numIn) noexcept;
    void normalGrain (int a, int b, int markIndexInBuffer) noexcept;
    float inputAt (int channel, int index) const noexcept;
    float* outputRow (int channel) noexcept { return output.data() + static_cast<std::size_t> (channel) * rowLength; }
    float* inputRow (int channel) noexcept { return input.data() + static_cast<std::size_t> (channel) * rowLength; }
    float fadeWeight (int j, float step) const noexcept;
    static float crossfadeStep (int length) noexcept;
    void deliver (float** out) noexcept;
    void silence (float** out) noexcept;

    CPitchMarksIf* marks;
    int numChannels;
    int capacity;
    int outputCount;
    std::size_t rowLength = 0;

    std::vector<float> input, output, crossfade;
    int buffered = 0;
    int totalInput = 0;
    int outputEnd = 0;
    int extent = 0;
    int ready = 0;
    double time = 0.0;
    int outputPeriod = 0;
    int analysisPeriod = 0;
    int currentIndex = 0, previousIndex = 0;
    int markPosition = 0;
    int onsetMarkPosition = 0;
    int repeat = 1;
    bool previousGrainWasOnset = false;
    float stretch = 1.0f, inverseStretch = 1.0f;
    float pitch = 1.0f, inversePitch = 1.0f;
    float pitchLookahead = 1.0f, stretchLookahead = 1.0f;
    float grainGain = 0.99f;
    int filterStep = 0;
    float onsetThreshold = 0.7f;
    int onsetSearchLength = 1024;
    bool onsetMode = false;
    bool grainResampling = true;
};
} // namespace PSOLASynthForDraltoPrimeV3
