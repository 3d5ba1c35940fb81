/*
 * Delays one channel by a fixed number of samples by keeping that many in a BlockBuffer, which
 * starts out holding zeros. onPrepare must run before processing or reset, since both need an
 * initialised buffer.
 */
#include "dsp/framework/Delay.h"

#include "dsp/framework/IsGreaterThanOrEqual.h"

namespace velmora
{
const OptionalParameter<int> Delay::delayInSamplesParameter ("delayInSamples", 0,
                                                             std::make_unique<IsGreaterThanOrEqual<int>> (0));

Delay::Delay (const std::string& instanceName) : Algorithm ("Delay", instanceName)
{
    addPrepareParameter (delayInSamplesParameter);
}

Delay::~Delay() = default;

ValidationResult Delay::validateProcessArguments (const Vector<float>& input, const Vector<float>& output) const
{
    if (input.size != output.size)
        return ValidationResult (false, "input and output must be of the same length");
    return ValidationResult (true);
}

// The extra slot also meets the buffer's rule that the latency be below its length, so a delay of
// 0 is accepted.
void Delay::onPrepare (const Parameters& parameters)
{
    const int newDelay = delayInSamplesParameter.getValue (parameters, this);
    // One slot more than the delay: the buffer then holds exactly the delay between calls.
    buffer.initialise (newDelay + 1, 1, newDelay);
    delayInSamples = newDelay;
}

void Delay::reset() { buffer.reset (delayInSamples); }

void Delay::releaseResources()
{
    buffer.release();
    delayInSamples = 0;
}

// Equal input and output lengths keep the stored count at delayInSamples, so blocks longer than
// the buffer pass too.
void Delay::processImpl (const Vector<float>& input, Vector<float>& output) { buffer.putAndGetBlocks (input, output); }
} // namespace velmora
