/*
 * Rebuilds a sample stream from overlapping processed frames, one hop per call. Preparation
 * evaluates both windows once and keeps their product; each process call then adds a windowed
 * frame to one running sum and that product to a second. The oldest samples are divided by their
 * summed weights, and both sums move on together. The sums carry the overlap from call to call, so
 * frames must arrive in stream order, and a reset is needed before an unrelated stream.
 */
#include "dsp/framework/WeightedOverlapAddStep.h"

#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsNotEqualTo.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace velmora
{
namespace
{
// The comma expression runs the dispatch setup during static initialisation; only that side effect
// matters, the constant itself is not read.
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);

// Sums below this (zero or denormal) give silence instead of a division that would blow up.
constexpr float smallestNormalisation = std::numeric_limits<float>::min();

// Drops the first shift values and zeroes the freed tail: size 4 with shift 1 turns a, b, c, d
// into b, c, d, 0. Source and destination overlap, hence memmove. A shift of the full size or more
// clears everything; shift must not be negative.
void shiftLeft (Vector<float>& values, int shift) noexcept
{
    const int numKept = values.size - shift;
    if (numKept > 0)
        std::memmove (values.data, values.data + shift, static_cast<std::size_t> (numKept) * sizeof (float));
    std::fill (values.data + std::max (numKept, 0), values.data + values.size, 0.0f);
}
} // namespace

const Parameter<int> WeightedOverlapAddStep::blockSizeParameter ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<int> WeightedOverlapAddStep::hopSizeParameter ("hopSize", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<WindowFunction> WeightedOverlapAddStep::analysisWindowParameter (
    "analysisWindow", std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr));
const Parameter<WindowFunction> WeightedOverlapAddStep::synthesisWindowParameter (
    "synthesisWindow", std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr));

// Equal values pass: a hop as long as the block simply means that frames do not overlap.
ValidationResult checkHopNotAboveBlock (int hopSize, int blockSize)
{
    if (hopSize <= blockSize)
        return ValidationResult (true);
    return ValidationResult (false, "hopSize (" + std::to_string (hopSize) + ") must not be greater than blockSize (" +
                                        std::to_string (blockSize) + ")");
}

WeightedOverlapAddStep::WeightedOverlapAddStep (const std::string& instanceName)
    : Algorithm ("WeightedOverlapAddStep", instanceName)
{
    addPrepareParameter (blockSizeParameter);
    addPrepareParameter (hopSizeParameter);
    addPrepareParameter (analysisWindowParameter);
    addPrepareParameter (synthesisWindowParameter);
}

WeightedOverlapAddStep::~WeightedOverlapAddStep() = default;

NumElementsSpecification WeightedOverlapAddStep::getInputRequirements() const
{
    return NumElementsSpecification (frame.size);
}

NumElementsSpecification WeightedOverlapAddStep::getOutputRequirements() const
{
    return NumElementsSpecification (hopSize);
}

ValidationResult WeightedOverlapAddStep::validatePrepareParameters (const Parameters& parameters)
{
    // A failure returns here, so the hop comparison reads only values that have passed the
    // declared checks.
    auto result = Algorithm::validatePrepareParameters (parameters);
    if (! result.isValid())
        return result;
    result.merge (checkHopNotAboveBlock (hopSizeParameter.getValue (parameters, this),
                                         blockSizeParameter.getValue (parameters, this)));
    return result;
}

void WeightedOverlapAddStep::onPrepare (const Parameters& parameters)
{
    const int blockSize = blockSizeParameter.getValue (parameters, this);
    const int newHopSize = hopSizeParameter.getValue (parameters, this);
    const WindowFunction analysis = analysisWindowParameter.getValue (parameters, this);
    const WindowFunction synthesis = synthesisWindowParameter.getValue (parameters, this);

    Vector<float> newProduct (blockSize);
    Vector<float> newSynthesis (blockSize);
    analysis (newProduct);
    synthesis (newSynthesis);
    // Multiplies in place, leaving newSynthesis intact for windowing frames. Values of 0.5 in both
    // windows give a weight of 0.25.
    vmrfMul (newProduct.data, newSynthesis.data, blockSize);

    frame = Vector<float> (blockSize);
    accumulator = Vector<float> (blockSize);
    normalisation = Vector<float> (blockSize);
    windowProduct = std::move (newProduct);
    synthesisWindow = std::move (newSynthesis);
    hopSize = newHopSize;
}

void WeightedOverlapAddStep::reset()
{
    // Both sums must be cleared together; a weight left without its samples would scale the next
    // output down.
    std::fill (accumulator.data, accumulator.data + accumulator.size, 0.0f);
    std::fill (normalisation.data, normalisation.data + normalisation.size, 0.0f);
}

void WeightedOverlapAddStep::releaseResources()
{
    // An empty frame and a hop of 0 make both requirements report 0 again, as before preparation.
    frame = Vector<float>();
    accumulator = Vector<float>();
    normalisation = Vector<float>();
    windowProduct = Vector<float>();
    synthesisWindow = Vector<float>();
    hopSize = 0;
}

// With rectangular windows, blockSize 4 and hopSize 2, the weights after the first frame are 1, 1,
// 1, 1 and shift to 1, 1, 0, 0. The second frame makes them 2, 2, 1, 1, so its two output samples
// are divided by 2.
void WeightedOverlapAddStep::processImpl (const Vector<float>& frameIn, Vector<float>& output)
{
    const int blockSize = frame.size;
    std::memcpy (frame.data, frameIn.data, static_cast<std::size_t> (blockSize) * sizeof (float));
    vmrfMul (frame.data, synthesisWindow.data, blockSize);
    vmrfAdd (accumulator.data, frame.data, blockSize);
    vmrfAdd (normalisation.data, windowProduct.data, blockSize);

    // The lower of both sizes keeps the loop inside the output and the sums alike.
    const int numOut = std::min (output.size, blockSize);
    for (int i = 0; i < numOut; ++i)
        output.data[i] = std::fabs (normalisation.data[i]) >= smallestNormalisation ? accumulator.data[i] / normalisation.data[i]
                                                                       : 0.0f;

    // Shifting comes after the output is read and uses the same hop for both sums, so each sample
    // stays paired with its weight and index 0 is the next sample due.
    shiftLeft (accumulator, hopSize);
    shiftLeft (normalisation, hopSize);
}
} // namespace velmora
