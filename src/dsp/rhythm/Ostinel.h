#pragma once

#include "dsp/framework/TimeSeries.h"
#include "dsp/harmony/CvmrFeatureBase.h"
#include "dsp/rhythm/OstinelFeatSummary.h"
#include "dsp/rhythm/OstinelIf.h"
#include "dsp/rhythm/OstinelSummaryPost.h"
#include "dsp/vector/ScopedPtr.h"
#include "dsp/vector/TBuffer.h"

#include <cstddef>

class CBuffSrc;
class CFastResample;
class CvmrfFFT_If;

namespace vmrOstinel
{
/** The bar and beat grid library behind OstinelIf.

    Listening: the input is resampled to 11025 Hz (cubic Hermite), cut into windows of 4096 frames every
    512 frames, downmixed (channel sum times 0.5 for any channel count) and turned into one feature frame
    per window: [0] RMS level, [1] log bass energy, [2 .. 27] 26 MFCCs of the Hann-windowed magnitude
    spectrum (scaled by 1/2048). Frame k is stamped (512 k + 2048) / 11025 s, the centre of its window.

    Analysis: beat-level novelty folded over the bar period gives the first downbeat, chosen among the
    beats of the grid's own metrical level (with an even number of marks per bar, the marks of its
    downbeat's parity) and moved from the grid's bar position only by a clear margin; units of two beats
    from it; unit-level novelty peaks snapped to a grid of bar groups give the section boundaries; every
    unit votes for the section it resembles most, and the votes chain into repetition labels.

    One thread at a time; no locks. Objects live in vector-library memory. */
class Ostinel : public OstinelIf
{
public:
    /** Internal sample rate of the features (Hz). */
    static constexpr float internalRate = 11025.0f;
    /** Window length, hop and time offset of the feature frames, in frames at the internal rate. */
    static constexpr int windowLength = 4096;
    static constexpr int hopLength = 512;
    static constexpr int timeOffset = 2048;
    /** Per-channel ring capacity and scratch row length. */
    static constexpr int ringCapacity = 16384;
    /** Largest input block handed to the resampler in one call. */
    static constexpr int maxResamplerInput = 32768;
    /** Initial capacity and growth step of the frame store (about 93 s of audio). */
    static constexpr int frameStoreCapacity = 2000;
    /** Most feature frames that stand in for beats when there is no grid (about 6 minutes of audio);
        a longer song takes every k-th frame, which bounds the unit-by-unit label matrix (4096 units,
        64 MB) however long the song is. */
    static constexpr int maxFramesWithoutGrid = 8192;
    /** Magic word and format version of the data chunk. */
    static constexpr int chunkMagic = 0x726D76;
    static constexpr int chunkVersion = 10103;

    /** Uninitialised: every flag clear, nothing allocated. [any thread] */
    Ostinel() noexcept;
    /** Resets, then frees every buffer. */
    ~Ostinel() override;

    Ostinel (const Ostinel&) = delete;
    Ostinel& operator= (const Ostinel&) = delete;

    /** Initialisation (see OstinelIf::CreateInstance for the codes). Throws std::bad_alloc. Allocates. */
    int Init (float sampleRate, int numChannels);

    int Process (const float* const* channelData, int numFrames) override;
    int FinishProcess() override;
    int Analyse (CMettraResultIf* beatGrid, bool keepDownbeat, int maxSegments) override;
    int GetDownbeatIndex() override;
    float GetMatchingUnit (float seconds) override;
    float GetMatchingTime (float fromSeconds, float toSeconds) override;
    int GetResult (OstinelResultIf* result) override;
    void GetDataChunk (void* destination) override;
    std::int64_t GetDataChunkSize() override;
    int SetDataChunk (const void* data, unsigned sizeInBytes) override;

    /** The feature frames collected so far (D values each, with times). */
    [[nodiscard]] const CTimeSeries<float>& GetFrames() const noexcept { return frames; }
    /** D, the values per feature frame (28 once initialised). */
    [[nodiscard]] int GetFeatureDimension() const noexcept { return featureDimension; }
    /** The stored segment limit. */
    [[nodiscard]] int GetMaxSegments() const noexcept { return maxSegments; }
    /** The format version word of the last chunk read (10103 when none was read). */
    [[nodiscard]] int GetChunkVersion() const noexcept { return chunkVersionRead; }
    /** Number of analysis units and distinct labels of the last successful analysis. */
    [[nodiscard]] int GetNumUnits() const noexcept;
    [[nodiscard]] int GetLabelCount() const noexcept;
    /** Boundary grid step in units (the bar period, halved when even) of the last successful analysis. */
    [[nodiscard]] int GetBarPeriod() const noexcept;
    /** Start unit and boundary strength of section `index` of the last successful analysis. */
    [[nodiscard]] int GetSegmentStartUnit (int index) const noexcept;
    [[nodiscard]] float GetSegmentStrength (int index) const noexcept;

    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

private:
    /** Everything one successful analysis leaves; replaced as a whole so that a failed one changes
        nothing. */
    struct Analysis
    {
        int barPeriod = 0; // units, halved when it was even
        int downbeatIndex = -1;
        int numUnits = 0;
        CTBuffer<float> beatTimes;
        CTBuffer<float> unitTimes;
        CScopedPtr<OstinelFeatSummary> beatSummary;
        CScopedPtr<OstinelFeatSummary> boundarySummary;
        CScopedPtr<OstinelFeatSummary> labelSummary;
        CScopedPtr<OstinelSummaryPost> post;
        CTBuffer<int> bestMatch;    // 1 x U
        OstinelSegmentRows segments;
        int labelCount = 0;
    };

    void reset() noexcept;
    void computeFrame (float* window);
    int runAnalysis (CMettraResultIf* beatGrid, bool keepDownbeat);

    float inputSampleRate = 0.0f;
    int numInputChannels = 0;
    bool initialised = false;
    bool featuresReady = false;
    bool analysed = false;
    bool feedingFinished = false;
    int maxSegments = 65536;
    int chunkVersionRead = chunkVersion;

    CScopedPtr<CBuffSrc> bufferSource;
    CScopedPtr<CFastResample> resampler;
    CScopedPtr<CvmrFeatureBase> rms;
    CScopedPtr<CvmrFeatureBase> logBassEnergy;
    CScopedPtr<CvmrFeatureBase> mfcc;
    CvmrfFFT_If* fft = nullptr;
    int featureDimension = 0;
    int frameCounter = 0;
    CTimeSeries<float> frames;
    CTBuffer<float> resampledInput; // channels x 16384
    CTBuffer<float> windowInput;    // channels x 16384
    CTBuffer<float> monoWindow;     // 1 x 16384
    CTBuffer<float> featureVector;  // 1 x D
    CTBuffer<float> hannWindow;     // 1 x 4096
    float** inputPointers = nullptr; // channels pointers into the caller's block while it is split

    CScopedPtr<Analysis> analysis;
};
} // namespace vmrOstinel
