#pragma once

/** A cheap resampler of planar float audio by four-point cubic Hermite interpolation with a free-running
    fractional read position, for pitch shifting inside the time-stretch cores.

    Each call advances the read position by `step` input frames per output frame; the position and the
    last three input frames carry over, so blocks join seamlessly. The output lags the input by two frames.
    Construct, Init, then Process block by block; Reset at a seek. No locking: one thread uses an instance
    at a time. Only Init allocates. */
class CFastResample
{
public:
    /** Status codes of Init. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001
    };

    /** numChannels planar channels, blocks of up to maxFrames frames (stored; Init allocates). mode 1
        selects cubic Hermite interpolation, the only mode. [any thread] Does not allocate. */
    CFastResample (int numChannels, int maxFrames, int mode);

    /** Frees the channel buffers. */
    virtual ~CFastResample();

    CFastResample (const CFastResample&) = delete;
    CFastResample& operator= (const CFastResample&) = delete;

    /** Allocates zeroed history for blocks of up to maxFrames frames (replacing any earlier one) and
        resets the position: 0, or 1000001 when maxFrames or the channel count is below 1. Throws
        std::bad_alloc when memory cannot be had. [any thread] Allocates. */
    int Init (int maxFrames);

    /** Resamples numInFrames frames of every channel of `in` into `out` (one pointer per channel) and
        returns the frames written to each channel: about (numInFrames - position) / step. step is input
        frames per output frame. A block longer than maxFrames, a negative count, a step that is not a
        positive finite number, or a call before Init writes nothing and returns 0 (a step of 0 would
        never finish). [owner thread] Does not allocate. */
    int Process (float** in, int numInFrames, float** out, float step);

    /** Read position to 0 and the held history to silence. [owner thread] Does not allocate. */
    void Reset();

    /** Read position in input frames relative to the start of the next block. */
    [[nodiscard]] double getReadPosition() const noexcept { return readPosition; }

private:
    void freeChannels() noexcept;

    static constexpr int historyFrames = 4;

    const int numChannels;
    int maxFrames;
    const int mode;
    float** channelData = nullptr;
    double readPosition = 0.0;
    int readIndex = 0;
    float fraction = 0.0f;
};
