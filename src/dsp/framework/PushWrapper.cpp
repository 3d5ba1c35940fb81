/*
 * Adapts the caller's block lengths to a wrapped algorithm that wants B samples at a time.
 * Preparation reads the wrapped algorithm's requirements, settles whether there is a fixed B, and
 * sizes two buffers and two work blocks from it. Processing then moves samples through input
 * buffer, wrapped algorithm and output buffer, or hands blocks straight on when there is no B. The
 * stored B links these phases, so the algorithm must be set before prepare and keep its block size
 * until the next one.
 */
#include "dsp/framework/PushWrapper.h"

#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsNoEmptyChannelLayout.h"

#include <algorithm>
#include <numeric>

namespace velmora
{
namespace
{
// The channel count a requirement states (a fixed count, else its layout's), or none.
std::optional<int> statedChannelCount (const Specification<MultiChannel<Vector<float>>>& requirement)
{
    if (requirement.channels.isFixed())
        return requirement.channels.getFixedNumElements();
    if (requirement.layout.has_value())
        return requirement.layout->get().getNumChannels();
    return std::nullopt;
}

bool differsFrom (const NumElementsSpecification& requirement, const std::optional<int>& blockSize)
{
    // A requirement that is not fixed never counts as a change; a fixed one does if prepare found
    // no fixed size or a different one.
    return requirement.isFixed() && (! blockSize.has_value() || requirement.getFixedNumElements() != *blockSize);
}
} // namespace

const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    PushWrapper::channelLayoutParameter ("channelLayout", std::make_unique<IsNoEmptyChannelLayout>());
const Parameter<int> PushWrapper::blockSizeParameter ("fixedOrMaxInputAndOutputBlockSize",
                                                      std::make_unique<IsGreaterThan<int>> (0));
const OptionalParameter<bool> PushWrapper::expectFixedBlockSizeParameter ("expectFixedBlockSize", false);

PushWrapper::PushWrapper (const std::string& instanceName)
    : Algorithm ("PushWrapper", instanceName), AlgorithmWrapper (static_cast<AlgorithmBase&> (*this))
{
    addPrepareParameter (channelLayoutParameter);
    addPrepareParameter (blockSizeParameter);
    addPrepareParameter (expectFixedBlockSizeParameter);
}

PushWrapper::~PushWrapper() = default;

Specification<PushWrapper::Block> PushWrapper::getMaxInputRequirements() const
{
    return Specification<Block> (*layout, NumElementsSpecification (blockSize));
}

Specification<PushWrapper::Block> PushWrapper::getMaxOutputRequirements() const { return getMaxInputRequirements(); }

Specification<PushWrapper::Block> PushWrapper::getInputRequirements() const
{
    if (expectFixedBlockSize)
        return Specification<Block> (*layout, NumElementsSpecification (fixedBlockSize));
    // The range starts at 0 because empty blocks are accepted in variable mode.
    return Specification<Block> (*layout, NumElementsSpecification (0, std::max (blockSize, 0)));
}

Specification<PushWrapper::Block> PushWrapper::getOutputRequirements() const { return getInputRequirements(); }

int PushWrapper::getInternalLatency() const noexcept
{
    if (! wrappedBlockSize.has_value())
        return 0;
    const int wrapped = *wrappedBlockSize;
    // Blocks of any length can leave any remainder from 0 to B - 1 waiting in the input buffer,
    // and B zeros cover them all.
    if (! expectFixedBlockSize)
        return wrapped;
    // The largest remainder (k · F) mod B that the input buffer can be left holding is B - gcd (F, B).
    return wrapped - std::gcd (fixedBlockSize, wrapped);
}

ValidationResult PushWrapper::validatePrepareParameters (const Parameters& parameters)
{
    auto result = Algorithm::validatePrepareParameters (parameters);
    if (getAlgorithm() == nullptr)
        result.addError ("No algorithm was set");
    return result;
}

void PushWrapper::onPrepare (const Parameters& parameters)
{
    // The layout is held by reference and its address is kept below, so the caller's object must
    // outlive the prepared state.
    const MultiChannelLayout& newLayout = channelLayoutParameter.getValue (parameters, this).get();
    const int newBlockSize = blockSizeParameter.getValue (parameters, this);
    const bool newExpectFixed = expectFixedBlockSizeParameter.getValue (parameters, this);

    checkAlgorithmSet();
    const auto* wrapped = getAlgorithm();
    const auto inputRequirement = wrapped->getInputRequirements();
    const auto outputRequirement = wrapped->getOutputRequirements();

    // Each run takes B samples in and gives B out, so two different fixed sizes cannot be served.
    if (! inputRequirement.elements.isCompatibleWith (outputRequirement.elements).isValid())
        throw AlgorithmExceptions::CannotPrepare (
            this, "The wrapped algorithm must have equal input and output block sizes, or at least one must be optional");

    const auto inputChannels = statedChannelCount (inputRequirement);
    if (inputChannels.has_value() && *inputChannels != newLayout.getNumChannels())
        throw AlgorithmExceptions::CannotPrepare (this, "The wrapped algorithm requires an invalid number of input channels");
    const auto outputChannels = statedChannelCount (outputRequirement);
    if (outputChannels.has_value() && *outputChannels != newLayout.getNumChannels())
        throw AlgorithmExceptions::CannotPrepare (this, "The wrapped algorithm requires an invalid number of output channels");

    // Members change only after the checks above have passed. The mode and F must be stored before
    // getInternalLatency is called, as it reads them.
    layout = &newLayout;
    blockSize = newBlockSize;
    expectFixedBlockSize = newExpectFixed;
    fixedBlockSize = newExpectFixed ? newBlockSize : 0;

    const auto common = inputRequirement.elements.intersection (outputRequirement.elements);
    wrappedBlockSize.reset();
    // One fixed side is enough to set B; with neither fixed, B stays empty and blocks bypass the
    // buffers.
    if (common.isFixed())
        wrappedBlockSize = common.getFixedNumElements();

    if (wrappedBlockSize.has_value())
    {
        const int wrappedSize = *wrappedBlockSize;
        const int numChannels = newLayout.getNumChannels();
        const int internalLatency = getInternalLatency();
        // At most B - 1 samples wait from earlier calls when a full block arrives: a maximum of
        // 100 with B = 64 needs 63 + 100 = 163.
        inputBuffer.initialise (blockSize + wrappedSize - 1, numChannels, 0);
        // The output buffer is fullest when the input buffer has just been emptied: the D starting
        // zeros plus one whole block.
        outputBuffer.initialise (internalLatency + blockSize, numChannels, internalLatency);
        inputBlock.allocate (getInputRequirements().getLayout(), NumElementsSpecification (wrappedSize));
        outputBlock.allocate (getOutputRequirements().getLayout(), NumElementsSpecification (wrappedSize));
    }

    // Computed last, since the internal part depends on the B and mode stored above.
    latency = AlgorithmExtensions::getLatencyOf (*wrapped) + getInternalLatency();
}

void PushWrapper::reset()
{
    if (! wrappedBlockSize.has_value())
        return;
    // The input buffer restarts empty and the output buffer with D zeros; together they restore
    // the balance that lets each call be served in full.
    inputBuffer.reset (0);
    outputBuffer.reset (getInternalLatency());
}

void PushWrapper::releaseResources()
{
    inputBuffer.release();
    outputBuffer.release();
}

ValidationResult PushWrapper::validateProcessArguments (const Block& input, const Block& output) const
{
    const auto* wrapped = getAlgorithm();
    // Returns at once because the checks below dereference the wrapped algorithm.
    if (wrapped == nullptr)
        return ValidationResult (false, "no algorithm was set");

    ValidationResult result (true);
    // The wrapped algorithm may throw when asked for its requirements; this turns the exception
    // into a validation error.
    try
    {
        if (differsFrom (wrapped->getInputRequirements().elements, wrappedBlockSize) ||
            differsFrom (wrapped->getOutputRequirements().elements, wrappedBlockSize))
            result.addError ("required input or output block size of the wrapped algorithm has changed");
    }
    catch (const std::exception& error)
    {
        result.addError (error.what());
    }

    // Both blocks move through the buffers at the same pace; a shorter output would let the output buffer
    // overflow later, a longer one would run it dry.
    if (input.getSectionLength() != output.getSectionLength())
        result.addError ("input and output must be of the same length");

    result.merge (Algorithm::validateProcessArguments (input, output));
    return result;
}

void PushWrapper::processImpl (const Block& input, Block& output)
{
    if (input.getSectionLength() == 0 && output.getSectionLength() == 0)
        return;

    auto* wrapped = getAlgorithm();
    if (! wrappedBlockSize.has_value())
    {
        wrapped->process (input, output);
        return;
    }

    inputBuffer.putBlock (input);
    // With F = 96 and B = 64, D is 32. The first call runs once, keeps 32 input samples and has 32
    // + 64 = 96 to return; the second holds 128, runs twice and leaves 32 in the output buffer, as
    // at the start.
    while (inputBuffer.canGet (*wrappedBlockSize))
    {
        inputBuffer.getBlock (inputBlock);
        wrapped->process (inputBlock, outputBlock);
        outputBuffer.putBlock (outputBlock);
    }
    outputBuffer.getBlock (output);
}
} // namespace velmora
