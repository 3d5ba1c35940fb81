#pragma once

#include "dsp/harmony/Downmix.h"
#include "dsp/harmony/KeyAnalysisChain.h"
#include "dsp/harmony/KeyDictionary.h"
#include "dsp/harmony/QuiralIf.h"

/** The key detector behind QuiralIf (see there). */
class Quiral final : public QuiralIf
{
public:
    /** Largest block Process takes, in frames. */
    static constexpr int maxNumFrames = 16384;

    /** Throws std::invalid_argument ("iNumberOfChannels", "fInputSampleRate"), std::bad_alloc. */
    Quiral (float sampleRate, int numChannels);

    int GetMaxNumOfFrames() override { return maxNumFrames; }
    int Process (float** channels, int numFrames) override;
    QuiralResultIf* GetResult (QuiralResultIf& result, int profileSet) override;
    int SetNumThreads (int numThreads) override;

private:
    Downmix downmix;
    Vector<float> mono { maxNumFrames };
    KeyAnalysisChain chain;
    KeyDictionary dictionary;
};
