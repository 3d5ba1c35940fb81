/*
 * Drives a push-style wrapper from the output side: the caller picks how many samples it wants,
 * and the input requirement is derived from that. The first block after onPrepare or reset takes
 * extra input equal to the push wrapper's latency, whose output is thrown away, so the first
 * samples delivered are already past the delay. Later blocks pass straight through. An algorithm
 * must be set before the requirements are queried or the wrapper is prepared, since both go
 * through wrappedAlgorithm.
 */
#include "dsp/framework/PullWrapper.h"

#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsNoEmptyChannelLayout.h"

namespace velmora
{
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    PullWrapper::channelLayoutParameter ("channelLayout", std::make_unique<IsNoEmptyChannelLayout>());
const Parameter<int> PullWrapper::maxOutputBlockSizeParameter ("maxOutputBlockSize",
                                                               std::make_unique<IsGreaterThan<int>> (0));
// Declared without a condition because its upper bound is a prepared value; onSetProcessParameter
// checks the range.
const Parameter<int> PullWrapper::outputBlockSizeParameter ("outputBlockSize");

PullWrapper::PullWrapper (const std::string& instanceName)
    : Algorithm ("PullWrapper", instanceName), pushWrapper ("")
{
    addPrepareParameter (channelLayoutParameter);
    addPrepareParameter (maxOutputBlockSizeParameter);
    addProcessParameter (outputBlockSizeParameter);
    addChild (pushWrapper, ChildOptions::none.setForwardAuxOutputs().setForwardProcessParameters());
}

PullWrapper::~PullWrapper()
{
    // The push wrapper is a member: take it out of the tree before it goes.
    removeChild (pushWrapper);
}

void PullWrapper::setAlgorithm (Algorithm<Block, Block>* algorithm, bool owned) { pushWrapper.setAlgorithm (algorithm, owned); }

const Algorithm<PullWrapper::Block, PullWrapper::Block>& PullWrapper::wrappedAlgorithm() const
{
    const auto* wrapped = pushWrapper.getAlgorithm();
    if (wrapped == nullptr)
        throw AlgorithmExceptions::InvalidState (
            static_cast<const AlgorithmWrapper<Block, Block>*> (&pushWrapper), "no algorithm was set");
    return *wrapped;
}

Specification<PullWrapper::Block> PullWrapper::getMaxInputRequirements() const
{
    const auto& layout = wrappedAlgorithm().getMaxInputRequirements().getLayout();
    // Covers the largest first block: a latency of 100 and a maximum of 512 ask for 612 samples.
    return Specification<Block> (layout, NumElementsSpecification (pushWrapper.getLatency() + maxOutputBlockSize));
}

Specification<PullWrapper::Block> PullWrapper::getInputRequirements() const
{
    auto requirement = wrappedAlgorithm().getInputRequirements();
    // Layout and other demands come from the wrapped algorithm; only the sample count is replaced.
    requirement.elements = NumElementsSpecification (outputBlockSize + preRollLatency());
    return requirement;
}

Specification<PullWrapper::Block> PullWrapper::getOutputRequirements() const
{
    auto requirement = wrappedAlgorithm().getOutputRequirements();
    requirement.elements = NumElementsSpecification (outputBlockSize);
    return requirement;
}

Parameters PullWrapper::derivePushWrapperParameters (const Parameters& parameters) const
{
    // Works on a copy, so the caller's set stays unchanged and its other entries still reach the
    // push wrapper. Checking and preparing both use this method and so see the same values.
    Parameters derived = parameters;
    derived.set ("fixedOrMaxInputAndOutputBlockSize", maxOutputBlockSizeParameter.getValue (parameters, this));
    // Block lengths vary: the head of the pre-roll can be shorter than a block, and
    // outputBlockSize may change between calls.
    derived.set ("expectFixedBlockSize", false);
    return derived;
}

ValidationResult PullWrapper::validateChildPrepareParameters (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &pushWrapper)
        return Algorithm::validateChildPrepareParameters (parameters, child);
    // Missing or wrongly typed parameters are reported by this wrapper's own check already.
    if (parameters.find<ReferenceWrapper<const MultiChannelLayout>> ("channelLayout", this) == parameters.end() ||
        parameters.find<int> ("maxOutputBlockSize", this) == parameters.end())
        return ValidationResult (false);
    return pushWrapper.checkPrepareParameters (derivePushWrapperParameters (parameters));
}

void PullWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &pushWrapper)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }
    pushWrapper.prepare (derivePushWrapperParameters (parameters), false);
}

void PullWrapper::onPrepare (const Parameters& parameters)
{
    // Must come before the allocation, which reads outputBlockSize. Starting at the maximum makes
    // the scratch large enough for any size accepted later.
    maxOutputBlockSize = outputBlockSize = maxOutputBlockSizeParameter.getValue (parameters, this);
    isFirstBlock = true;
    scratchOutput.allocate (getOutputRequirements().getLayout(), NumElementsSpecification (outputBlockSize));
}

ValidationResult PullWrapper::onSetProcessParameter (const std::string& name, const any& value, bool& forward)
{
    // Set before the first return, so it holds for unknown names and rejected values too.
    forward = true;
    if (name != outputBlockSizeParameter.getName())
        return ValidationResult (false);

    // Has to precede the any_cast, which throws when the value is not an int.
    auto result = outputBlockSizeParameter.validate (value);
    if (! result.isValid())
        return result;
    const int newSize = any_cast<int> (value);
    // The pre-roll divides by the block size, and the scratch output holds maxOutputBlockSize samples.
    if (newSize < 1 || newSize > maxOutputBlockSize)
        return ValidationResult (false, "outputBlockSize must lie within [1, maxOutputBlockSize]");
    outputBlockSize = newSize;
    return ValidationResult (true);
}

void PullWrapper::reset()
{
    scratchOutput.fill (0.0f);
    // Arms the pre-roll again, so the next block needs the additional latency samples once more.
    isFirstBlock = true;
}

void PullWrapper::releaseResources()
{
    scratchOutput.allocate (MultiChannelLayout::emptyLayout, NumElementsSpecification (0));
    isFirstBlock = true;
}

void PullWrapper::processImpl (const Block& input, Block& output)
{
    if (! isFirstBlock)
    {
        pushWrapper.process (input, output);
        return;
    }

    const int latency = pushWrapper.getLatency();
    // The remainder goes first so that the rest of the latency splits into whole blocks, none
    // longer than the push wrapper was prepared for. With latency 100 and block size 64, samples 0
    // to 35 and 36 to 99 are discarded, and 100 to 163 produce the output. A latency of 128 gives
    // an empty head and two full chunks.
    int position = latency % outputBlockSize;
    {
        const Block head = input.getSection (0, position);
        Block discarded = scratchOutput.getSection (0, position);
        pushWrapper.process (head, discarded);
    }
    for (int remaining = latency - position; remaining > 0; remaining -= outputBlockSize)
    {
        const Block chunk = input.getSection (position, outputBlockSize);
        Block discarded = scratchOutput.getSection (0, outputBlockSize);
        pushWrapper.process (chunk, discarded);
        position += outputBlockSize;
    }
    pushWrapper.process (input.getSection (position, outputBlockSize), output);
    // Set last, so that if a process call throws, the next block begins the pre-roll anew.
    isFirstBlock = false;
}
} // namespace velmora
