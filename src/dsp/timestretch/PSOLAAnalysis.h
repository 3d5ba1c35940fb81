#pragma once

#include "dsp/timestretch/KKF.h"
#include "dsp/timestretch/PSOLAAnalysisIf.h"
#include "dsp/timestretch/SimpleFIRFilter.h"
#include "dsp/timestretch/SimpleIIRFilter.h"

#include <memory>
#include <vector>

/** The PSOLA analysis (see CPSOLAAnalysisIf). Each cycle correlates the window of samples after the last
    mark with the window half a window later, takes the lag with the largest unnormalised correlation
    within the search range, and puts the next mark half a window minus that lag after the last one. So a
    tone whose period is near half a window gets one mark per period, and a shorter period a whole number
    of periods per mark. Each mark carries the mean square since the previous mark, an onset strength from
    the rise of a first-difference and a smoothed peak, and a voicing value (0 when the smoothed peak is
    below 0.02). Configuration by sample rate: below 32 kHz frames of 256 samples, below 64 kHz 512, below
    128 kHz 1024, below 256 kHz 2048, else 4096. */
class CPSOLAAnalysis final : public CPSOLAAnalysisEnhIf
{
public:
    /** Stores the configuration for the sample rate; Init allocates. */
    CPSOLAAnalysis (CPitchMarksIf* marks, float sampleRate, int numChannels, int capacity);
    ~CPSOLAAnalysis() override;

    CPSOLAAnalysis (const CPSOLAAnalysis&) = delete;
    CPSOLAAnalysis& operator= (const CPSOLAAnalysis&) = delete;

    /** Allocates buffers, correlator and filters; 0 or 1000001. Throws nothing. [any thread] Allocates. */
    int Init();

    int Reset() override;
    int Process (float** channels, int numFrames) override;
    int Skip() override;
    int Flush() override;
    int GetFreeSpace() override { return capacity - buffered; }

    /** Analysis frame (and window) in samples. */
    [[nodiscard]] int GetFrameSize() const noexcept { return frame; }
    /** Zero padding Flush adds, in samples. */
    [[nodiscard]] int GetCorrelationLength() const noexcept { return correlationLength; }
    /** Mono input buffer in frames. */
    [[nodiscard]] int GetCapacity() const noexcept { return capacity; }

private:
    void analyse() noexcept;
    bool runCycle() noexcept;
    int findLag() noexcept;
    static float onsetStrength (float peak, float previousPeak) noexcept;

    CPitchMarksIf* store;
    const int numChannels;
    int frame = 0, window = 0, half = 0, quarter = 0, search = 0, minimumDistance = 0, skipLength = 0;
    int correlationLength = 0, capacity = 0;
    int initialWindow = 0, initialHalf = 0, initialQuarter = 0, initialSearch = 0;

    std::vector<float> input, scratch;
    int buffered = 0;
    int lastMark = 0, candidate = 0;
    int currentLag = 0, previousLag = 0, previousHop = 0, hop = 0;
    int cycles = 0;
    float previousFirPeak = 0.0f, previousIirPeak = 0.0f;
    bool onsetThisCycle = false, onsetPreviousCycle = false;
    float voicing = 0.0f;

    std::unique_ptr<vmrSPAdapter::CKKF> correlator;
    CSimpleFIRFilter* differentiator = nullptr;
    CSimpleIIRFilter* smoother = nullptr;
};
