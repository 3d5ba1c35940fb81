#pragma once

#include "dsp/framework/DynamicsIf.h"
#include "dsp/vector/RingBuffer.h"

#include <memory>
#include <vector>

namespace vDynamics
{
/** The dynamics processor behind CDynamicsIf (see there for scaling, latency and status codes).

    Levels are held as log10 of an amplitude (dB / 20). Every recursive state and every logarithm gets
    1e-24 added, which keeps them away from denormal numbers and log (0). */
class CDynamics final : public CDynamicsIf
{
public:
    /** Allocates the per-channel state and one delay line per channel for the largest look-ahead
        (0.01 s). Arguments are checked by CDynamicsIf::CreateInstance. [message thread] Allocates. */
    CDynamics (float sampleRate, int numChannels);
    ~CDynamics() override;

    int Process (float** input, float** sideChain, float** output, int numFrames) noexcept override;
    int GetMeter (int channel, float& gainReductionDb, float& levelDb) noexcept override;
    int SetMode (int mode) noexcept override;
    int GetMode() noexcept override;
    int SetOption (bool link) noexcept override;
    bool GetOption() noexcept override;
    int SetParameter (int index, float value) noexcept override;
    float GetParameter (int index) noexcept override;
    int SetBypass (bool bypass) noexcept override;
    bool GetBypass() noexcept override;
    int Reset() noexcept override;

private:
    struct ChannelState
    {
        float peakEnvelope = 0.0f;
        float meanSquare = 0.0f;
        float peakLog = 0.0f;
        float rmsLog = 0.0f;
        float gainSlope = -1.0f;
        float previousGain = 0.0f;
        float smoothedGain = 0.0f;
        float gainReductionMeter = 0.0f;
        float levelMeter = 0.0f;
    };

    struct RingDeleter
    {
        void operator() (CRingBuffer<float>* ring) const noexcept { delete ring; }
    };

    void deriveWorkingValues() noexcept;
    void processBypassed (float** input, float** output, int numFrames) noexcept;
    void runDetector (float** detector, int frame) noexcept;
    void runLinkedDetector (float** detector, int frame) noexcept;
    float computeGainLog (const ChannelState& state) const noexcept;
    void advanceSmoother (ChannelState& state, float targetGain, bool openingUsesAttack) const noexcept;
    float timeCoefficient (float timeInSeconds) const noexcept;

    const float sampleRate;
    const int numChannels;
    float parameters[numParameters] = { -6.0f, 2.0f, 0.001f, 0.2f, 0.0f, 0.0f };
    int mode = modeCompressor;
    bool linked = false;
    bool bypassed = false;
    bool parametersChanged = true;

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float decay = 1.0f;
    float meanSquareCoefficient = 0.0f;
    float thresholdLog = 0.0f;
    float makeupLog = 0.0f;
    float slope = 0.0f;
    int delayInSamples = 0;
    float linkScale = 1.0f;

    std::vector<ChannelState> channels;
    std::vector<std::unique_ptr<CRingBuffer<float>, RingDeleter>> delayLines;
};
} // namespace vDynamics
