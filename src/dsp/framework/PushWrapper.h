#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/AlgorithmWrapper.h"
#include "dsp/framework/BlockBuffer.h"
#include "dsp/framework/OptionalParameter.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/ReferenceWrapper.h"

#include <optional>

namespace velmora
{
/** Runs an algorithm that takes blocks of one fixed size B on multichannel blocks of any length up to a
    maximum (variable mode) or of one fixed length F (fixed mode), returning as many samples as were pushed.
    Input gathers in a buffer, the wrapped algorithm runs on every whole block of B, its output gathers in a
    second buffer that starts with D zero samples, so the output can always be served:
    D = B in variable mode, B - gcd (F, B) in fixed mode (0 when F is a multiple of B). Latency: D plus the
    wrapped algorithm's own. A wrapped algorithm without a fixed block size gets the blocks directly (D = 0).
    Type identifier "PushWrapper".

    Prepare parameters "channelLayout" (required, not empty), "fixedOrMaxInputAndOutputBlockSize" (required,
    > 0) and "expectFixedBlockSize" (default false). The wrapped algorithm is set through the AlgorithmWrapper
    base and becomes a child. Input and output blocks must have the same length. Prepare allocates; process
    and reset do not. [one thread at a time] */
class PushWrapper : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                    public AlgorithmWrapper<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                    public AlgorithmExtensions::IntroducesLatency
{
public:
    using Block = MultiChannel<Vector<float>>;

    /** "channelLayout": the layout of the stream, required, at least one channel. */
    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;
    /** "fixedOrMaxInputAndOutputBlockSize": F, or the maximum block length, in samples; required, > 0. */
    static const Parameter<int> blockSizeParameter;
    /** "expectFixedBlockSize": every block is exactly F samples long; optional (false). */
    static const OptionalParameter<bool> expectFixedBlockSizeParameter;

    /** Without a wrapped algorithm, unprepared. [message thread] Allocates. */
    explicit PushWrapper (const std::string& instanceName);

    ~PushWrapper() override;

    /** The stream's layout with exactly the maximum block length. [any thread] */
    [[nodiscard]] Specification<Block> getMaxInputRequirements() const override;
    /** As getMaxInputRequirements. */
    [[nodiscard]] Specification<Block> getMaxOutputRequirements() const override;
    /** The stream's layout with exactly F samples in fixed mode, else 0 to the maximum. [any thread] */
    [[nodiscard]] Specification<Block> getInputRequirements() const override;
    /** As getInputRequirements. */
    [[nodiscard]] Specification<Block> getOutputRequirements() const override;

    /** "no algorithm was set"; "required input or output block size of the wrapped algorithm has changed"
        when the wrapped block size differs from the prepared one; "input and output must be of the same
        length"; then the default checks ("was not prepared", "invalid input", "invalid output").
        [audio thread] No allocation when valid. */
    [[nodiscard]] ValidationResult validateProcessArguments (const Block& input, const Block& output) const override;

    /** D plus the wrapped algorithm's latency, as computed by the last prepare. [any thread] */
    [[nodiscard]] int getLatency() const override { return latency; }

    /** D: the zero samples the output buffer starts with. [any thread] */
    [[nodiscard]] int getInternalLatency() const noexcept;

    /** The wrapped algorithm's block size B, when it has one (known after prepare). [any thread] */
    [[nodiscard]] std::optional<int> getWrappedBlockSize() const noexcept { return wrappedBlockSize; }

protected:
    /** The declared parameters, and "No algorithm was set" without a wrapped algorithm. */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    /** Both buffers back to their starting zeros. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Block& input, Block& output) override;

private:
    int blockSize = 0;
    int fixedBlockSize = 0;
    bool expectFixedBlockSize = false;
    std::optional<int> wrappedBlockSize;
    const MultiChannelLayout* layout = &MultiChannelLayout::emptyLayout;
    BlockBuffer inputBuffer;
    BlockBuffer outputBuffer;
    Block inputBlock;
    Block outputBlock;
    int latency = 0;
};
} // namespace velmora
