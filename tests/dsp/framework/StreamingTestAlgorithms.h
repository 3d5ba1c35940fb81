#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/MultiChannelLayout.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Small wrapped algorithms for the streaming tests, and helpers to build and read blocks.
namespace velmora::streamingtest
{
using Block = MultiChannel<Vector<float>>;
using Spectra = MultiChannel<ComplexVector>;
using LayoutRef = ReferenceWrapper<const MultiChannelLayout>;

/** A block of `numFrames` zeroed frames per channel with its own storage. */
inline void allocateBlock (Block& block, const MultiChannelLayout& layout, int numFrames)
{
    block.allocate (layout, NumElementsSpecification (numFrames));
}

/** Copies every channel's section of `input` into `output`, times `gain`, over the shorter section. */
inline void copyScaled (const Block& input, Block& output, float gain)
{
    const int n = std::min (input.getSectionLength(), output.getSectionLength());
    for (int c = 0; c < std::min (input.getNumChannels(), output.getNumChannels()); ++c)
    {
        const float* from = input.getChannel (c).data + input.getSectionStart();
        float* to = output.getChannel (c).data + output.getSectionStart();
        for (int i = 0; i < n; ++i)
            to[i] = from[i] * gain;
    }
}

/** A multichannel algorithm that copies its input to its output (times a gain) and states configurable
    requirements and latency. Counts its calls. */
class BlockIdentity : public Algorithm<Block, Block>, public AlgorithmExtensions::IntroducesLatency
{
public:
    explicit BlockIdentity (const std::string& name = "identity") : Algorithm ("BlockIdentity", name) {}

    ~BlockIdentity() override
    {
        if (destructions != nullptr)
            ++*destructions;
    }

    Specification<Block> inputRequirement;
    Specification<Block> outputRequirement;
    int latency = 0;
    float gain = 1.0f;
    int processCount = 0;
    int* destructions = nullptr;

    [[nodiscard]] Specification<Block> getInputRequirements() const override { return inputRequirement; }
    [[nodiscard]] Specification<Block> getOutputRequirements() const override { return outputRequirement; }
    [[nodiscard]] int getLatency() const override { return latency; }

    /** Fixes both requirements at `numFrames` frames, any channels. */
    void fixBlockSize (int numFrames)
    {
        inputRequirement.elements = NumElementsSpecification (numFrames);
        outputRequirement.elements = NumElementsSpecification (numFrames);
    }

protected:
    void processImpl (const Block& input, Block& output) override
    {
        ++processCount;
        copyScaled (input, output, gain);
    }
};

/** A spectral algorithm that multiplies every bin by a gain. */
class SpectralGain : public Algorithm<Spectra, Spectra>
{
public:
    explicit SpectralGain (float gainToUse = 1.0f, int* destructionCounter = nullptr)
        : Algorithm ("SpectralGain", "gain"), gain (gainToUse), destructions (destructionCounter)
    {
    }

    ~SpectralGain() override
    {
        if (destructions != nullptr)
            ++*destructions;
    }

protected:
    void processImpl (const Spectra& input, Spectra& output) override
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            const auto from = input.getChannelSection (c);
            auto to = output.getChannelSection (c);
            for (int k = 0; k < std::min (from.size(), to.size()); ++k)
            {
                to.re[2 * k] = from.re[2 * k] * gain;
                to.im[2 * k] = from.im[2 * k] * gain;
            }
        }
    }

private:
    float gain;
    int* destructions;
};
} // namespace velmora::streamingtest
