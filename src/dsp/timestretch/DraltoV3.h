#pragma once

#include "dsp/timestretch/DraltoV3Direct.h"
#include "dsp/timestretch/DraltoV3If.h"

/** Block adaptation layer of the time-stretch engine: turns the frame-exact driver (one input hop in,
    a varying number of frames out) into blocks. The caller asks how many input frames it must supply
    (GetFramesNeeded), supplies at least that many, and always receives exactly the output block size.
    Surplus input and output wait in FIFOs; the core's start-up output (GetPrimingOutputFrames) is
    discarded, so the first output frame is the first input frame's processed signal (no latency).

    No locking: one thread. Only Init allocates; ProcessData, the setters and Reset do not. */
class CDraltoV3 : public CDraltoV3If
{
public:
    /** Takes ownership of core. [any thread] Does not allocate. */
    CDraltoV3 (CDraltoCoreBase* core, int maxFramesPerCall, int numChannels);
    ~CDraltoV3() override = default;

    /** Initialises driver and core and allocates the FIFOs and work buffer, then resets. 0 or 1000001.
        [any thread] Allocates. */
    int Init();

    int ProcessData (float** input, int numInputFrames, float** output) override;
    /** Runs ahead of time at most maxFrames of the frames that the next ProcessData would run (the priming
        of a fresh or reset engine counts as one), taking input as ProcessData does, without delivering
        output; the next ProcessData then runs only what is left and delivers exactly what it would have.
        Returns 0 when the next block is ready (no frame left to run), 1 when frames are left, 5000003
        (nothing taken) for too little input or maxFrames below 1, or a negative priming status. */
    int ProcessAhead (float** input, int numInputFrames, int maxFrames);
    /** True when the next output block waits complete in the output FIFO. */
    [[nodiscard]] bool IsOutputReady() const noexcept;
    int GetFramesNeeded() override;
    int SetOutputBlockSize (int numOutputFrames) override;
    int GetMaxFramesNeeded() override;
    int SetStretchQPitchFactor (float& stretch, float pitch, bool smoothPosition) override;
    int SetStretchPitchQFactor (float stretch, float& pitch, bool smoothPosition) override;
    void Reset() override;
    int FlushBuffer (float** output) override;
    int GetNumOfBufferedOutputFrames() override { return outputFifo.GetNumFramesAvailable(); }
    int SetStereoInputMode (int mode) override { return driver.SetStereoInputMode (mode); }
    int SetCutOffFrequency (float frequency) override { return driver.SetCutOffFrequency (frequency); }
    std::int64_t GetSourcePosition() override;
    int SetFreezeMode (bool freeze, bool consumeInput) override { return driver.SetFreezeMode (freeze, consumeInput); }

    /** The driver's core. */
    CDraltoCoreBase* GetCore() const noexcept { return driver.GetCore(); }

private:
    void resetLayer();
    /** Checks the input against GetFramesNeeded and the FIFO's room and makes it the FIFO's current input;
        0 or 5000003 (nothing taken). */
    int takeInput (float** input, int numInputFrames);
    /** Primes when needed, then runs frames until the output block is complete, the input runs short or
        maxFrames frames ran; 0 or a negative priming status. */
    int runFrames (int maxFrames);
    void passOutput (int numFrames);
    void storeFactors (float stretch, float pitch);

    CDraltoV3Direct driver;
    int outputBlockSize;
    int maxFramesPerCall;
    int outputOffset = 0;
    int framesNeeded = 0;
    int channels;
    int firstCall = 1;
    float stretch = 1.0f;
    float positionStretch = 1.0f;
    float pitch = 1.0f;
    int inputCapacity = 0;
    CBuffSrc inputFifo;
    CBuffSrc outputFifo;
    CTBuffer<float> workBuffer;
};
