#pragma once

#include "dsp/timestretch/DraltoCoreBase.h"
#include "dsp/timestretch/DraltoLeanV3Core.h"
#include "dsp/timestretch/DraltoV3Direct.h"
#include "dsp/timestretch/FastResample.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/TBuffer.h"

class CFFTSplitV3;
class CPitchMarksIf;
class CPSOLAAnalysisIf;
namespace PSOLASynthForDraltoPrimeV3
{
class CPSOLASynthesisIf;
}

/** The prime processing core (mode 0): a split FFT (blocks of FFT/4, split at 1500 Hz) divides the input
    into the whole band and the upper band. The whole band is time-stretched by stretch × pitch with the
    phase vocoder of an inner lean core (driven frame by frame by an inner CDraltoV3Direct, without
    resampling); the upper band is stretched by PSOLA on pitch marks, and in the vocoder the steady,
    non-transient bins above the replacement frequency (1500 Hz, higher for stretches above 2) take their
    spectrum from the PSOLA output. The combined signal is then resampled by the pitch with a cubic
    resampler of this core's own.

    One prime frame takes FFT/4 input frames (the split block) and spans FFT/4 ÷ inner hop inner frames;
    its steps are the split, the PSOLA analysis, the PSOLA synthesis, the inner frames' steps and the
    resampling. Latency: see GetPrimingOutputFrames; the drivers discard it.

    No locking: one thread. Only Init allocates. */
class CDraltoPrimeCore : public CDraltoCoreBase
{
public:
    /** [any thread] Does not allocate. */
    CDraltoPrimeCore (int numChannels, float sampleRate, float minStretch);
    ~CDraltoPrimeCore() override;

    void Exit() override;
    int Init() override;
    int InitProcessing() override;
    void ResetProcessing() override {}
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
    std::int64_t GetInputPosition() override;
    std::int64_t GetLatencyPosition() override;
    int SetFormantShiftFactor (float factor) override;
    float GetFormantShiftFactor() override;
    int SetEnvelopeWidth (int width) override;
    int GetEnvelopeWidth() override;
    void ScaleHops (float factor) override;
    int GetPrimingInputFrames() override { return splitBlock / 2 + fftSize / 2; }
    int GetInputHop() override;
    int GetRepeatIndex() override { return lean->GetRepeatIndex(); }
    int GetRepeatCount() override { return lean->GetRepeatCount(); }
    int GetConsumeInput() override { return lean->GetConsumeInput(); }
    int GetPrimingOutputFrames() override;
    int GetMaxFramesPerFrame() override;
    int GetMaxOutputFramesPerFrame() override;
    int SetHopsForStretch (float* stretch) override;
    int GetStepsOfRepeatedFrame() override { return lean->GetStepsOfFullFrame() + ownSteps + 1; }
    int GetStepsOfFullFrame() override;
    int GetHopBound() override { return splitBlock; }
    int FrameNeedsInput (int framesAhead) override;
    int SetResetMarker (int position, int enable) override { return lean->SetResetMarker (position, enable); }
    bool IsTargetReached() override { return lean->IsTargetReached(); }

    /** The inner lean core (owned by the inner driver); for tests. */
    CDraltoLeanV3Core* GetInnerCore() const noexcept { return lean; }
    /** The split block: FFT size / 4. */
    int GetSplitBlock() const noexcept { return splitBlock; }

private:
    void release() noexcept;
    void resetInternal();
    void updateHops();
    void computeSubSteps();
    int innerFramesPerFrame() const noexcept;
    bool innerFrameStartsCycle (int innerFramesAhead);
    void pushSplitOutput (int numFrames);

    static constexpr int ownSteps = 4;

    CDraltoV3Direct* innerDriver = nullptr;
    CDraltoLeanV3Core* lean = nullptr;
    CPitchMarksIf* pitchMarks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    PSOLASynthForDraltoPrimeV3::CPSOLASynthesisIf* synthesis = nullptr;
    CFastResample resampler;
    CFFTSplitV3* split = nullptr;
    int splitBlock = 0;
    int splitOutputCount = 0;
    int outputOffset = 0;
    int maxFramesPerFrame = 0;
    int innerSteps = 0;
    int subSteps = 0;
    int subStepBase = 3;
    float hopScale = 1.0f;
    int endOfInput = 0;
    int innerFramesDone = 0;
    int frameInput = 0;
    int psolaFailed = 0;
    CTBuffer<float> workBuffer;
    CTBuffer<float> splitBuffer;
    CBuffSrc splitFifo;
};
