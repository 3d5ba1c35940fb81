#pragma once

#include "dsp/timestretch/DraltoCoreBase.h"
#include "dsp/timestretch/FastResample.h"
#include "dsp/timestretch/PhaseVocoderV3.h"

/** The lean processing core: one phase vocoder (CPhaseVocoderV3, frames of FFT-size samples) stretches
    the signal by stretch × pitch, and a cubic resampler (CFastResample) then resamples it by the pitch, so
    that the duration changes by the stretch and the pitch by the pitch factor. Stretches × pitch above 6
    are done in repeated passes over the same analysis (phases 3 and 4 only).

    Latency: the first analysed frame is centred on input frame 0 after GetPrimingInputFrames (FFT/2)
    frames; GetPrimingOutputFrames output frames precede its centre; the drivers discard them.

    A frame is 5 × channels steps (2 × channels for repeated frames). No locking; only Init allocates. */
class CDraltoLeanV3Core : public CDraltoCoreBase
{
public:
    /** [any thread] Does not allocate. */
    CDraltoLeanV3Core (int numChannels, float sampleRate, float minStretch);
    ~CDraltoLeanV3Core() override = default;

    int Init() override;
    int InitProcessing() override;
    void ResetProcessing() override;
    int ProcessStep (float** input, float** secondInput, float** output, int step) override;
    int ProcessStepSingle (float** input, float** output, int step) override;
    int Resample (float** input, int numFrames, float** output, float ratio) override;
    void SkipFrame (float** input) override;
    int GetNumSteps (int numFrames) override;
    int GetStepNumber() override { return stepNumber; }
    int SetStretchPitchFactor (float* stretch, float* pitch, int pitchAdjusted, int smooth) override;
    void SetCutOffFrequency (float frequency, int internal) override;
    int SetFreezeMode (int freeze, int consumeInput) override;
    int Reset() override;
    int SetFormantShiftFactor (float) override { return 0; }
    float GetFormantShiftFactor() override { return 0.0f; }
    int SetEnvelopeWidth (int) override { return 0; }
    int GetEnvelopeWidth() override { return 0; }
    void ScaleHops (float factor) override;
    int GetPrimingInputFrames() override { return fftSize / 2; }
    int GetPrimingOutputFrames() override;
    int GetMaxFramesPerFrame() override;
    int SetHopsForStretch (float* stretch) override;
    int GetStepsOfRepeatedFrame() override { return channels * (CPhaseVocoderV3::GetStepsPerChannel() - skippedPerChannel); }
    int GetStepsOfFullFrame() override { return CPhaseVocoderV3::GetStepsPerChannel() * channels; }
    int FrameNeedsInput (int framesAhead) override;
    int SetResetMarker (int position, int enable) override;

    /** First frequency (Hz) whose steady band the second input may replace. [owner thread] */
    void SetReplacementFrequency (float frequency);
    /** Switches the vocoder's second-input replacement on (nonzero) or off. [owner thread] */
    void SetSecondInputMode (int mode) { secondInputMode = mode; vocoder.SetSecondInputMode (mode); }
    /** Current second-input mode. */
    [[nodiscard]] int GetSecondInputMode() const noexcept { return secondInputMode; }

    /** Smallest and largest pitch factor accepted: one frame's resampled output must fit the buffers
        sized at creation. */
    static constexpr float minPitch = 0.25f;
    static constexpr float maxPitch = 4.0f;

private:
    static constexpr int skippedPerChannel = 3;

    CPhaseVocoderV3 vocoder;
    CFastResample resampler;
    int secondInputMode = 0;
};
