#pragma once

#include "dsp/framework/WindowFunction.h"

namespace velmora
{
class AlgorithmBase;
}

namespace velmora::AlgorithmExtensions
{
/** Implemented by an algorithm that delays its signal. */
class IntroducesLatency
{
public:
    virtual ~IntroducesLatency() = default;

    /** The delay in samples between an input sample and the output sample it becomes. */
    [[nodiscard]] virtual int getLatency() const = 0;
};

/** Implemented by an algorithm that multiplies its blocks by an analysis window before transforming them. */
class AppliesAnalysisWindow
{
public:
    virtual ~AppliesAnalysisWindow() = default;

    /** The analysis window the algorithm applies. */
    [[nodiscard]] virtual WindowFunction getAnalysisWindow() const = 0;
};

/** The latency of `algorithm` in samples: its getLatency when it implements IntroducesLatency, else 0.
    [any thread] No allocation. */
[[nodiscard]] int getLatencyOf (const AlgorithmBase& algorithm);
} // namespace velmora::AlgorithmExtensions
