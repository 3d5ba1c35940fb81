#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/Parameter.h"

namespace velmora
{
/** Cuts a mono signal into overlapping frames: every call takes hopSize new samples and returns the last
    blockSize samples received, oldest first, so consecutive frames overlap by blockSize - hopSize samples.
    Output sample k of a call is the input sample received blockSize - 1 - k samples before the newest one.
    Latency: blockSize - hopSize samples. Type identifier "Hopping".

    Prepare parameters "blockSize" and "hopSize" (ints greater than 0; a hop larger than the block is
    refused). The history starts as silence after prepare and after resetRecursive. Prepare allocates the
    history; process and reset allocate nothing. [one thread at a time] */
class Hopping : public Algorithm<Vector<float>, Vector<float>>, public AlgorithmExtensions::IntroducesLatency
{
public:
    /** "blockSize": frame length in samples, required, > 0. */
    static const Parameter<int> blockSizeParameter;
    /** "hopSize": new samples per call, required, > 0. */
    static const Parameter<int> hopSizeParameter;

    /** Unprepared, without history. [message thread] Allocates. */
    explicit Hopping (const std::string& instanceName);

    ~Hopping() override;

    /** blockSize - hopSize samples (0 while unprepared). [any thread] */
    [[nodiscard]] int getLatency() const override;

    /** Exactly hopSize samples. [any thread] */
    [[nodiscard]] NumElementsSpecification getInputRequirements() const override;

    /** Exactly blockSize samples. [any thread] */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;

protected:
    /** The declared parameters, then hopSize <= blockSize. */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    /** Silences the history in place. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Vector<float>& input, Vector<float>& output) override;

private:
    Vector<float> frame;
    int hopSize = 0;
};
} // namespace velmora
