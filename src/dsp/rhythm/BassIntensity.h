#pragma once

#include <memory>
#include <vector>

class CParametricEqIf;
template <typename T>
class CRingBuffer;

/** Bass level at every onset of an analysis window: the channels are averaged, low-passed (second-order,
    100 Hz, Q 0.7071068) and a sliding RMS over 80 ms centred on each sample is read at the onsets. The
    signal is mirrored at both ends of the window so that onsets near an edge see a full window.
    Levels are sqrt (sum of squares / N80), 0 for silence. One thread at a time. */
class CBassIntensity
{
public:
    /** Largest block Process accepts in one call. */
    static constexpr int kMaxBlockFrames = 32768;

    /** fs in Hz (>= 1), numChannels >= 1, cutoffHz of the low-pass, windowSeconds of the RMS window.
        Throws std::invalid_argument for unusable arguments, std::bad_alloc without memory. Allocates. */
    CBassIntensity (int fs, int numChannels, double cutoffHz, double windowSeconds);
    ~CBassIntensity();
    CBassIntensity (const CBassIntensity&) = delete;
    CBassIntensity& operator= (const CBassIntensity&) = delete;

    /** Where levels go: onset positions (stream samples, ascending, `count` of them) and the output array
        indexed from firstOnset. The arrays stay owned by the caller and must outlive the next SetWindow. */
    void SetTargets (const int* onsetPositions, int count, float* levelsAtOnsets, int levelsCapacity);
    /** Starts a window of `length` samples at stream position `start`; levels are written for the
        onsets from index firstOnset on that lie inside it. Clears the filter and the sliding window. */
    void SetWindow (int length, int start, int firstOnset);
    /** Feeds numFrames (<= kMaxBlockFrames) frames of non-interleaved channels, in stream order from the
        window start. Does not allocate. */
    void Process (const float* const* channels, int numFrames);
    /** Ends the window: the remaining levels are computed with the signal mirrored at its end. */
    void Complete();
    /** Clears filter, sliding window and position. */
    void Reset();

    /** RMS window length in samples, (int) (fs * windowSeconds + 0.5). */
    int GetWindowLength() const noexcept { return windowLength; }

private:
    void AddSample (float value);
    float SampleAt (int index) const;
    void EmitLevel (int current);

    int sampleRate;
    int numChannels;
    int windowLength;  // N80
    int half;          // N80 / 2
    CParametricEqIf* lowPass = nullptr;
    CRingBuffer<float>* ring = nullptr;
    std::vector<float> work;
    std::vector<float> head;   // the first `half` samples of the window, for the mirror at its start
    double sumOfSquares = 0.0;
    int received = 0;          // filtered samples of the window so far
    int nextLevel = 0;         // next sample index whose level is due

    const int* positions = nullptr;
    int positionCount = 0;
    float* levels = nullptr;
    int levelsCapacity = 0;
    int windowStart = 0;
    int windowLengthSamples = 0;
    int firstOnset = 0;
    int nextOnset = 0;
};
