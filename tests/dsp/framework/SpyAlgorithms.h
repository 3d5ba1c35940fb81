#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/OptionalParameter.h"
#include "dsp/framework/Parameter.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Algorithms that record what the framework asks of them, for the protocol tests.
namespace velmora
{
/** The record of one test: "<instance>.<event>" in call order. */
using SpyLog = std::vector<std::string>;

/** The selection record the separation takes as a process parameter: two ranges of floats. */
struct SpySelection
{
    float frequencyStart = 0.0f;
    float frequencyEnd = 0.0f;
    float azimuthStart = 0.0f;
    float azimuthEnd = 0.0f;
};

/** Values the spies declare. */
struct SpyParameters
{
    static inline const Parameter<int> gain { "gain", std::make_unique<IsGreaterThan<int>> (0) };
    static inline const OptionalParameter<int> offset { "offset", 0 };
    static inline const Parameter<SpySelection> selection { "selection" };
    static inline const Parameter<const std::vector<int>*> points { "points" };
};

/** A mono algorithm whose every hook can be watched and steered. Output sample i = input sample i · gain
    + offset, over the shorter of the two blocks. Logging allocates: give no log where allocation counts. */
class SpyAlgorithm : public Algorithm<Vector<float>, Vector<float>>
{
public:
    enum class Failure
    {
        none,
        standardException,
        otherException
    };

    SpyAlgorithm (const std::string& instanceName, SpyLog* logToUse, bool declareGain = false)
        : Algorithm ("Spy", instanceName), log (logToUse)
    {
        if (declareGain)
        {
            addPrepareParameter (SpyParameters::gain);
            addPrepareParameter (SpyParameters::offset);
        }
    }

    ~SpyAlgorithm() override
    {
        if (destructions != nullptr)
            ++*destructions;
    }

    // Steering.
    std::optional<std::string> acceptedProcessParameter; ///< the name this spy accepts
    bool forwardProcessParameters = true;
    bool rejectWithMessage = false;       ///< refusals carry a message of its own
    bool useBaseReset = false;            ///< let AlgorithmBase::reset run instead of clearing in place
    bool throwInOnPrepare = false;
    Failure failInValidation = Failure::none;      ///< in this spy's own validatePrepareParameters
    Failure failInChildValidation = Failure::none; ///< in validateChildPrepareParameters, after its own
    NumElementsSpecification inputRequirement;
    NumElementsSpecification outputRequirement;
    int* destructions = nullptr;

    // Observations.
    any lastProcessParameter;
    int gainRead = 1;
    int offsetRead = 0;
    int processCount = 0;
    std::vector<int> points { 1, 2, 3 };

    void declarePoints()
    {
        addAuxOutput (SpyParameters::points);
        declaresPoints = true;
    }

    [[nodiscard]] NumElementsSpecification getInputRequirements() const override { return inputRequirement; }
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override { return outputRequirement; }

protected:
    ValidationResult validatePrepareParameters (const Parameters& parameters) override
    {
        if (failInValidation == Failure::standardException)
            throw std::runtime_error ("validator broke");
        if (failInValidation == Failure::otherException)
            throw 42;
        return Algorithm::validatePrepareParameters (parameters);
    }

    ValidationResult validateChildPrepareParameters (const Parameters& parameters, AlgorithmBase& child) override
    {
        if (failInChildValidation == Failure::standardException)
            throw std::runtime_error ("validator broke");
        if (failInChildValidation == Failure::otherException)
            throw 42;
        return Algorithm::validateChildPrepareParameters (parameters, child);
    }

    void onPrepare (const Parameters& parameters) override
    {
        record ("onPrepare");
        if (throwInOnPrepare)
            throw std::runtime_error ("prepare failed");
        if (! getPrepareParameterInfos().empty())
        {
            gainRead = SpyParameters::gain.getValue (parameters, this);
            offsetRead = SpyParameters::offset.getValue (parameters, this);
        }
    }

    void reset() override
    {
        if (useBaseReset)
        {
            record ("reset(base)");
            Algorithm::reset();
            return;
        }
        record ("reset");
    }

    void releaseResources() override { record ("releaseResources"); }

    ValidationResult onSetProcessParameter (const std::string& name, const any& value, bool& forward) override
    {
        record ("setProcessParameter");
        forward = forwardProcessParameters;
        if (acceptedProcessParameter.has_value() && name == *acceptedProcessParameter)
        {
            lastProcessParameter = value;
            return ValidationResult (true);
        }
        return rejectWithMessage ? ValidationResult (false, "not mine") : ValidationResult (false);
    }

    any computeAuxOutput (const std::string& name) override
    {
        if (declaresPoints && name == SpyParameters::points.getName())
            return any (static_cast<const std::vector<int>*> (&points));
        return {};
    }

    void processImpl (const Vector<float>& input, Vector<float>& output) override
    {
        ++processCount;
        const int n = std::min (input.size, output.size);
        for (int i = 0; i < n; ++i)
            output.data[i] = input.data[i] * static_cast<float> (gainRead) + static_cast<float> (offsetRead);
    }

private:
    void record (const char* event)
    {
        if (log != nullptr)
            log->push_back (getInstanceName() + "." + event);
    }

    SpyLog* log;
    bool declaresPoints = false;
};

/** A spy that reports a latency. */
class LatencySpy : public SpyAlgorithm, public AlgorithmExtensions::IntroducesLatency
{
public:
    LatencySpy (const std::string& instanceName, int latencyInSamples)
        : SpyAlgorithm (instanceName, nullptr), latency (latencyInSamples)
    {
    }

    [[nodiscard]] int getLatency() const override { return latency; }

private:
    int latency;
};
} // namespace velmora
