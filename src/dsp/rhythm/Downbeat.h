#pragma once

#include "dsp/rhythm/BeatMarks.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBassIntensity;
class CChroma;

/** Bar length, meter and downbeat of one analysis window. */
struct BarEstimate
{
    std::int32_t barLength = 0;        ///< bar length in samples
    float strength = 0.0f;             ///< peak value of the bar-length function
    std::int32_t downbeatPosition = 0; ///< stream position of a downbeat (samples)
    float confidence = 0.0f;           ///< downbeat comb value, at most 1
    std::int32_t beatsPerBar = 0;      ///< meter count, 1 to 8
};

/** Bar, meter and downbeat estimation for one window of up to about 30 s.

    Two features are measured at every onset of the window while its audio streams through: the bass
    level (CBassIntensity) and the harmonic change between the chroma vectors of consecutive inter-onset
    segments (CChroma). Both are drawn onto a grid of at most 31.25 ms per frame derived from the
    inter-onset intervals; their self-similarity over bar lengths of 0.75 to 4 s gives a lag function
    whose supported peak is the bar, a comb over its sub-multiples gives the meter, and a raised-cosine
    comb two bars long over the feature grid gives the downbeat.

    Call order: SetOnsets, SetWindow, AddAudio until the window is complete, Estimate, GetEstimate.
    Codes as MettraCodes. One thread at a time; allocates in Create and when more onsets arrive than
    ever before. */
class CDownbeat
{
public:
    /** Size of the grid, lag and per-onset feature arrays. */
    static constexpr int kArraySize = 32768;
    /** Largest block AddAudio takes. */
    static constexpr int kMaxBlockFrames = 32768;

    /** 0, 5000004 (fs < 11025), 5000005 (numChannels <= 0) or 1000001 (no memory). Allocates. */
    static int Create (std::unique_ptr<CDownbeat>& out, int fs, int numChannels, int ignored = 0);
    ~CDownbeat();
    CDownbeat (const CDownbeat&) = delete;
    CDownbeat& operator= (const CDownbeat&) = delete;

    /** Copies the onset positions (stream samples): 0; 5000003 for null with count > 0 or a negative
        count; then ResetState. Allocates when the list is longer than any before. */
    int SetOnsets (const BeatMark* onsets, int count);
    /** Selects the window [start, start + length) and its grid: 0; 5000002 before SetOnsets or when the
        window holds no onset interval; 5000003 for negative values or a window whose grid frames or
        onsets would not fit the arrays. Length 0 gives 0 and selects nothing. */
    int SetWindow (int start, int length);
    /** Feeds the window's audio in stream order: 0; 5000002 before SetWindow; 0 (nothing done) when the
        window was refused or its audio is complete; 5000003 for null or more than 32768 frames. Audio
        past the window end is ignored. Does not allocate. */
    int AddAudio (const float* const* channels, int numFrames);
    /** Bar, meter and downbeat search: 0; 5000002 until the window's audio is complete; 9999999 when the
        downbeat comb finds no frame. */
    int Estimate();
    /** Copies the estimate: 0; 5000002 before a successful Estimate; 5000003 for null. */
    int GetEstimate (BarEstimate* out) const;
    /** Clears window, flags, features and chroma vectors (nothing before SetOnsets). Returns 0. */
    int ResetState();

    /** Grid of the window set last, for inspection. */
    float GetGridPeriod() const noexcept { return gridPeriod; }
    int GetNumFrames() const noexcept { return numFrames; }
    int GetMinLag() const noexcept { return minLag; }
    int GetMaxLag() const noexcept { return maxLag; }
    int GetFirstOnset() const noexcept { return firstOnset; }
    int GetLastOnset() const noexcept { return lastOnset; }
    /** Features at the onsets of the window (index 0 = its first onset), for inspection. */
    const float* GetBassAtOnsets() const noexcept { return bassAtOnset.data(); }
    const float* GetChromaChangeAtOnsets() const noexcept { return chromaChangeAtOnset.data(); }

private:
    CDownbeat (int fs, int numChannels);
    int EstimateGridPeriod();
    void FeedChroma (const float* const* channels, int offset, int count);
    void DrawGrid (const float* valuesAtOnsets, float* out) const;
    void LagSimilarity (const float* gridValues, float* out) const;

    int sampleRate;
    int numChannels;
    float chromaWeight = 0.5f;
    std::vector<int> onsetPositions;
    int onsetCount = 0;
    std::vector<float> chromaGrid, bassGrid, grid;
    std::vector<float> chromaLag, bassLag;
    std::vector<float> bassAtOnset, chromaChangeAtOnset;
    std::unique_ptr<CBassIntensity> bass;
    std::unique_ptr<CChroma> chroma;
    std::vector<const float*> channelPointers;

    int windowStart = 0, windowLength = 0;
    int firstOnset = 0, lastOnset = 0;
    int fedPosition = 0, currentOnset = 0, nextBoundary = 0;
    float gridPeriod = 0.0f;
    int numFrames = 0, minLag = 0, maxLag = 0;
    float chromaCurrent[12] {}, chromaPrevious[12] {};
    bool chromaSegmentStarted = false;
    bool windowRequested = false; // SetWindow ran past its argument checks, whether or not the window is usable
    bool onsetsSet = false, windowSet = false, audioComplete = false, estimated = false;
    BarEstimate estimate;
};
