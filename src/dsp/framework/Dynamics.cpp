/*
 * Turns detector levels into a gain per frame and applies it to a delayed copy of the input.
 * SetParameter stores a value and raises a flag; the next valid Process call then derives
 * coefficients and delay positions before it handles audio. Within a frame the order is detector,
 * gain curve in log10 units, smoother (not for the limiter), ring write, ring read, output. When
 * linked, the detector and smoother state in channels[0] serves the whole instance, while meters
 * stay per channel. Bypass skips detection but keeps the delay lines running.
 */
#include "dsp/framework/Dynamics.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ParameterRange
{
    float minimum;
    float maximum;
};

// Rows follow the order of CDynamicsIf::Parameter, because SetParameter indexes this table
// directly. The lower limits keep the ratio and both times above zero, since they end up as
// divisors; the look-ahead limit must not exceed kMaximumLookAheadSeconds, which sizes the rings.
constexpr ParameterRange kParameterRanges[CDynamicsIf::numParameters] = {
    { -120.0f, 0.0f }, { 1.0f, 100.0f }, { 1e-12f, 0.1f }, { 0.001f, 4.0f }, { -80.0f, 80.0f }, { 0.0f, 0.01f }
};

constexpr float kTiny = 1e-24f;
constexpr float kLn10 = 2.3025851f;
constexpr float kMaximumLookAheadSeconds = 0.01f;
constexpr float kMeanSquareTimeSeconds = 0.05f;
constexpr float kGateFloorLog = -6.0f; // -120 dB

// Through the natural logarithm: glibc's logf is several times faster than its log10f.
float log10Of (float value) noexcept
{
    return std::log (value + kTiny) * 0.43429448f;
}
} // namespace

int CDynamicsIf::CreateInstance (CDynamicsIf*& out, float sampleRate, int numChannels)
{
    out = nullptr;
    if (numChannels < 1 || ! std::isfinite (sampleRate) || ! (sampleRate > 0.0f))
        return statusInvalidArgument;

    // The delay lines hold the largest look-ahead; beyond a ring's capacity the size would not even fit an int.
    if (sampleRate * kMaximumLookAheadSeconds + 2.0f > static_cast<float> (CRingBuffer<float>::maximumCapacity))
        return statusInvalidArgument;

    out = new vDynamics::CDynamics (sampleRate, numChannels);
    return statusOk;
}

int CDynamicsIf::DestroyInstance (CDynamicsIf*& p)
{
    if (p == nullptr)
        return statusInvalidArgument;

    delete p;
    p = nullptr;
    return statusOk;
}

