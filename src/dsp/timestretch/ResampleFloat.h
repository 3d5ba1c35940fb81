#pragma once

#include "dsp/timestretch/Resample.h"

/** The 32-bit float implementation of CResampleBase (see there). Built by CResampleBase::CreateInstance
    with type 0. */
class CResampleFloat final : public CResampleBase
{
public:
    /** Stores the sizes; Init (through CreateInstance) allocates. [any thread] */
    CResampleFloat (int numZeroCrossings, int maxInputFrames, int numChannels);
    ~CResampleFloat() override;

    CResampleFloat (const CResampleFloat&) = delete;
    CResampleFloat& operator= (const CResampleFloat&) = delete;

    int Process (const void* in, void* out, float inRate, float outRate, int numChannels,
                 int numInputFrames) override;
    int Reset() override;
    int SetInputData (const void* in, int numChannels, int numFrames) override;
    int GetNumOfOutputFrames (int numInputFrames, float inRate, float outRate) const override;
    int GetNumOfInputFramesNeeded (int numOutputFrames, float inRate, float outRate) const override;

    /** Cut-off as a fraction of the lower Nyquist frequency. */
    [[nodiscard]] float getRolloff() const noexcept { return rolloff; }
    /** Frames of history kept on each side of the time origin. */
    [[nodiscard]] int getGuard() const noexcept { return guard; }
    /** Filter table entry i (0 .. table length - 1). */
    [[nodiscard]] float getFilterTableEntry (int i) const noexcept { return filterTable[i]; }
    /** Entries per filter wing. */
    [[nodiscard]] int getTableLength() const noexcept { return tableLength; }

    friend class CResampleBase;

private:
    int Init() override;
    void Exit() override;
    int CalcFilterTable (int length) override;

    bool isCallAllowed (int numChannelsToUse, int numFrames) const noexcept;
    static bool isFactorAllowed (float inRate, float outRate) noexcept;
    float computeNeed (float factor) const noexcept;
    static int countOutputs (int nx, float factor) noexcept;
    int filterChannel (const float* frame0, float* out, int channel, int nx, float factor, float gainToUse);
    float* frame (int f) const noexcept { return frameZero + static_cast<long> (f) * channels; }

    const int numZeroCrossings;
    const int maxInputFrames;
    const int maxChannels;
    const int tableLength;
    const int halfWidth;
    const float rolloff;
    const float kaiserBeta = 9.0f;
    const float gain = 0.99f;
    const int maxGuard;

    int guard = 0;
    int readIndex = 0;
    int origin = 0;
    int pending = 0;
    double time = 0.0;
    bool firstCall = true;
    int channels = 1;
    long moved = 0;

    float* filterTable = nullptr;
    float* differenceTable = nullptr;
    float* history = nullptr;
    long historyLength = 0;
    long frameZeroOffset = 0;
    float* frameZero = nullptr;
};
