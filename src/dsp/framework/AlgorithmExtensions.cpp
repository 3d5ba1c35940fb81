/*
 * Finds an algorithm's latency by casting across to an optional interface; a failed pointer cast
 * gives null, not an exception.
 */
#include "dsp/framework/AlgorithmExtensions.h"

#include "dsp/framework/AlgorithmBase.h"

namespace velmora::AlgorithmExtensions
{
int getLatencyOf (const AlgorithmBase& algorithm)
{
    const auto* withLatency = dynamic_cast<const IntroducesLatency*> (&algorithm);
    return withLatency != nullptr ? withLatency->getLatency() : 0;
}
} // namespace velmora::AlgorithmExtensions
