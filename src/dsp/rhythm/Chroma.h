#pragma once

#include <vector>

class CvmrfFFT_If;
template <typename T>
class CRingBuffer;

/** Chroma of an audio segment from the peaks of its short-time spectrum. Frames of N samples (Hann
    window, N = 4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz) every hop = 23.22 ms are analysed as
    the audio streams in; a bin counts when it reaches the larger of the whole-spectrum and its band's
    mean magnitude, is a clean local peak and its instantaneous frequency matches the bin. At the end of
    a segment the mean counted spectrum, squared, is summed per pitch class (p = 0 is C) over octaves 3
    to 8 within a quarter tone, square-rooted and scaled to a largest value of 1.
    One thread at a time. */
class CChroma
{
public:
    static constexpr int kNumClasses = 12;

    /** fs in Hz (>= 1), numChannels >= 1. Throws std::invalid_argument or std::bad_alloc. Allocates. */
    CChroma (int fs, int numChannels);
    ~CChroma();
    CChroma (const CChroma&) = delete;
    CChroma& operator= (const CChroma&) = delete;

    /** Frame size N for a sample rate. */
    static int FrameSizeFor (int fs) noexcept;
    /** Hop in samples for a sample rate, (int) (fs * 0.02322 + 0.5). */
    static int HopFor (int fs) noexcept;

    /** Feeds numFrames frames of non-interleaved channels; analyses every complete frame. Does not
        allocate. */
    void Process (const float* const* channels, int numFrames);
    /** Ends a segment: analyses the remaining samples as a zero-padded frame, writes the chroma vector
        (12 values) to `out` and clears the accumulator. With no frame analysed the previous vector is
        returned. Does not allocate. */
    void TakeSegmentChroma (float* out);
    /** Clears ring, accumulator, phases and the last vector. */
    void Reset();

    int GetFrameSize() const noexcept { return frameSize; }
    int GetHop() const noexcept { return hop; }

private:
    void AnalyseFrame (const float* frame);
    /** The phase of bin `bin` of a packed spectrum: pi or 0 by the sign of bin 0, atan2 (im, re) above. */
    static float phaseOfBin (const std::vector<float>& packedSpectrum, int bin) noexcept;

    int sampleRate;
    int numChannels;
    int frameSize;
    int hop;
    int halfSize;
    CRingBuffer<float>* ring = nullptr;
    CvmrfFFT_If* fft = nullptr;
    std::vector<float> frame;
    std::vector<float> spectrum;
    std::vector<float> magnitude;
    std::vector<float> previousSpectrum; // the packed spectrum of the previous frame, for its phases
    std::vector<double> accumulated;
    std::vector<int> bandStart;   // first bin of each magnitude band, then halfSize
    std::vector<float> bandMean;
    int framesInSegment = 0;
    bool havePreviousPhase = false;
    float lastChroma[kNumClasses] {};
};
