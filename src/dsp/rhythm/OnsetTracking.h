#pragma once

#include "dsp/rhythm/FirFilter.h"
#include "dsp/rhythm/OnsetMarks.h"

#include <memory>
#include <vector>

class CvmrfFFT_If;

/** Onset detector base: owns the onset list (capacity 8192 records). One thread at a time. */
class COnsetTracking
{
public:
    COnsetTracking();
    virtual ~COnsetTracking();
    COnsetTracking (const COnsetTracking&) = delete;
    COnsetTracking& operator= (const COnsetTracking&) = delete;

    /** Feeds numFrames frames of non-interleaved channels of any length. Returns 0, or 5000003 for null
        buffers or a negative length (nothing is read then). Does not allocate. */
    virtual int Process (const float* const* channels, int numFrames) = 0;
    /** Flushes the detector and finalises the onset list. Returns 0. */
    virtual int Finish() = 0;
    /** Back to the state after construction (the onset list is cleared by its owner). Returns 0. */
    virtual int Reset() { return 0; }

    /** The onset list. */
    COnsetMarks& GetOnsets() noexcept { return onsets; }
    const COnsetMarks& GetOnsets() const noexcept { return onsets; }

protected:
    COnsetMarks onsets;
};

/** Spectral-increase onset detector with adaptive peak picking and 50 ms merging. One thread at a time. */
class COnsetTrackingIntern : public COnsetTracking
{
public:
    /** Largest block Process takes in one piece; larger blocks are split. */
    static constexpr int kMaxBlockFrames = 32768;

    /** Builds a detector, or reports why not: 0, 5000004 (fs < 11025), 5000005 (numChannels <= 0),
        5000003 (unsupported mode or bands), 1000001 (no memory). Only mode 0 with one full band
        (numBands <= 1, no edges) is supported. statsWindowMs 0 means 6000 ms. Allocates. */
    static int Create (std::unique_ptr<COnsetTrackingIntern>& out, int fs, int numChannels, int mode = 0,
                       int numBands = 1, const int* bandEdgesHz = nullptr, int statsWindowMs = 0);
    ~COnsetTrackingIntern() override;

    int Process (const float* const* channels, int numFrames) override;
    int Finish() override;
    int Reset() override;

    /** Derived sizes, for inspection. */
    int GetFrameSize() const noexcept { return frameSize; }
    int GetHop() const noexcept { return hop; }
    int GetL384() const noexcept { return l384; }
    int GetHalfL() const noexcept { return halfL; }
    int GetL96() const noexcept { return l96; }
    int GetL120() const noexcept { return l120; }
    int GetW50() const noexcept { return w50; }
    int GetHops50() const noexcept { return hops50; }
    int GetBinHz() const noexcept { return binHz; }
    /** Hops processed so far. */
    int GetFrameCount() const noexcept { return frameCount; }
    /** Merges onsets closer than 50 ms into the strongest and maps strengths to 1 - e^(3 s / D). Exposed
        for tests; Finish calls it. */
    void MergeOnsets();

private:
    COnsetTrackingIntern (int fs, int numChannels, int statsWindowMs);
    void ProcessHops();
    float PeakDecision();

    int sampleRate;
    int numChannels;
    int frameSize = 0, hop = 0, bins = 0, binHz = 0;
    int l384 = 0, halfL = 0, l96 = 0, l120 = 0, w50 = 0, hops50 = 0;
    int statsWindow = 0, samplesSinceStats = 0, frameCount = 0;

    float* fifo = nullptr;
    int fifoFill = 0;
    float* spectra[3] = { nullptr, nullptr, nullptr }; // two hops ago, previous, current

    std::vector<float> history;
    float mean = 0.0f, localMin = 0.0f;
    std::unique_ptr<vmrOnsetTracking::CFIRFilter> fir;
    std::vector<float> mask;
    float lastStrength = 0.0f, lastPeak = 0.0f;
    int lastOnsetHop = 0;
    float acceptedSum = 0.0f, rejectedSum = 0.0f;
    int acceptedCount = 0, rejectedCount = 0;
    std::vector<float> hopMax;
    std::vector<int> hopMaxPos;
    int onsetPos = 0;
    float onsetPeak = 0.0f, lastPushedPeak = 1.0f;
    CvmrfFFT_If* fft = nullptr;

    static constexpr float kMeanFactor = 1.28f, kRatio = 0.8f, kHeightFactor = 0.7f;
};
