#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/MultiChannel.h"
#include "dsp/framework/MultiChannelLayout.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/ReferenceWrapper.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora
{
/** Makes one multichannel algorithm of single-channel ones: channel i of every block goes through the
    algorithm set for channel i, through views of the caller's buffers (no samples copied). One algorithm
    object may serve a run of neighbouring channels (it then processes once per channel, in channel order,
    and keeps one history for all of them); the distinct objects are the wrapper's children, so preparing,
    resetting and unpreparing the wrapper reaches them. Instances: Vector<float> to Vector<float>,
    Vector<float> to ComplexVector and ComplexVector to Vector<float>. Type identifier
    "MultiMonoAlgorithmWrapper".

    Prepare parameter "channelLayout" (required), whose channel count must equal the number of per-channel
    algorithms. Latency: the common latency of the per-channel algorithms, which must agree.
    process allocates nothing. [one thread at a time] */
template <typename In, typename Out>
class MultiMonoAlgorithmWrapper : public Algorithm<MultiChannel<In>, MultiChannel<Out>>,
                                  public AlgorithmExtensions::IntroducesLatency
{
    using Base = Algorithm<MultiChannel<In>, MultiChannel<Out>>;

public:
    using ChannelAlgorithm = Algorithm<In, Out>;
    using InputRequirement = typename Base::InputRequirement;
    using OutputRequirement = typename Base::OutputRequirement;

    /** "channelLayout": the layout of the blocks, required; one object per instance of the template. */
    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;

    /** Without algorithms, not owning, the empty layout. [message thread] Allocates. */
    explicit MultiMonoAlgorithmWrapper (const std::string& instanceName)
        : Base ("MultiMonoAlgorithmWrapper", instanceName)
    {
        this->addPrepareParameter (channelLayoutParameter);
    }

    /** Removes the algorithms and deletes them when owned. */
    ~MultiMonoAlgorithmWrapper() override { clearAlgorithms(); }

    /** Sets one algorithm per channel (entry i serves channel i) and adds the distinct ones (runs of the
        same object counted once) as children with all child options. With `owned` the wrapper deletes them
        when they are replaced and when it is destroyed. The previous algorithms are removed first and, when
        owned and not given again, deleted. Throws AlgorithmExceptions::InvalidArgument, changing nothing,
        for an empty list ("You must set at least one algorithm!"), a null entry ("algorithms must not be
        null") or an object that recurs after another one ("an algorithm may serve only neighbouring
        channels": it would be prepared twice and, when owned, deleted twice).
        [message thread, before prepare] Allocates. */
    void setAlgorithms (const std::vector<ChannelAlgorithm*>& newAlgorithms, bool owned)
    {
        if (newAlgorithms.empty())
            throw AlgorithmExceptions::InvalidArgument (this, "You must set at least one algorithm!");

        std::vector<ChannelAlgorithm*> newDistinct;
        newDistinct.reserve (newAlgorithms.size());
        for (auto* algorithm : newAlgorithms)
        {
            if (algorithm == nullptr)
                throw AlgorithmExceptions::InvalidArgument (this, "algorithms must not be null");
            if (! newDistinct.empty() && newDistinct.back() == algorithm)
                continue;
            if (std::find (newDistinct.begin(), newDistinct.end(), algorithm) != newDistinct.end())
                throw AlgorithmExceptions::InvalidArgument (this, "an algorithm may serve only neighbouring channels");
            newDistinct.push_back (algorithm);
        }

        std::vector<ChannelAlgorithm*> newList (newAlgorithms);
        releaseAlgorithms (newDistinct);

        algorithms = std::move (newList);
        distinctAlgorithms = std::move (newDistinct);
        ownsAlgorithms = owned;

        for (auto* algorithm : distinctAlgorithms)
            this->addChild (*algorithm, AlgorithmBase::ChildOptions::all, 0);
    }

    /** Removes the algorithms from the children, deletes them when owned, and leaves the wrapper without
        algorithms and not owning. [message thread] */
    void clearAlgorithms() { releaseAlgorithms ({}); }

    /** The per-channel list, entry i serving channel i. [any thread] */
    [[nodiscard]] const std::vector<ChannelAlgorithm*>& getAlgorithms() const noexcept { return algorithms; }

    /** The per-channel list with runs of the same object counted once: the children. [any thread] */
    [[nodiscard]] const std::vector<ChannelAlgorithm*>& getDistinctAlgorithms() const noexcept
    {
        return distinctAlgorithms;
    }

    /** Throws AlgorithmExceptions::InvalidState "no algorithms were set" without algorithms. [any thread] */
    void checkAlgorithmsSet() const
    {
        if (algorithms.empty())
            throw AlgorithmExceptions::InvalidState (this, "no algorithms were set");
    }

    /** The common latency of the per-channel algorithms (0 for those without latency). Throws
        AlgorithmExceptions::InvalidState "no algorithms were set" or "all algorithms must have the same
        latency". [any thread] */
    [[nodiscard]] int getLatency() const override
    {
        checkAlgorithmsSet();
        const int latency = AlgorithmExtensions::getLatencyOf (*algorithms.front());
        for (auto* algorithm : distinctAlgorithms)
            if (AlgorithmExtensions::getLatencyOf (*algorithm) != latency)
                throw AlgorithmExceptions::InvalidState (this, "all algorithms must have the same latency");
        return latency;
    }

    /** The layout's channels, each channel's frames narrowed to what every per-channel algorithm's maximum
        input allows. Throws InvalidState "no algorithms were set" or "all algorithms must have compatible
        maximum input specifications". [any thread] */
    [[nodiscard]] InputRequirement getMaxInputRequirements() const override
    {
        return combine<InputRequirement> ([] (const ChannelAlgorithm& a) { return a.getMaxInputRequirements(); },
                                          "all algorithms must have compatible maximum input specifications");
    }

    /** As getMaxInputRequirements for the input requirement ("... compatible input specifications"). */
    [[nodiscard]] InputRequirement getInputRequirements() const override
    {
        return combine<InputRequirement> ([] (const ChannelAlgorithm& a) { return a.getInputRequirements(); },
                                          "all algorithms must have compatible input specifications");
    }

    /** As getMaxInputRequirements for the maximum output ("... compatible output specifications"). */
    [[nodiscard]] OutputRequirement getMaxOutputRequirements() const override
    {
        return combine<OutputRequirement> ([] (const ChannelAlgorithm& a) { return a.getMaxOutputRequirements(); },
                                           "all algorithms must have compatible output specifications");
    }

    /** As getMaxInputRequirements for the output ("... compatible output specifications"). */
    [[nodiscard]] OutputRequirement getOutputRequirements() const override
    {
        return combine<OutputRequirement> ([] (const ChannelAlgorithm& a) { return a.getOutputRequirements(); },
                                           "all algorithms must have compatible output specifications");
    }

    /** The input against getInputRequirements under "invalid input buffer", the output against
        getOutputRequirements under "invalid output buffer"; when those pass, the channel counts of both
        against the number of per-channel algorithms ("invalid number of channels: 3; expected: 2"); when all
        that passes, every channel algorithm's own check of its channel
        views (so an unprepared one reports "was not prepared"). Exceptions of the requirement queries
        propagate. [audio thread] No allocation when the blocks fit. */
    [[nodiscard]] ValidationResult validateProcessArguments (const MultiChannel<In>& input,
                                                             const MultiChannel<Out>& output) const override
    {
        ValidationResult result (true);
        result.merge ("invalid input buffer", getInputRequirements().validate (input));
        result.merge ("invalid output buffer", getOutputRequirements().validate (output));

        // The channel loop below reads one algorithm and one output channel per input channel; a layout
        // that states no channel count (the empty one, before prepare) lets other counts through above.
        if (result.isValid())
        {
            const auto expected = static_cast<int> (algorithms.size());
            for (const int actual : { input.getNumChannels(), output.getNumChannels() })
                if (actual != expected)
                    result.addError (channelCountMessage (actual, expected));
        }

        if (! result.isValid())
            return result;

        for (int i = 0; i < input.getNumChannels(); ++i)
        {
            const auto inputView = input.getChannelSection (i);
            const auto outputView = output.getChannelSection (i);
            result.merge (algorithms[static_cast<std::size_t> (i)]->validateProcessArguments (inputView, outputView));
        }
        return result;
    }

protected:
    /** "no algorithm was set" without algorithms; else the "channelLayout" declaration; else its channel
        count against the number of per-channel algorithms ("invalid number of channels: 2; expected: 3"). */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override
    {
        if (algorithms.empty())
            return ValidationResult (false, "no algorithm was set");

        auto result = this->validatePrepareParameter (channelLayoutParameter, parameters);
        if (! result.isValid())
            return result;

        const auto& layout = channelLayoutParameter.getValue (parameters, this).get();
        const auto expected = static_cast<int> (algorithms.size());
        if (layout.getNumChannels() != expected)
            return ValidationResult (false, channelCountMessage (layout.getNumChannels(), expected));
        return result;
    }

    void onPrepare (const Parameters& parameters) override
    {
        channelLayout = &channelLayoutParameter.getValue (parameters, this).get();
    }

    /** Nothing to clear: the wrapper keeps no history, and the layout stays the prepared one. (The base
        reset would read the parameter set again, which allocates on the audio thread.) */
    void reset() override {}

    /** Runs channel i through algorithm i with that algorithm's process, channel by channel. */
    void processImpl (const MultiChannel<In>& input, MultiChannel<Out>& output) override
    {
        for (int i = 0; i < input.getNumChannels(); ++i)
        {
            const auto inputView = input.getChannelSection (i);
            auto outputView = output.getChannelSection (i);
            algorithms[static_cast<std::size_t> (i)]->process (inputView, outputView);
        }
    }

private:
    template <typename Requirement, typename Query>
    [[nodiscard]] Requirement combine (Query query, const char* conflictMessage) const
    {
        checkAlgorithmsSet();
        Requirement requirement (*channelLayout, query (*algorithms.front()));
        if (algorithms.size() > 1)
        {
            for (auto* algorithm : distinctAlgorithms)
            {
                const auto answer = query (*algorithm);
                if (! requirement.elements.isCompatibleWith (answer).isValid())
                    throw AlgorithmExceptions::InvalidState (this, conflictMessage);
                requirement.elements.intersectWith (answer);
            }
        }
        return requirement;
    }

    [[nodiscard]] static std::string channelCountMessage (int actual, int expected)
    {
        return "invalid number of channels: " + std::to_string (actual) + "; expected: " + std::to_string (expected);
    }

    // Removes the current algorithms from the children and deletes the owned ones, except those in `kept`.
    void releaseAlgorithms (const std::vector<ChannelAlgorithm*>& kept)
    {
        for (auto* algorithm : distinctAlgorithms)
            this->removeChild (*algorithm);

        if (ownsAlgorithms)
            for (auto* algorithm : distinctAlgorithms)
                if (std::find (kept.begin(), kept.end(), algorithm) == kept.end())
                    delete algorithm;

        algorithms.clear();
        distinctAlgorithms.clear();
        ownsAlgorithms = false;
    }

    std::vector<ChannelAlgorithm*> algorithms;
    std::vector<ChannelAlgorithm*> distinctAlgorithms;
    bool ownsAlgorithms = false;
    const MultiChannelLayout* channelLayout = &MultiChannelLayout::emptyLayout;
};

template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>::channelLayoutParameter;
template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>::channelLayoutParameter;
template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>::channelLayoutParameter;

extern template class MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
extern template class MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>;
extern template class MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>;
} // namespace velmora
