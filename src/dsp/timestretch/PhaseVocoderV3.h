#pragma once

#include "dsp/timestretch/CFFT.h"
#include "dsp/vector/ScopedPtr.h"
#include "dsp/vector/TBuffer.h"

#include <vector>

/** Transient state of a spectral peak region for one frame. */
enum VmrTransientState_t : int
{
    vmrTransientSteady = 0,     ///< rotated with its peak's phase correction
    vmrTransientHold = 1,       ///< a transient comes later in the frame: held magnitudes
    vmrTransientReset = 2,      ///< the transient is at the frame centre: analysis phases, gain
    vmrTransientCompressed = 3  ///< steady at a stretch below 0.5 after a transient
};

/** Phase vocoder that changes the duration of a multichannel signal by a stretch factor with phases
    locked to spectral peaks and transient handling (held magnitudes before a transient, phase reset at
    it). Every Ha input samples one frame of L samples is analysed; each frame yields Hs = Ha × stretch
    output samples. A frame is run as five steps per channel (ProcessStep) so that the caller can spread
    its cost over audio blocks. Channel 0 alone is analysed for peaks and transients.

    Construct, Init, SetHopsAndStretch, then run frames; Reset at a seek (followed by SetHopsAndStretch).
    No locking: one thread uses an instance. Only Init allocates. */
class CPhaseVocoderV3
{
public:
    CPhaseVocoderV3() = default;
    ~CPhaseVocoderV3() = default;

    CPhaseVocoderV3 (const CPhaseVocoderV3&) = delete;
    CPhaseVocoderV3& operator= (const CPhaseVocoderV3&) = delete;

    /** Allocates every buffer for frames of L samples (even, at least 8) and `channels` channels, then
        resets. Hops and stretch are applied by the next SetHopsAndStretch. Returns 0, or 5000003 for a
        frame length or channel count outside the limits. Throws std::bad_alloc. [any thread] Allocates. */
    int Init (int frameLength, int analysisHop, int synthesisHop, float stretch, int channels);

    /** Back to the state after Init: histories, accumulators, phases and states cleared, pass-through
        on. [owner thread] Does not allocate. */
    void Reset();

    /** Applies hops (samples) and stretch (output over input duration): windows, tables, gains. Returns
        the stretch, or 0 (nothing changed) when L differs from Init's or a hop is outside 1 .. L/2.
        [owner thread] Does not allocate. */
    float SetHopsAndStretch (int frameLength, int analysisHop, int synthesisHop, float stretch);

    /** Runs step n of the frame schedule: channel n / 5, phase n mod 5 (0 input and analysis, 1
        magnitudes and phases, 2 peaks, 3 transients and phase propagation, 4 synthesis). input[c] holds Ha
        new samples (phase 0); output[c] receives Hs samples (phase 4). A negative n shifts channel -n - 1's
        input without analysis. secondInput (null, or Hs samples per channel for phase 1, at the output
        rate) is used only in second-input mode: from bin R upwards, steady non-transient bins take their
        spectrum from it instead of from the vocoder. Returns Hs. [owner thread] Does not allocate. */
    int ProcessStep (float** input, float** secondInput, float** output, int step);

    /** Steps per channel of one frame: 5. */
    static int GetStepsPerChannel() noexcept { return stepsPerChannel; }

    /** Freezes the spectrum (every bin its own peak); a nonzero value also ends pass-through. */
    void SetFreeze (int freeze);

    /** Switches the high-band replacement by the second input on (nonzero) or off. Switching it on
        builds the crossfade window for the current synthesis hop. [owner thread] Does not allocate. */
    void SetSecondInputMode (int mode) noexcept;
    /** First bin R that the second input may replace (clamped to 1 .. N/2; N/2 replaces nothing);
        set by the owning core from its split frequency. [owner thread] Does not allocate. */
    void SetReplacementBin (int bin) noexcept;

    /** Number of bins synthesised (upper cut-off), 1 .. N/2; set by the owning core. */
    void SetNumBins (int bins) noexcept;
    /** Forced phase-reset marker position (input samples ahead of the frame) and whether it is enabled. */
    void SetResetPosition (int position, bool enabled) noexcept;

    /** True while the analysis spectrum is passed through unchanged. */
    [[nodiscard]] bool IsPassThrough() const noexcept { return passThrough; }
    /** Transient state of the region of bin k in the last frame. */
    [[nodiscard]] int GetPreviousState (int bin) const noexcept { return previousState[bin]; }
    /** FFT size N. */
    [[nodiscard]] int GetFftSize() const noexcept { return fftSize; }

private:
    static constexpr int stepsPerChannel = 5;

    void phaseInput (float** input, int channel, bool analyse);
    void phaseMagnitudes (int channel);
    void phasePeaks();
    void phasePropagate (int channel, bool withSecond);
    void phaseSynthesis (float** output, int channel, bool withSecond);
    void analyseTransients();
    void buildAnalysisWindow (int power);
    void changeStates (int from, int to) noexcept;
    void buildCrossfadeFalling (int hop) noexcept;
    void buildCrossfadeRising (int hop) noexcept;
    void secondInputAnalysis (float** secondInput, int channel);
    void markReplacement();

    int frameLength = 0, fftSize = 0, halfFrame = 0, numBins = 0, replacementBin = 0;
    int analysisHop = 0, synthesisHop = 0, numChannels = 0;
    float stretchInEffect = 0.0f, newStretch = 1.0f;
    int framesAnalysed = 0, numPeaks = 0;
    int currentStepPhase = 0, previousStepPhase = 0;
    int transientOffset = 0;
    bool passThrough = true, freeze = false, secondInputMode = false;
    int normalisationCountdown = 0;
    int resetPosition = 0, resetOffset = 0;
    bool resetEnabled = true;
    float transientGain = 1.0f;
    int historyNewest = 0;

    CTBuffer<float> inputHistory, spectrum, magnitude, analysisPhase, synthesisPhase, heldMagnitude, outputAccumulator;
    CTBuffer<float> magnitudeHistory;
    CTBuffer<int> peaks, candidates;
    std::vector<float> phaseAdvance, expectedAdvance, crossSpectrum, regionFrequency;
    std::vector<int> region;
    std::vector<float> newSynthesisPhase, rotation, rotationSin, rotationCos, peakFlux, peakCentre, peakEnergy;
    std::vector<int> state, previousState;
    std::vector<float> synthesisSpectrum, work, work2, frameStore, cosineTable;
    std::vector<float> analysisWindow, synthesisWindow, productWindow, normalisation, windowSum, timeRamp;
    CTBuffer<float> secondHistory, secondSpectrum, secondAccumulator;
    std::vector<float> crossfadeWindow, keepSecond, keepSynthesis;
    CScopedPtr<CFFT> fft;
};