namespace vDynamics
{
CDynamics::CDynamics (float sampleRateHz, int channelCount)
    : sampleRate (sampleRateHz), numChannels (channelCount), channels (static_cast<std::size_t> (channelCount))
{
    meanSquareCoefficient = timeCoefficient (kMeanSquareTimeSeconds);
    linkScale = 1.0f / std::sqrt (static_cast<float> (numChannels));

    const int ringSize = static_cast<int> (sampleRate * kMaximumLookAheadSeconds) + 2;
    // Reserving first means emplace_back cannot reallocate, and so throw, while the new ring is
    // held by a raw pointer alone.
    delayLines.reserve (static_cast<std::size_t> (numChannels));
    for (int c = 0; c < numChannels; ++c)
    {
        CRingBuffer<float>* ring = nullptr;
        CRingBuffer<float>::CreateInstance (ring, ringSize);
        delayLines.emplace_back (ring);
    }
    deriveWorkingValues();
    parametersChanged = true;
}

CDynamics::~CDynamics() = default;

float CDynamics::timeCoefficient (float timeInSeconds) const noexcept
{
    // Share of the remaining distance covered per sample. After timeInSeconds a step has e^-2.2,
    // about 11 %, still to go; 1 ms at 48 kHz gives 1 - exp (-2.2 / 48) = 0.045.
    return 1.0f - std::exp (-2.2f / (sampleRate * timeInSeconds));
}

void CDynamics::deriveWorkingValues() noexcept
{
    parametersChanged = false;
    attackCoefficient = timeCoefficient (parameters[parameterAttackSeconds]);
    releaseCoefficient = timeCoefficient (parameters[parameterReleaseSeconds]);
    decay = 1.0f - releaseCoefficient;
    thresholdLog = parameters[parameterThresholdDb] * 0.05f;
    makeupLog = parameters[parameterMakeupGainDb] * 0.05f;
    // Ratio 1 gives slope 0 (no gain change), ratio 2 gives 0.5 and ratio 100 gives 0.99.
    slope = 1.0f - 1.0f / parameters[parameterRatio];
    // Float product on purpose: 0.01 s at 48 kHz must give 480 frames, not 479.
    delayInSamples = static_cast<int> (parameters[parameterLookAheadSeconds] * sampleRate);

    // Places the read position delayInSamples behind the write position. Adding the capacity keeps
    // the argument from going negative: capacity 512, write position 100 and delay 480 give 132.
    // With delay 0 the sum reaches the capacity, so the ring has to wrap it.
    for (auto& ring : delayLines)
        ring->SetReadPosition (ring->GetCapacity() + ring->GetWritePosition() - delayInSamples);
}

int CDynamics::Process (float** input, float** sideChain, float** output, int numFrames) noexcept
{
    if (input == nullptr || output == nullptr || numFrames < 0)
        return statusInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (input[c] == nullptr || output[c] == nullptr || (sideChain != nullptr && sideChain[c] == nullptr))
            return statusInvalidArgument;

    if (parametersChanged)
        deriveWorkingValues();

    // Meters cover one block: min lowers the reduction from 0 dB, max raises the level from a
    // value far below real signals. Outside bypass, a block of zero frames leaves these start
    // values.
    for (auto& state : channels)
    {
        state.gainReductionMeter = 0.0f;
        state.levelMeter = -1e24f;
    }

    float** detector = sideChain != nullptr ? sideChain : input;

    if (bypassed)
    {
        processBypassed (input, output, numFrames);
        return statusOk;
    }

    const bool smoothed = mode != modeLimiter;
    const bool openingUsesAttack = mode == modeExpander || mode == modeGate;

    for (int k = 0; k < numFrames; ++k)
    {
        // Detection reads frame k of the channels before the loop below overwrites it, so in-place
        // use still detects unprocessed samples.
        if (linked)
            runLinkedDetector (detector, k);
        else
            runDetector (detector, k);

        float linkedGain = 0.0f;
        float linkedGainLog = 0.0f;
        if (linked)
        {
            // The shared smoother advances once per frame here; inside the channel loop it would
            // step numChannels times and shorten the set times.
            auto& shared = channels[0];
            linkedGainLog = computeGainLog (shared);
            // Computes 10^(gain + make-up). Threshold -6 dB, ratio 2 and a 0 dB level give a
            // compressor gainLog of -0.15, a gain of 0.71 without make-up.
            linkedGain = std::exp ((linkedGainLog + makeupLog) * kLn10);
            if (smoothed)
            {
                advanceSmoother (shared, linkedGain, openingUsesAttack);
                linkedGain = shared.smoothedGain;
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto& state = channels[static_cast<std::size_t> (c)];
            float gainLog = linkedGainLog;
            float gain = linkedGain;
            if (! linked)
            {
                gainLog = computeGainLog (state);
                gain = std::exp ((gainLog + makeupLog) * kLn10);
                if (smoothed)
                {
                    advanceSmoother (state, gain, openingUsesAttack);
                    gain = state.smoothedGain;
                }
            }
            // The meter takes the curve's target, without make-up or smoothing, so it can show
            // more reduction than is applied yet.
            state.gainReductionMeter = std::min (state.gainReductionMeter, 20.0f * gainLog);

            auto& ring = *delayLines[static_cast<std::size_t> (c)];
            // Writing comes before reading so that a delay of 0 returns the sample just written.
            ring.Write (input[c][k]);
            float y = gain * ring.Read();
            if (! smoothed)
                y = std::clamp (y, -1.0f, 1.0f);
            output[c][k] = y;
        }
    }
    return statusOk;
}

// The rings advance as in normal processing, so latency holds and they are filled when bypass
// ends. Detector envelopes keep their last values meanwhile.
void CDynamics::processBypassed (float** input, float** output, int numFrames) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& state = channels[static_cast<std::size_t> (c)];
        state.gainReductionMeter = 0.0f;
        state.levelMeter = 0.0f;
        // Moves toward silence so that leaving bypass fades the processed signal in.
        advanceSmoother (state, 0.0f, false);

        auto& ring = *delayLines[static_cast<std::size_t> (c)];
        for (int k = 0; k < numFrames; ++k)
        {
            ring.Write (input[c][k]);
            output[c][k] = ring.Read();
        }
    }
}

void CDynamics::runDetector (float** detector, int frame) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& state = channels[static_cast<std::size_t> (c)];
        const float x = detector[c][frame];
        // A rise covers the attack share of the distance to |x|; a fall decays toward 0, not
        // toward |x|. Envelope 0.5, sample -0.9 and coefficient 0.045 give 0.5 + 0.4 * 0.045 =
        // 0.518.
        const float d = std::abs (x) - state.peakEnvelope;
        if (d > 0.0f)
            state.peakEnvelope += d * attackCoefficient;
        else
            state.peakEnvelope *= decay;

        state.meanSquare = x * x * meanSquareCoefficient + (1.0f - meanSquareCoefficient) * state.meanSquare + kTiny;
        state.peakLog = log10Of (state.peakEnvelope);
        // Halving the logarithm takes the square root. The factor adds 1.5 dB, so a full-scale
        // sine, mean square 0.5, reads about -1.5 dB.
        state.rmsLog = 0.5f * log10Of (state.meanSquare * 1.4142135f);
        state.levelMeter = std::max (state.levelMeter, 20.0f * state.rmsLog);
    }
}

