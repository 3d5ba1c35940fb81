#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/WindowFunction.h"

namespace velmora
{
/** The per-channel synthesis half of weighted overlap-add: takes one processed frame of blockSize samples,
    multiplies it by the synthesis window, adds it to an accumulator and adds analysis × synthesis window to
    a normalisation sum; outputs the oldest hopSize accumulated samples divided by their normalisation sum
    (0 where that sum is 0 or denormal), then shifts both accumulations by hopSize. Type identifier
    "WeightedOverlapAddStep".

    Prepare parameters "blockSize", "hopSize" (> 0, hopSize not above blockSize), "analysisWindow" and
    "synthesisWindow" (not null), all required. Prepare allocates; process and reset do not.
    [one thread at a time] */
class WeightedOverlapAddStep : public Algorithm<Vector<float>, Vector<float>>
{
public:
    /** "blockSize": frame length in samples, required, > 0. */
    static const Parameter<int> blockSizeParameter;
    /** "hopSize": samples output per frame, required, > 0. */
    static const Parameter<int> hopSizeParameter;
    /** "analysisWindow": the window the frames were multiplied by before processing, required, not null. */
    static const Parameter<WindowFunction> analysisWindowParameter;
    /** "synthesisWindow": the window applied to every processed frame, required, not null. */
    static const Parameter<WindowFunction> synthesisWindowParameter;

    /** Unprepared, without storage. [message thread] Allocates. */
    explicit WeightedOverlapAddStep (const std::string& instanceName);

    ~WeightedOverlapAddStep() override;

    /** Exactly blockSize samples (0 while unprepared). [any thread] */
    [[nodiscard]] NumElementsSpecification getInputRequirements() const override;

    /** Exactly hopSize samples (0 while unprepared). [any thread] */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;

protected:
    /** The declared parameters, then hopSize not above blockSize. */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    /** Zeroes both accumulations in place. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Vector<float>& frameIn, Vector<float>& output) override;

private:
    Vector<float> frame;
    Vector<float> accumulator;
    Vector<float> normalisation;
    int hopSize = 0;
    Vector<float> windowProduct;
    Vector<float> synthesisWindow;
};

/** Checks that hopSize does not exceed blockSize: "hopSize (5) must not be greater than blockSize (4)".
    Allocates on failure. */
[[nodiscard]] ValidationResult checkHopNotAboveBlock (int hopSize, int blockSize);
} // namespace velmora
