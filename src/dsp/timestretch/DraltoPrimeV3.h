#pragma once

#include "dsp/timestretch/DraltoPrimeV3If.h"
#include "dsp/timestretch/DraltoV3.h"

/** The engine behind CDraltoPrimeV3If: a thin forwarder that owns the block adaptation layer
    (CDraltoV3), which owns the frame-exact driver and through it the processing core. */
class CDraltoPrimeV3 : public CDraltoPrimeV3If
{
public:
    /** Takes ownership of core. [message thread] Does not allocate. */
    CDraltoPrimeV3 (CDraltoCoreBase* core, int maxFramesPerCall, int numChannels);
    ~CDraltoPrimeV3() override = default;

    int ProcessData (float** input, int numInputFrames, float** output) noexcept override { return block.ProcessData (input, numInputFrames, output); }
    int ProcessAhead (float** input, int numInputFrames, int maxFrames) noexcept override { return block.ProcessAhead (input, numInputFrames, maxFrames); }
    int GetFramesNeeded() noexcept override { return block.GetFramesNeeded(); }
    int SetOutputBlockSize (int numOutputFrames) noexcept override { return block.SetOutputBlockSize (numOutputFrames); }
    int GetMaxFramesNeeded() noexcept override { return block.GetMaxFramesNeeded(); }
    int SetStretchQPitchFactor (float& stretch, float pitch, bool smoothPosition) noexcept override;
    int SetStretchPitchQFactor (float stretch, float& pitch, bool smoothPosition) noexcept override;
    int SetFormantShiftFactor (float factor) noexcept override;
    int SetEnvelopeWidth (int width) noexcept override;
    void Reset() noexcept override { block.Reset(); }
    int FlushBuffer (float** output) noexcept override { return block.FlushBuffer (output); }
    int GetNumOfBufferedOutputFrames() noexcept override { return block.GetNumOfBufferedOutputFrames(); }
    int SetStereoInputMode (int mode) noexcept override { return block.SetStereoInputMode (mode); }
    std::int64_t GetSourcePosition() noexcept override { return block.GetSourcePosition(); }
    int SetFreezeMode (bool freeze, bool consumeInput) noexcept override { return block.SetFreezeMode (freeze, consumeInput); }

    /** Releases what the core allocated in its initialisation. [message thread] */
    virtual void Exit();
    /** Initialises the block layer, the driver and the core. 0 or 1000001. [message thread] Allocates. */
    virtual int Init();
    /** The processing core. */
    virtual CDraltoCoreBase* GetCore();

private:
    CDraltoV3 block;
};
