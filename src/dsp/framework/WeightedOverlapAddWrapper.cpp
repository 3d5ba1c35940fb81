/*
 * Runs a wrapped algorithm on overlapping windowed frames while callers see plain hops of samples.
 * Each process call passes through per-channel hopping, the analysis window, the wrapped algorithm
 * and per-channel overlap-add, in that order, with two member buffers carrying the frames between
 * stages. The hopping and overlap-add algorithms depend on the channel count, so they are created
 * anew whenever those children are prepared. The wrapped algorithm has to be set before preparing,
 * processing or asking for the latency.
 */
#include "dsp/framework/WeightedOverlapAddWrapper.h"

#include "dsp/framework/Hopping.h"
#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsNoEmptyChannelLayout.h"
#include "dsp/framework/IsNotEqualTo.h"
#include "dsp/framework/WeightedOverlapAddStep.h"
#include "dsp/vector/VectorOperations.h"

namespace velmora
{
namespace
{
// Runs the dispatch setup during static initialisation, ahead of the vmrfMul calls in processImpl.
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);

// Reads the layout for the overlap-add set without a condition of its own.
const Parameter<ReferenceWrapper<const MultiChannelLayout>> plainChannelLayoutParameter ("channelLayout");
} // namespace

const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    WeightedOverlapAddWrapper::channelLayoutParameter ("channelLayout", std::make_unique<IsNoEmptyChannelLayout>());
const Parameter<int> WeightedOverlapAddWrapper::blockSizeParameter ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<int> WeightedOverlapAddWrapper::hopSizeParameter ("hopSize", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<WindowFunction> WeightedOverlapAddWrapper::analysisWindowParameter (
    "analysisWindow", std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr));
const Parameter<WindowFunction> WeightedOverlapAddWrapper::synthesisWindowParameter (
    "synthesisWindow", std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr));

WeightedOverlapAddWrapper::WeightedOverlapAddWrapper (const std::string& instanceName)
    : Algorithm ("WeightedOverlapAddWrapper", instanceName),
      AlgorithmWrapper (static_cast<AlgorithmBase&> (*this)),
      hopping ("hopping"),
      overlapAdd ("overlapAdd")
{
    addPrepareParameter (channelLayoutParameter);
    addPrepareParameter (blockSizeParameter);
    addPrepareParameter (hopSizeParameter);
    addPrepareParameter (analysisWindowParameter);
    addPrepareParameter (synthesisWindowParameter);
    addChild (hopping);
    addChild (overlapAdd);
}

WeightedOverlapAddWrapper::~WeightedOverlapAddWrapper()
{
    // The wrapped algorithm may be owned by the holder base, which is destroyed after the members; take the
    // members out of the children first so that nothing walks a destroyed child.
    removeChild (hopping);
    removeChild (overlapAdd);
}

Specification<WeightedOverlapAddWrapper::Block> WeightedOverlapAddWrapper::getMaxInputRequirements() const
{
    return hopping.getMaxInputRequirements();
}

Specification<WeightedOverlapAddWrapper::Block> WeightedOverlapAddWrapper::getInputRequirements() const
{
    return hopping.getInputRequirements();
}

Specification<WeightedOverlapAddWrapper::Block> WeightedOverlapAddWrapper::getMaxOutputRequirements() const
{
    return overlapAdd.getMaxOutputRequirements();
}

Specification<WeightedOverlapAddWrapper::Block> WeightedOverlapAddWrapper::getOutputRequirements() const
{
    return overlapAdd.getOutputRequirements();
}

int WeightedOverlapAddWrapper::getLatency() const
{
    // Must precede the dereference of getAlgorithm below. With blockSize 1024, hopSize 256 and a
    // wrapped latency of 100, the result is 768 + 100 = 868 samples.
    checkAlgorithmSet();
    return hopping.getLatency() + AlgorithmExtensions::getLatencyOf (*getAlgorithm());
}

// Used for both checking and preparing the overlap-add child, so the two see the same values. A
// parameter added to WeightedOverlapAddStep has to be copied here too, or the steps will not
// receive it.
Parameters WeightedOverlapAddWrapper::getOverlapAddParameters (const Parameters& wrapperParameters) const
{
    Parameters set;
    set.set ("channelLayout", plainChannelLayoutParameter.getValue (wrapperParameters, this));
    set.set ("blockSize", blockSizeParameter.getValue (wrapperParameters, this));
    set.set ("hopSize", hopSizeParameter.getValue (wrapperParameters, this));
    set.set ("analysisWindow", analysisWindowParameter.getValue (wrapperParameters, this));
    set.set ("synthesisWindow", synthesisWindowParameter.getValue (wrapperParameters, this));
    return set;
}

ValidationResult WeightedOverlapAddWrapper::validatePrepareParameters (const Parameters&)
{
    // Only the wrapped algorithm's presence is tested here; the parameter values are left to
    // validateChildPrepareParameters.
    if (getAlgorithm() == nullptr)
        return ValidationResult (false, "no algorithm was set");
    return ValidationResult (true);
}

