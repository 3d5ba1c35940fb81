#pragma once

#include "dsp/framework/AlgorithmBase.h"
#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/NumElementsSpecification.h"
#include "dsp/framework/BlockFormat.h"
#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Vector.h"

#include <exception>

namespace velmora
{
/** What a requirement on a block of type T is and how a block is checked against it. Multichannel and
    other structured blocks are described by a Specification<T>. */
template <typename T>
struct BlockRequirement
{
    using Type = Specification<T>;

    [[nodiscard]] static ValidationResult validate (const Type& requirement, const T& block)
    {
        return requirement.validate (block);
    }
};

/** A single-channel block is described by its element count. */
template <>
struct BlockRequirement<Vector<float>>
{
    using Type = NumElementsSpecification;

    [[nodiscard]] static ValidationResult validate (const Type& requirement, const Vector<float>& block)
    {
        return requirement.validate (block.size);
    }
};

/** A spectrum is described by its number of bins. */
template <>
struct BlockRequirement<ComplexVector>
{
    using Type = NumElementsSpecification;

    [[nodiscard]] static ValidationResult validate (const Type& requirement, const ComplexVector& block)
    {
        return requirement.validate (block.size());
    }
};

/** An algorithm that turns one In block into one Out block per process call (Vector<float>, ComplexVector,
    MultiChannel of either). It adds to AlgorithmBase the requirements on its blocks, the check of a pair of
    blocks and the processing itself. process is the only way to run a block. */
template <typename In, typename Out>
class Algorithm : public AlgorithmBase
{
public:
    using InputRequirement = typename BlockRequirement<In>::Type;
    using OutputRequirement = typename BlockRequirement<Out>::Type;

    /** The largest input the algorithm accepts; by default getInputRequirements. [any thread] */
    [[nodiscard]] virtual InputRequirement getMaxInputRequirements() const { return getInputRequirements(); }

    /** What an input block must be; by default unconstrained. [any thread] */
    [[nodiscard]] virtual InputRequirement getInputRequirements() const { return {}; }

    /** The largest output the algorithm fills; by default getOutputRequirements. [any thread] */
    [[nodiscard]] virtual OutputRequirement getMaxOutputRequirements() const { return getOutputRequirements(); }

    /** What an output block must be; by default unconstrained. [any thread] */
    [[nodiscard]] virtual OutputRequirement getOutputRequirements() const { return {}; }

    /** Checks a pair of blocks. By default: "was not prepared" when unprepared; else the input against
        getInputRequirements under the prefix "invalid input" and the output against getOutputRequirements
        under "invalid output". An exception becomes the only message (its what(), or "unknown exception").
        [audio thread] No allocation when the blocks fit. */
    [[nodiscard]] virtual ValidationResult validateProcessArguments (const In& input, const Out& output) const
    {
        try
        {
            if (! isPrepared())
                return ValidationResult (false, "was not prepared");

            const auto outputCheck = BlockRequirement<Out>::validate (getOutputRequirements(), output);
            const auto inputCheck = BlockRequirement<In>::validate (getInputRequirements(), input);

            ValidationResult result (true);
            result.merge ("invalid input", inputCheck);
            result.merge ("invalid output", outputCheck);
            return result;
        }
        catch (const std::exception& error)
        {
            return ValidationResult (false, error.what());
        }
        catch (...)
        {
            return ValidationResult (false, "unknown exception");
        }
    }

    /** Runs one block: validateProcessArguments, throwing AlgorithmExceptions::CannotProcess (this
        algorithm as source, the joined messages) before anything is processed when the blocks do not fit;
        then processImpl; then marks the algorithm as having processed. An exception from processImpl
        propagates and leaves that mark as it was. [audio thread] No allocation when the blocks fit. */
    void process (const In& input, Out& output)
    {
        const auto check = validateProcessArguments (input, output);
        if (! check.isValid())
            throw AlgorithmExceptions::CannotProcess (this, check.getMessage());

        processImpl (input, output);
        markProcessCalled();
    }

protected:
    /** See AlgorithmBase. [any thread] Allocates. */
    Algorithm (const std::string& typeId, const std::string& instanceName) : AlgorithmBase (typeId, instanceName) {}

    /** Processes a pair of blocks that passed validateProcessArguments. [audio thread] Must not allocate. */
    virtual void processImpl (const In& input, Out& output) = 0;
};

extern template class Algorithm<Vector<float>, Vector<float>>;
extern template class Algorithm<Vector<float>, ComplexVector>;
extern template class Algorithm<ComplexVector, Vector<float>>;
extern template class Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>;
extern template class Algorithm<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>;
extern template class Algorithm<MultiChannel<Vector<float>>, MultiChannel<ComplexVector>>;
extern template class Algorithm<MultiChannel<ComplexVector>, MultiChannel<Vector<float>>>;
extern template class Algorithm<MultiChannel<Vector<float>>, Vector<float>>;
} // namespace velmora
