#pragma once

#include <cstdint>

/** Abstract base of the time-stretch processing cores. A core turns one analysis hop of input per frame
    into a stretched and pitch-shifted block of output, in small steps that a frame-exact driver
    (CDraltoV3Direct) runs so that a frame's cost can be spread over several calls.

    The base holds the factors, hops, FFT size and positions, chooses the FFT size from the sample rate
    (below 32 kHz 2048, below 64 kHz 4096, below 128 kHz 8192, below 256 kHz 16384, else 32768; the
    initial hops are an eighth of it), quantises the stretch through the integer hops, and couples the
    channels into sums and differences before analysis and separates them after synthesis.

    Stretch is output over input duration, pitch a frequency ratio. Positions count input frames from the
    last reset. Channel buffers are arrays of per-channel float pointers.

    No locking: one thread uses an instance. Only Init allocates; every other operation is real-time safe. */
class CDraltoCoreBase
{
public:
    /** Stores channels, sample rate (Hz) and minimum stretch × pitch; chooses FFT size and hops.
        [any thread] Does not allocate. */
    CDraltoCoreBase (int numChannels, float sampleRate, float minStretch);
    virtual ~CDraltoCoreBase() = default;

    CDraltoCoreBase (const CDraltoCoreBase&) = delete;
    CDraltoCoreBase& operator= (const CDraltoCoreBase&) = delete;

    /** FFT size for a sample rate in Hz: 2048, 4096, 8192, 16384 or 32768. */
    static int getFftSizeForSampleRate (float sampleRate) noexcept;

    /** Releases what Init allocated in owned sub-objects that have destroy functions. [any thread] */
    virtual void Exit() {}
    /** FFT size and hops from the sample rate, then InitProcessing. 0, 1 (a component failed) or 1000001
        (out of memory). [any thread] Allocates. */
    virtual int Init();
    /** Derived part of the initialisation; ends with the base reset. 0 or nonzero. Allocates. */
    virtual int InitProcessing() = 0;
    /** Derived part of the reset. [owner thread] Does not allocate. */
    virtual void ResetProcessing() = 0;
    /** Runs step `step` of the current frame. input holds the frame's input hop per channel, secondInput
        (or null) the second input stream, output receives the frame's output. Returns 0 until the step that
        completes the frame, then the number of output frames written. [owner thread] Does not allocate. */
    virtual int ProcessStep (float** input, float** secondInput, float** output, int step) = 0;
    /** ProcessStep without a second input. */
    virtual int ProcessStepSingle (float** input, float** output, int step) = 0;
    /** Resamples numFrames frames from input into output by `ratio` input frames per output frame;
        returns the frames produced. input and output may be the same buffers. */
    virtual int Resample (float** input, int numFrames, float** output, float ratio) = 0;
    /** Consumes one input hop without analysis (priming). */
    virtual void SkipFrame (float** input) = 0;
    /** Steps of the next frame (numFrames 0) or of the next numFrames frames. */
    virtual int GetNumSteps (int numFrames) = 0;
    /** Step number that the next ProcessStep call is expected with. */
    virtual int GetStepNumber() = 0;
    /** Sets stretch and pitch; the one not kept exact is quantised and written back (pitchAdjusted nonzero:
        the pitch is adjusted, else the stretch). smooth nonzero lets the position converge instead of
        jumping. 0, or 2 when the factors are refused (nothing changes then). Does not allocate. */
    virtual int SetStretchPitchFactor (float* stretch, float* pitch, int pitchAdjusted, int smooth) = 0;
    /** 0: couple two channels into a weighted sum and difference; nonzero: leave them alone. */
    virtual void SetStereoInputMode (int mode) { stereoInputMode = mode; }
    /** Upper frequency (Hz) that is synthesised; internal 0 stores it as the user's cut-off. */
    virtual void SetCutOffFrequency (float frequency, int internal) = 0;
    /** Freeze: keep re-synthesising the last analysed frame; consumeInput keeps input flowing. 0, or
        5000003 when the stretch already needs repeated frames. */
    virtual int SetFreezeMode (int freeze, int consumeInput) = 0;
    /** Base reset, then the derived reset. Returns 0. [owner thread] Does not allocate. */
    virtual int Reset();
    /** Input position (frames since reset) of the frame in progress, repeat cycles interpolated. */
    virtual std::int64_t GetInputPosition();
    /** Input position plus the latency offset of hop changes since the first frame. */
    virtual std::int64_t GetLatencyPosition();
    /** Sets the input position (frames since reset). */
    virtual void SetInputPosition (int position) { inputPosition = position; }
    /** Formant shift of the spectral-envelope stage (1.0: none; cores without one ignore it). Returns 0. */
    virtual int SetFormantShiftFactor (float factor) = 0;
    /** The formant shift in effect (0 for cores without an envelope stage). */
    virtual float GetFormantShiftFactor() = 0;
    /** Smoothing width of the spectral envelope (ignored by cores without one). Returns 0. */
    virtual int SetEnvelopeWidth (int width) = 0;
    /** The envelope width in effect. */
    virtual int GetEnvelopeWidth() = 0;
    /** Multiplies both hops by factor (truncated). */
    virtual void ScaleHops (float factor) = 0;
    /** Input frames the core consumes before its first frame of output. */
    virtual int GetPrimingInputFrames() = 0;
    // Read access to the hops (frames), factors and counters; all [owner thread], none allocates.

