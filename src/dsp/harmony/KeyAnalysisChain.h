#pragma once

#include "dsp/harmony/PitchExtraction.h"
#include "dsp/harmony/Resample.h"
#include "dsp/harmony/TuningFrequencyEstimation.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/WorkerTeam.h"

#include <memory>
#include <vector>

/** The key detector's analysis: mono audio at any rate is resampled to 11025 Hz and cut into blocks of
    4096 samples every 512 samples (the first block starts 2048 samples before the song); every block
    whose RMS reaches 2^-15 becomes a pitch-salience spectrum (PitchExtraction) that is added to two sums
    over the whole song, once as produced and once scaled to unit sum. At the end the tuning frequency is
    estimated from the first sum and the second is folded onto 12 pitch classes for that tuning.

    Not thread-safe. init allocates; process does not; finish allocates a little. */
class KeyAnalysisChain
{
public:
    /** Samples per analysis block at 11025 Hz. */
    static constexpr int blockLength = PitchExtraction::blockLength;
    /** Samples between two blocks. */
    static constexpr int hopSize = 512;
    /** Blocks whose RMS is below this are skipped. */
    static constexpr float silenceThreshold = 3.0517578e-05f;

    KeyAnalysisChain() = default;

    /** Builds everything for input at `inputRate` Hz in blocks of at most `maxInputFrames` frames.
        Throws std::invalid_argument ("fInputSampleRate" ...) for invalid settings, std::bad_alloc.
        Allocates. */
    void init (float inputRate, int maxInputFrames);

    /** Analyses the blocks on `numThreads` threads in all (1, the default: only on the thread of process;
        at most 16), in batches of blocks collected by process; the sums stay bit for bit those of one
        thread. Call after init, before the first process. Throws std::bad_alloc and std::system_error
        (a thread could not be started); the chain then keeps one thread. Allocates. */
    void setNumThreads (int numThreads);

    /** Appends numFrames (0..maxInputFrames) mono samples to the analysis. Does not allocate. */
    void process (const float* mono, int numFrames) noexcept;

    /** The tuning estimate in Hz (clamped into 440 x 2^(+-1/24)) over everything processed so far; writes
        the 12 chroma values (C = 0, unit sum unless all zero) to `chroma`, resizing it when its size
        differs. Changes no analysis state. Allocates. */
    float finish (Vector<float>& chroma) const;

    /** Analyses the blocks that process has collected for a batch; finish does not see them before.
        Does not allocate. */
    void flush() noexcept;

    /** Number of blocks that passed the silence threshold so far. */
    [[nodiscard]] int getNumAnalysedBlocks() const noexcept { return numAnalysedBlocks; }

    /** Lowest and highest tuning frequency finish reports (Hz): 440 x 2^(-+1/24) rounded inward to float. */
    static float getLowestTuningFrequency() noexcept;
    static float getHighestTuningFrequency() noexcept;

private:
    void analyseBlock() noexcept;
    void addToSums (Vector<float>& salience) noexcept;

    /** What each extra thread needs of its own, and the blocks waiting for a batch. */
    struct Batch
    {
        static constexpr int maxBlocks = 64;
        std::unique_ptr<WorkerTeam> team;
        std::vector<std::unique_ptr<PitchExtraction>> extractions; // one per participant
        Vector<float> blocks { maxBlocks * blockLength };
        Vector<float> saliences { maxBlocks * PitchExtraction::numBins };
        std::vector<char> loud = std::vector<char> (maxBlocks, 0);
        int numQueued = 0;
    };

    int maxInputFrames = 0;
    std::unique_ptr<PitchExtraction> pitchExtraction;
    Vector<float> binFrequencies;
    Vector<float> frameSalience;
    Vector<float> rawSum;
    Vector<float> normalisedSum;
    CBuffSrc fifo;
    Vector<float> block;
    std::unique_ptr<Resample> resample;
    Vector<float> resampled;
    std::unique_ptr<TuningFrequencyEstimation> tuning;
    int numAnalysedBlocks = 0;
    std::unique_ptr<Batch> batch; // null: every block is analysed as it comes
};