// Hopping is checked against the wrapper's own parameters, overlap-add against the translated set,
// and the wrapped algorithm through the base class. prepareChild makes the same three-way choice;
// keep the two in step, so that what is checked is also what is prepared.
ValidationResult WeightedOverlapAddWrapper::validateChildPrepareParameters (const Parameters& parameters,
                                                                            AlgorithmBase& child)
{
    // The per-channel algorithms are only created while preparing, so stand-ins check the set.
    if (&child == &hopping)
        return Hopping ("").checkPrepareParameters (parameters);
    if (&child == &overlapAdd)
        return WeightedOverlapAddStep ("").checkPrepareParameters (getOverlapAddParameters (parameters));
    return Algorithm::validateChildPrepareParameters (parameters, child);
}

// Builds one algorithm per channel for the two own children, so a stereo layout gives two Hopping
// and two WeightedOverlapAddStep objects. Any other child, such as the wrapped algorithm, takes
// the base class route.
void WeightedOverlapAddWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child == &hopping || &child == &overlapAdd)
    {
        const auto& layout = channelLayoutParameter.getValue (parameters, this).get();
        // These raw pointers belong to this function until setAlgorithms returns, which is why
        // both catch blocks delete the collected algorithms before rethrowing.
        std::vector<ChannelWrapper::ChannelAlgorithm*> algorithms;
        try
        {
            for (int i = 0; i < layout.getNumChannels(); ++i)
            {
                if (&child == &hopping)
                    algorithms.push_back (new Hopping (""));
                else
                    algorithms.push_back (new WeightedOverlapAddStep (""));
            }
        }
        catch (...)
        {
            for (auto* algorithm : algorithms)
                delete algorithm;
            throw;
        }

        auto& channelWrapper = &child == &hopping ? hopping : overlapAdd;
        try
        {
            // The catch block relies on setAlgorithms having adopted none of the pointers when it
            // throws; if it kept some, they would be deleted twice. After a normal return this
            // function no longer deletes them.
            channelWrapper.setAlgorithms (algorithms, true);
        }
        catch (...)
        {
            for (auto* algorithm : algorithms)
                delete algorithm;
            throw;
        }

        // The algorithms must be installed before this point, since prepare is meant to reach the
        // new per-channel objects.
        if (&child == &hopping)
            channelWrapper.prepare (parameters, true);
        else
            channelWrapper.prepare (getOverlapAddParameters (parameters), true);
        return;
    }
    Algorithm::prepareChild (parameters, child);
}

void WeightedOverlapAddWrapper::onPrepare (const Parameters& parameters)
{
    const auto& layout = channelLayoutParameter.getValue (parameters, this).get();
    const int blockSize = blockSizeParameter.getValue (parameters, this);
    const WindowFunction window = analysisWindowParameter.getValue (parameters, this);

    // The frame shape the wrapped algorithm has to work with: the stream's channel layout with
    // blockSize samples per channel, not hopSize.
    const Specification<Block> frames (layout, NumElementsSpecification (blockSize));

    checkAlgorithmSet();
    // Input and output requirements are merged with the frame shape separately, because the
    // wrapped algorithm may state different ones for each side. The two buffers are then allocated
    // from the merged results, so processImpl needs no allocation of its own.
    auto inputFrames = getAlgorithm()->getInputRequirements();
    inputFrames.merge (frames);
    auto outputFrames = getAlgorithm()->getOutputRequirements();
    outputFrames.merge (frames);

    analysisFrames.allocate (inputFrames.getLayout(), inputFrames.elements);
    processedFrames.allocate (outputFrames.getLayout(), outputFrames.elements);

    // The window is filled in a local vector and moved in last, so an exception on the way leaves
    // the previous analysis window in place.
    Vector<float> newWindow (blockSize);
    window (newWindow);
    analysisWindow = std::move (newWindow);
}

void WeightedOverlapAddWrapper::reset() {}

void WeightedOverlapAddWrapper::releaseResources() { analysisWindow = Vector<float>(); }

// With blockSize 4 and hopSize 2, a call takes 2 samples per channel, works on a frame of 4 and
// returns 2. The stages have to run in this order, as each reads the buffer the one before it
// filled.
void WeightedOverlapAddWrapper::processImpl (const Block& input, Block& output)
{
    hopping.process (input, analysisFrames);
    // Windows the frames in place. The offset by getSectionStart lines the window up with the
    // buffer's current section instead of the start of the channel's storage.
    for (int i = 0; i < analysisFrames.getNumChannels(); ++i)
        vmrfMul (analysisFrames.getChannel (i).data + analysisFrames.getSectionStart(), analysisWindow.data,
                 analysisWindow.size);

    checkAlgorithmSet();
    getAlgorithm()->process (analysisFrames, processedFrames);
    overlapAdd.process (processedFrames, output);
}
} // namespace velmora
