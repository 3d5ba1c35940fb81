#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/AlgorithmWrapper.h"
#include "dsp/framework/MultiMonoAlgorithmWrapper.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/WindowFunction.h"

namespace velmora
{
/** Weighted overlap-add around an algorithm that works on overlapping, windowed frames: every call takes
    hopSize new samples per channel, forms each channel's frame of the last blockSize samples (a Hopping per
    channel), multiplies it by the analysis window, runs the wrapped algorithm on the frames of all
    channels, and overlap-adds the processed frames times the synthesis window (a WeightedOverlapAddStep per
    channel), dividing every output sample by the sum of analysis × synthesis products that covered it.
    With an identity wrapped algorithm the output is the input delayed by blockSize - hopSize samples.
    Latency: blockSize - hopSize plus the wrapped algorithm's. Type identifier "WeightedOverlapAddWrapper".

    Prepare parameters, all required: "channelLayout" (not empty), "blockSize", "hopSize" (> 0, hopSize not
    above blockSize), "analysisWindow", "synthesisWindow" (not null). Children: "hopping", the wrapped
    algorithm, "overlapAdd". Prepare allocates; process and reset do not. [one thread at a time] */
class WeightedOverlapAddWrapper : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                                  public AlgorithmWrapper<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                                  public AlgorithmExtensions::IntroducesLatency
{
public:
    using Block = MultiChannel<Vector<float>>;
    using ChannelWrapper = MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;

    /** "channelLayout": the layout of the stream, required, at least one channel. */
    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;
    /** "blockSize": frame length in samples, required, > 0. */
    static const Parameter<int> blockSizeParameter;
    /** "hopSize": new samples per call, required, > 0, not above blockSize. */
    static const Parameter<int> hopSizeParameter;
    /** "analysisWindow": applied to every frame before the wrapped algorithm, required, not null. */
    static const Parameter<WindowFunction> analysisWindowParameter;
    /** "synthesisWindow": applied to every processed frame, required, not null. */
    static const Parameter<WindowFunction> synthesisWindowParameter;

    /** Without a wrapped algorithm, unprepared. [message thread] Allocates. */
    explicit WeightedOverlapAddWrapper (const std::string& instanceName);

    ~WeightedOverlapAddWrapper() override;

    /** Those of the "hopping" child: the layout with exactly hopSize samples. Throws InvalidState "no
        algorithms were set" before the first prepare. [any thread] */
    [[nodiscard]] Specification<Block> getMaxInputRequirements() const override;
    /** As getMaxInputRequirements. */
    [[nodiscard]] Specification<Block> getInputRequirements() const override;
    /** Those of the "overlapAdd" child: the layout with exactly hopSize samples (throws as above). */
    [[nodiscard]] Specification<Block> getMaxOutputRequirements() const override;
    /** As getMaxOutputRequirements. */
    [[nodiscard]] Specification<Block> getOutputRequirements() const override;

    /** blockSize - hopSize plus the wrapped algorithm's latency. Throws InvalidState "no algorithm was set"
        without one. [any thread] */
    [[nodiscard]] int getLatency() const override;

    /** The set the "overlapAdd" steps are prepared with: "channelLayout", "blockSize", "hopSize",
        "analysisWindow" and "synthesisWindow" read from `wrapperParameters` with this wrapper as scope,
        under plain keys. Throws the typed read's exceptions. [prepare time] Allocates. */
    [[nodiscard]] Parameters getOverlapAddParameters (const Parameters& wrapperParameters) const;

    /** The "hopping" child: one Hopping per channel once prepared. [any thread] */
    [[nodiscard]] const ChannelWrapper& getHopping() const noexcept { return hopping; }
    /** The "overlapAdd" child: one WeightedOverlapAddStep per channel once prepared. [any thread] */
    [[nodiscard]] const ChannelWrapper& getOverlapAdd() const noexcept { return overlapAdd; }

protected:
    /** "no algorithm was set" without a wrapped algorithm; the parameters are checked by the children. */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override;
    [[nodiscard]] ValidationResult validateChildPrepareParameters (const Parameters& parameters,
                                                                   AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;
    /** Nothing of its own to clear (the children clear theirs). [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Block& input, Block& output) override;

private:
    ChannelWrapper hopping;
    ChannelWrapper overlapAdd;
    Block analysisFrames;
    Block processedFrames;
    Vector<float> analysisWindow;
};
} // namespace velmora
