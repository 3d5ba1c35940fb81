#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/BlockBuffer.h"
#include "dsp/framework/OptionalParameter.h"

namespace velmora
{
/** Delays one channel by a whole number of samples, block by block; input and output blocks have equal,
    otherwise free lengths (also longer than the delay). Type identifier "Delay".

    Prepare parameter "delayInSamples" (int, default 0, >= 0). The delay starts with silence after prepare
    and after reset. Prepare allocates; process and reset do not. Input and output must not overlap.
    [one thread at a time] */
class Delay : public Algorithm<Vector<float>, Vector<float>>
{
public:
    /** "delayInSamples": the delay in samples, optional (0), >= 0. */
    static const OptionalParameter<int> delayInSamplesParameter;

    /** Unprepared, without storage. [message thread] Allocates. */
    explicit Delay (const std::string& instanceName);

    ~Delay() override;

    /** The prepared delay in samples (0 while unprepared). [any thread] */
    [[nodiscard]] int getDelayInSamples() const noexcept { return delayInSamples; }

    /** Valid when both blocks have the same length, else "input and output must be of the same length".
        [audio thread] No allocation when valid. */
    [[nodiscard]] ValidationResult validateProcessArguments (const Vector<float>& input,
                                                             const Vector<float>& output) const override;

protected:
    void onPrepare (const Parameters& parameters) override;
    /** Fills the delay with silence again. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Vector<float>& input, Vector<float>& output) override;

private:
    BlockBuffer buffer;
    int delayInSamples = 0;
};
} // namespace velmora