void CDynamics::runLinkedDetector (float** detector, int frame) noexcept
{
    float largestMagnitude = 0.0f;
    float sum = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const float x = detector[c][frame];
        largestMagnitude = std::max (largestMagnitude, std::abs (x));
        sum += x;
    }

    auto& shared = channels[0];
    const float d = largestMagnitude - shared.peakEnvelope;
    if (d > 0.0f)
        shared.peakEnvelope += d * attackCoefficient;
    else
        shared.peakEnvelope *= decay;
    shared.peakLog = log10Of (shared.peakEnvelope);

    if (mode == modeLimiter)
    {
        shared.rmsLog = 0.0f;
    }
    else
    {
        // With this scale two uncorrelated channels of equal power read like one of them, and two
        // identical channels read 3 dB higher.
        const float s = sum * linkScale;
        shared.meanSquare = s * s * meanSquareCoefficient + (1.0f - meanSquareCoefficient) * shared.meanSquare + kTiny;
        shared.rmsLog = 0.5f * log10Of (shared.meanSquare * 1.4142135f);
    }

    const float level = 20.0f * shared.rmsLog;
    for (auto& state : channels)
        state.levelMeter = std::max (state.levelMeter, level);
}

// Returns at most 0, in log10 units. The compressor follows the louder of peak and mean square,
// the expander and gate the mean square alone. Expander example: threshold -0.3, ratio 2 and level
// -0.8 give -(0.5 * 0.5) = -0.25, or -5 dB.
float CDynamics::computeGainLog (const ChannelState& state) const noexcept
{
    switch (mode)
    {
        case modeCompressor:
            return -(std::max (0.0f, std::max (state.peakLog, state.rmsLog) - thresholdLog) * slope);
        case modeLimiter:
            return -std::max (0.0f, state.peakLog - thresholdLog);
        case modeExpander:
            return -(std::max (0.0f, thresholdLog - state.rmsLog) * slope);
        default:
            // The huge factor turns a tiny shortfall into full closure, stopped by the floor at
            // -120 dB; at or above the threshold the product is 0 and the gate is open.
            return std::max (-1e24f * std::max (0.0f, thresholdLog - state.rmsLog), kGateFloorLog);
    }
}

// The sign of a 50 ms average of target changes picks attack or release, so one small opposite
// step need not switch times. After Reset the slope is -1, which starts a compressor on its attack
// time. previousGain is updated last because the slope needs the old target.
void CDynamics::advanceSmoother (ChannelState& state, float targetGain, bool openingUsesAttack) const noexcept
{
    state.gainSlope = (targetGain - state.previousGain) * meanSquareCoefficient
                      + (1.0f - meanSquareCoefficient) * state.gainSlope + kTiny;
    const bool useAttack = openingUsesAttack ? state.gainSlope > 0.0f : state.gainSlope < 0.0f;
    const float coefficient = useAttack ? attackCoefficient : releaseCoefficient;
    state.smoothedGain = (1.0f - coefficient) * state.smoothedGain + coefficient * targetGain + kTiny;
    state.previousGain = targetGain;
}

int CDynamics::GetMeter (int channel, float& gainReductionDb, float& levelDb) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return statusInvalidArgument;

    const auto& state = channels[static_cast<std::size_t> (channel)];
    gainReductionDb = state.gainReductionMeter;
    levelDb = state.levelMeter;
    return statusOk;
}

int CDynamics::SetMode (int newMode) noexcept
{
    if (newMode < modeCompressor || newMode > modeGate)
        return statusInvalidArgument;

    mode = newMode;
    return statusOk;
}

int CDynamics::GetMode() noexcept
{
    return mode;
}

// No state is copied on a switch: linking continues from channel 0's state, and the other channels
// resume their old detector and smoother values once unlinked.
int CDynamics::SetOption (bool link) noexcept
{
    linked = link;
    return statusOk;
}

bool CDynamics::GetOption() noexcept
{
    return linked;
}

int CDynamics::SetParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return statusInvalidArgument;

    const auto& range = kParameterRanges[index];
    // Written so that NaN fails too.
    if (! (value >= range.minimum && value <= range.maximum))
        return statusInvalidArgument;

    parameters[index] = value;
    parametersChanged = true;
    return statusOk;
}

float CDynamics::GetParameter (int index) noexcept
{
    return index >= 0 && index < numParameters ? parameters[index] : 0.0f;
}

int CDynamics::SetBypass (bool bypass) noexcept
{
    bypassed = bypass;
    return statusOk;
}

bool CDynamics::GetBypass() noexcept
{
    return bypassed;
}

int CDynamics::Reset() noexcept
{
    for (auto& state : channels)
        state = ChannelState {};
    return statusOk;
}
} // namespace vDynamics
