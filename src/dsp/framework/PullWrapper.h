#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/ReferenceWrapper.h"

namespace velmora
{
/** Pulls output blocks of a size the caller chooses from a wrapped algorithm, with the wrapped chain's
    latency L removed: the first call after prepare or reset takes L + outputBlockSize input samples (the
    first L outputs are run through and thrown away), every later call outputBlockSize samples. Output
    sample n is the wrapped algorithm's response to input sample n, so the wrapper reports no latency.
    Internally a PushWrapper adapts the blocks to the wrapped algorithm. Type identifier "PullWrapper".

    Prepare parameters "channelLayout" (required, not empty) and "maxOutputBlockSize" (required, > 0);
    process parameter "outputBlockSize" (1 to maxOutputBlockSize; others pass on to the wrapped algorithm).
    Prepare allocates; process, reset and an accepted "outputBlockSize" do not. [one thread at a time] */
class PullWrapper : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>
{
public:
    using Block = MultiChannel<Vector<float>>;

    /** "channelLayout": the layout of the stream, required, at least one channel. */
    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;
    /** "maxOutputBlockSize": the longest output block in samples, required, > 0. */
    static const Parameter<int> maxOutputBlockSizeParameter;
    /** "outputBlockSize": the output length of the following calls, in samples (process parameter). */
    static const Parameter<int> outputBlockSizeParameter;

    /** Without a wrapped algorithm, unprepared. [message thread] Allocates. */
    explicit PullWrapper (const std::string& instanceName);
    ~PullWrapper() override;

    /** Replaces the wrapped algorithm (null: none); an owned previous one is deleted. Set it while
        unprepared. [message thread] Allocates. */
    void setAlgorithm (Algorithm<Block, Block>* algorithm, bool owned);

    /** The wrapped algorithm, or null. [any thread] */
    [[nodiscard]] Algorithm<Block, Block>* getAlgorithm() const noexcept { return pushWrapper.getAlgorithm(); }

    /** The prepared maximum output length (0 while unprepared). [any thread] */
    [[nodiscard]] int getMaxOutputBlockSize() const noexcept { return maxOutputBlockSize; }
    /** The current output length (0 while unprepared). [any thread] */
    [[nodiscard]] int getOutputBlockSize() const noexcept { return outputBlockSize; }
    /** True when the next call runs the pre-roll and takes L extra samples. [any thread] */
    [[nodiscard]] bool isPreRollPending() const noexcept { return isFirstBlock; }

    /** The wrapped algorithm's layout with exactly L + maxOutputBlockSize samples (L counted always).
        Throws InvalidState "no algorithm was set" without a wrapped algorithm. [any thread] */
    [[nodiscard]] Specification<Block> getMaxInputRequirements() const override;
    /** The wrapped algorithm's requirement with exactly outputBlockSize samples, plus L before the
        pre-roll. Throws InvalidState "no algorithm was set". [any thread] */
    [[nodiscard]] Specification<Block> getInputRequirements() const override;
    /** The wrapped algorithm's requirement with exactly outputBlockSize samples. Throws as above. */
    [[nodiscard]] Specification<Block> getOutputRequirements() const override;

protected:
    [[nodiscard]] ValidationResult validateChildPrepareParameters (const Parameters& parameters,
                                                                   AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;
    /** Takes "outputBlockSize" (refusing values outside 1 .. maxOutputBlockSize); lets every name pass on. */
    ValidationResult onSetProcessParameter (const std::string& name, const any& value, bool& forward) override;
    /** Zeroes the scratch output and arms the pre-roll again. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Block& input, Block& output) override;

private:
    [[nodiscard]] Parameters derivePushWrapperParameters (const Parameters& parameters) const;
    [[nodiscard]] const Algorithm<Block, Block>& wrappedAlgorithm() const;
    [[nodiscard]] int preRollLatency() const noexcept { return isFirstBlock ? pushWrapper.getLatency() : 0; }

    int maxOutputBlockSize = 0;
    int outputBlockSize = 0;
    PushWrapper pushWrapper;
    bool isFirstBlock = true;
    Block scratchOutput;
};
} // namespace velmora