    /** Analysis hop Ha (input frames per analysed frame of the vocoder). */
    virtual int GetAnalysisHop() { return analysisHop; }
    /** Synthesis hop Hs (vocoder output frames per frame, before resampling). */
    virtual int GetSynthesisHop() { return synthesisHop; }
    /** Input frames of the next frame when it needs input. */
    virtual int GetInputHop() { return inputHopInEffect; }
    /** Input frames per frame of the running frames. */
    virtual int GetInputHopInEffect() { return inputHopInEffect; }
    /** Output frames per frame of the running frames, before resampling. */
    virtual int GetOutputHop() { return outputHopInEffect; }
    /** Sample rate in Hz. */
    virtual float GetSampleRate() { return sampleRate; }
    /** FFT size (frames). */
    virtual int GetFFTSize() { return fftSize; }
    /** The quantised time stretch of one vocoder pass: stretch × pitch / repeat count. */
    virtual float GetStretchPerPass() { return stretchPerPass; }
    /** Pitch factor in use. */
    virtual float GetPitch() { return pitch; }
    /** Input frames per output frame of the resampler for the current frame (pitch, corrected for drift). */
    virtual float GetResamplingRatio() { return resamplingRatio; }
    /** 1 / pitch. */
    virtual float GetInversePitch() { return inversePitch; }
    /** Position in the cycle of repeated passes (0: an analysed frame comes next). */
    virtual int GetRepeatIndex() { return repeatIndex; }
    /** Passes over each analysed frame (1 up to a stretch × pitch of 6). */
    virtual int GetRepeatCount() { return repeatCount; }
    /** 1 while frozen frames still consume input. */
    virtual int GetConsumeInput() { return consumeInputWhileFrozen; }
    /** 1 while frozen. */
    virtual int GetFreeze() { return freeze; }
    /** Output frames produced before the output of the first input frame (discarded by the drivers). */
    virtual int GetPrimingOutputFrames() = 0;
    /** Largest number of frames one frame can hold, input or output. */
    virtual int GetMaxFramesPerFrame() = 0;
    /** Bound on the output frames of one frame at any accepted pitch and position correction; sizes the
        output buffers of the drivers. */
    virtual int GetMaxOutputFramesPerFrame() { return 10 * fftSize + 16; }
    /** Sets the hops for a stretch per pass and writes the quantised stretch back; returns Hs. */
    virtual int SetHopsForStretch (float* stretch) = 0;
    /** Nonzero: the core leaves the pitch resampling to its owner. */
    virtual void SetNoResampling (int off) { noResampling = off; }
    /** Steps of a repeated frame. */
    virtual int GetStepsOfRepeatedFrame() = 0;
    /** Steps of an analysed frame. */
    virtual int GetStepsOfFullFrame() = 0;
    /** Smallest analysis hop the core uses. */
    virtual int GetHopBound() { return fftSize / 64; }
    /** 1 when the frame framesAhead frames ahead needs input. */
    virtual int FrameNeedsInput (int framesAhead) { (void) framesAhead; return 1; }
    /** Smallest stretch × pitch accepted. */
    virtual float GetMinStretch() { return minStretch; }
    /** Arms a forced phase reset at an input position; returns the frames until it. */
    virtual int SetResetMarker (int position, int enable) { (void) position; (void) enable; return 0; }
    /** True once an armed phase-reset marker has been passed. */
    virtual bool IsTargetReached() { return true; }
    /** Largest stretch of one pass (6.0); beyond it frames are repeated. */
    virtual float GetMaxStretchPerPass() { return maxStretchPerPass; }
    /** Passes needed for a stretch x: 1 up to 6.0, else the smallest n >= 2 with x / n <= 4 and not whole. */
    virtual int GetRepeatCountForStretch (float stretch);
    /** Sum-and-difference coupling of numFrames frames in place (before analysis). */
    virtual void CoupleChannels (float** buffer, int numFrames);
    /** Inverse of CoupleChannels over the synthesis hop (after synthesis). */
    virtual void DecoupleChannels (float** buffer);

protected:
    /** The base's part of Reset: hops, positions, counters and factors to their initial values. */
    void resetBase();
    void decoupleChannels (float** buffer, int numFrames);

    float stretchPerPass = 1.0f;
    float pitch = 1.0f;
    float resamplingRatio = 1.0f;
    float inversePitch = 1.0f;
    float minStretch;
    float sampleRate;
    float inverseStretchPerPass = 1.0f;
    float spareFactor = 1.0f;
    const float maxStretchPerPass = 6.0f;
    float userCutOff;
    int channels;
    int analysisHop = 0;
    int primingAnalysisHop = 0;
    int synthesisHop = 0;
    int inputHopInEffect = 0;
    int outputHopInEffect = 0;
    int fftSize = 0;
    int stepNumber = 0;
    int stepsPerFrame = 0;
    int skippedSteps = 0;
    int spareCounter = 0;
    int halfFft = 0;
    int latencyOffset = 0;
    int primingOffset = 0;
    double inputPosition = 0.0;
    int firstFrame = 1;
    int noResampling = 0;
    double nominalOutputPosition = 0.0;
    double outputPosition = 0.0;
    double expectedOutputPosition = 0.0;
    double sparePosition = 0.0;
    int freeze = 0;
    int consumeInputWhileFrozen = 0;
    int repeatCount = 1;
    int repeatIndex = 0;
    int primingPosition = 0;
    int stereoInputMode = 0;
};
