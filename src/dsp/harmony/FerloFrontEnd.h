#pragma once

#include "dsp/harmony/FerloPitchExtraction.h"
#include "dsp/harmony/PitchResultInfo.h"
#include "dsp/harmony/TuningFrequencyEstimation.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/WorkerTeam.h"

#include <memory>
#include <vector>

class CResampleBase;

/** The chord recogniser's listening part. Audio at any rate is summed to mono, resampled to 11025 Hz and
    cut into frames of 4096 samples every 512 samples (frame k is centred on resampled sample 512 k, time
    512 k / 11025 s); each frame becomes a 256-value pitch frame and a 112-value bass frame
    (Ferlo::PitchExtraction), kept in two series with their frequency axes. Finish analyses what is left
    and estimates the tuning frequency from the mean pitch frame; ComputeChroma folds both series into
    24-value chroma frames (12 treble, then 12 bass pitch classes, C = 0) for the tuning in use.

    Not thread-safe. Construction allocates; Process allocates only when a series outgrows the capacity
    reserved from the announced song length. */
class FerloFrontEnd
{
public:
    /** Largest block Process takes. */
    static constexpr int maxBlockFrames = 16384;
    /** Frame hop at 11025 Hz. */
    static constexpr int hopSize = 512;

    /** A front end for `sampleRate` Hz, a song of about `fileSizeInFrames` frames and `numChannels`
        channels. Throws std::invalid_argument ("fSampleRate", "iFileSizeInFrames", "iNumOfChannels", in this
        order) and std::bad_alloc (also when the resampler cannot be created). Allocates. */
    FerloFrontEnd (float sampleRate, int fileSizeInFrames, int numChannels);
    ~FerloFrontEnd();

    FerloFrontEnd (const FerloFrontEnd&) = delete;
    FerloFrontEnd& operator= (const FerloFrontEnd&) = delete;

    /** Analyses the frames on `numThreads` threads in all (1, the default: only on the thread of
        Process; at most 16), in batches of frames collected by Process; the series stay bit for bit
        those of one thread. Call before the first Process. Throws std::bad_alloc and std::system_error
        (a thread could not be started); the front end then keeps one thread. Allocates. */
    void setNumThreads (int numThreads);

    /** Analyses a block of numFrames (0..16384) frames, one pointer per channel; false (nothing consumed)
        for a larger count. Throws std::bad_alloc when a series cannot grow. */
    bool Process (float* const* channels, int numFrames);

    /** Analyses what remains buffered (at least one frame) and estimates the tuning frequency from the mean
        pitch frame, replacing any tuning set before. Throws std::bad_alloc. */
    void Finish();

    /** Makes `hertz` the tuning frequency when it lies in 440 x 2^(+-1/24) (bounds in double precision);
        false and nothing changed otherwise. */
    bool SetTuningFrequency (float hertz) noexcept;

    /** The tuning frequency in use (Hz); 0 until Finish, SetTuningFrequency or a data chunk set one. */
    [[nodiscard]] float GetTuningFrequency() const noexcept { return tuningFrequency; }

    /** 24-value chroma frames, one per feature frame with its time; the tuning in use (440 Hz while there is
        none). Throws std::bad_alloc. Allocates. */
    [[nodiscard]] std::unique_ptr<CTimeSeries<float>> ComputeChroma() const;

    /** The pitch series (dimension P) and the bass series (dimension B), with their axes as PitchResultInfo. */
    [[nodiscard]] const CTimeSeries<float>& GetPitchSeries() const noexcept { return *pitchSeries; }
    [[nodiscard]] const CTimeSeries<float>& GetBassSeries() const noexcept { return *bassSeries; }

    /** Lets go of the memory of both series' frames before `firstKept` (CTimeSeries::DiscardFramesBefore): for
        a reader that has written them out. Does not allocate. */
    void DiscardFramesBefore (int firstKept) noexcept
    {
        pitchSeries->DiscardFramesBefore (firstKept);
        bassSeries->DiscardFramesBefore (firstKept);
    }

    /** Replaces both series (frames, times and axes). Does not allocate. */
    void ReplaceSeries (std::unique_ptr<CTimeSeries<float>> pitch, std::unique_ptr<CTimeSeries<float>> bass) noexcept;

    /** The frequency axis of a series (its PitchResultInfo), or the front end's own bin frequencies when it
        has none. Allocates. */
    [[nodiscard]] std::vector<float> GetAxis (const CTimeSeries<float>& series) const;

private:
    void analyseFrame();
    void queueFrame (const float* samples);
    void analyseQueuedFrames();

    /** What each extra thread needs of its own, and the frames waiting for a batch. */
    struct Batch
    {
        static constexpr int maxFrames = 64;
        std::unique_ptr<WorkerTeam> team;
        std::vector<std::unique_ptr<Ferlo::PitchExtraction>> extractions; // one per participant
        Vector<float> frames { maxFrames * Ferlo::PitchExtraction::frameLength };
        Vector<float> pitchFrames { maxFrames * Ferlo::PitchExtraction::numPitchBins };
        Vector<float> bassFrames { maxFrames * Ferlo::PitchExtraction::numBassBins };
        int numQueued = 0;
    };

    float inputRate;
    int numChannels;
    Vector<float> mono { maxBlockFrames };
    CResampleBase* resampler = nullptr;
    Vector<float> resampled;
    CBuffSrc blockSource;
    Vector<float> frame { Ferlo::PitchExtraction::frameLength };
    Ferlo::PitchExtraction pitchExtraction;
    std::unique_ptr<CTimeSeries<float>> pitchSeries;
    std::unique_ptr<CTimeSeries<float>> bassSeries;
    Vector<float> pitchFrame { Ferlo::PitchExtraction::numPitchBins };
    Vector<float> bassFrame { Ferlo::PitchExtraction::numBassBins };
    int frameCount = 0;
    std::unique_ptr<TuningFrequencyEstimation> tuning;
    float tuningFrequency = 0.f;
    std::unique_ptr<Batch> batch; // null: every frame is analysed as it comes, on the thread of Process
};
