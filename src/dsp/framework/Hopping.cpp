/*
 * Turns a stream of short hops into overlapping blocks. The frame member holds the latest
 * blockSize samples, oldest first; each call drops the oldest hop, appends the new one and copies
 * the whole frame out. Its contents carry over between calls until reset, a new prepare or a
 * release.
 */
#include "dsp/framework/Hopping.h"

#include "dsp/framework/IsGreaterThan.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace velmora
{
const Parameter<int> Hopping::blockSizeParameter ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<int> Hopping::hopSizeParameter ("hopSize", std::make_unique<IsGreaterThan<int>> (0));

Hopping::Hopping (const std::string& instanceName) : Algorithm ("Hopping", instanceName)
{
    addPrepareParameter (blockSizeParameter);
    addPrepareParameter (hopSizeParameter);
}

Hopping::~Hopping() = default;

// With a block of 8 and a hop of 2 this is 6, the number of older samples ahead of the newest hop.
int Hopping::getLatency() const { return frame.size - hopSize; }

NumElementsSpecification Hopping::getInputRequirements() const { return NumElementsSpecification (hopSize); }

NumElementsSpecification Hopping::getOutputRequirements() const { return NumElementsSpecification (frame.size); }

ValidationResult Hopping::validatePrepareParameters (const Parameters& parameters)
{
    // The base check comes first because the comparison below needs two values that are present
    // and valid.
    auto result = Algorithm::validatePrepareParameters (parameters);
    if (! result.isValid())
        return result;

    // The frame shift handles at most one block per call.
    const int newHopSize = hopSizeParameter.getValue (parameters, this);
    const int newBlockSize = blockSizeParameter.getValue (parameters, this);
    if (newHopSize > newBlockSize)
        result.addError ("hopSize (" + std::to_string (newHopSize) + ") must not be greater than blockSize (" +
                         std::to_string (newBlockSize) + ")");
    return result;
}

void Hopping::onPrepare (const Parameters& parameters)
{
    const int newHopSize = hopSizeParameter.getValue (parameters, this);
    const int newBlockSize = blockSizeParameter.getValue (parameters, this);

    // A new vector is zeroed, so a chain prepared without reset starts from silence too.
    Vector<float> newFrame (newBlockSize);
    // The members change only after the new vector exists, so a failed allocation leaves the old
    // frame and hop size matching.
    frame = std::move (newFrame);
    hopSize = newHopSize;
}

void Hopping::reset()
{
    if (frame.data != nullptr && frame.size > 0)
        std::fill (frame.data, frame.data + frame.size, 0.0f);
}

void Hopping::releaseResources()
{
    frame = Vector<float>();
    hopSize = 0;
}

void Hopping::processImpl (const Vector<float>& input, Vector<float>& output)
{
    const int blockSize = frame.size;
    const int numNew = input.size;
    const int numKept = blockSize - numNew;

    // The ranges overlap when more is kept than dropped, hence memmove. For 8 and 2, samples 2 to
    // 7 move to 0 to 5 and the new ones fill 6 and 7. A hop equal to the block keeps nothing.
    if (numKept > 0)
        std::memmove (frame.data, frame.data + numNew, static_cast<std::size_t> (numKept) * sizeof (float));
    if (numNew > 0)
        std::memcpy (frame.data + numKept, input.data, static_cast<std::size_t> (numNew) * sizeof (float));

    // Bounded by both lengths, so a shorter output receives the oldest samples of the frame.
    const int numOut = std::min (output.size, blockSize);
    if (numOut > 0)
        std::memmove (output.data, frame.data, static_cast<std::size_t> (numOut) * sizeof (float));
}
} // namespace velmora
