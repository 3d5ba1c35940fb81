/*
 * Stretches audio in time through overlapping spectral frames, moving the phases of spectral peaks
 * on by the stretch factor and restarting them at transients. Init comes first, then
 * SetHopsAndStretch; ProcessStep is then called with rising step numbers that take one channel
 * after another through input, magnitudes, peaks, phases and synthesis. Peaks, regions, transient
 * states and phase rotations are measured on channel 0 and reused for the others, which keeps the
 * phase differences between channels. Work buffers and synthesisSpectrum are shared too, so a
 * channel's steps must be finished before the next channel starts.
 */
#include "dsp/timestretch/PhaseVocoderV3.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;
// The smallest normal float, used to start windowSum just above zero.
constexpr float smallestSum = 1.17549435e-38f;

float squared (float x) noexcept { return x * x; }
} // namespace

// Returns 5000003 for a length that is odd, below 8 or above 1048576, or for fewer than one
// channel. The lower limit keeps length / 8, a divisor in analyseTransients, at 1 or more.
// Afterwards the hops are still 0, so ProcessStep does no work until SetHopsAndStretch has
// accepted a pair.
int CPhaseVocoderV3::Init (int length, int analysisHopToUse, int synthesisHopToUse, float stretch, int channels)
{
    if (length < 8 || length % 2 != 0 || length > (1 << 20) || channels < 1)
        return 5000003;
    vmrfInitDispatch (-1);

    frameLength = length;
    // The transform takes the next power of two at or above the frame: 1000 samples use 1024
    // points, and the 24 spare points are zeros in the middle of the zero-phase buffer.
    fftSize = 4;
    while (fftSize < length)
        fftSize *= 2;
    halfFrame = length / 2;
    numChannels = channels;
    const int half = fftSize / 2 + 1;

    inputHistory.Allocate (channels, 2 * length);
    spectrum.Allocate (channels, fftSize + 1);
    magnitude.Allocate (channels, half);
    analysisPhase.Allocate (channels, half);
    synthesisPhase.Allocate (channels, half);
    heldMagnitude.Allocate (channels, half);
    outputAccumulator.Allocate (channels, 2 * length);
    // A ring of the last 32 magnitude frames of channel 0, against which analyseTransients
    // measures the spectral change.
    magnitudeHistory.Allocate (32, half);
    secondHistory.Allocate (channels, fftSize);
    secondSpectrum.Allocate (channels, fftSize + 1);
    secondAccumulator.Allocate (channels, 2 * std::max (length, fftSize));
    crossfadeWindow.assign (static_cast<std::size_t> (fftSize), 0.0f);
    keepSecond.assign (static_cast<std::size_t> (fftSize), 0.0f);
    keepSynthesis.assign (static_cast<std::size_t> (fftSize), 1.0f);
    peaks.Allocate (1, fftSize / 2 + 2);
    candidates.Allocate (1, fftSize / 2 + 2);

    phaseAdvance.assign (static_cast<std::size_t> (half), 0.0f);
    expectedAdvance.assign (static_cast<std::size_t> (half), 0.0f);
    crossSpectrum.assign (static_cast<std::size_t> (half), 0.0f);
    regionFrequency.assign (static_cast<std::size_t> (half), 0.0f);
    region.assign (static_cast<std::size_t> (half), 0);
    for (auto* v : { &newSynthesisPhase, &rotation, &rotationSin, &rotationCos, &peakFlux, &peakCentre, &peakEnergy })
        v->assign (static_cast<std::size_t> (half + 1), 0.0f);
    state.assign (static_cast<std::size_t> (half), 0);
    previousState.assign (static_cast<std::size_t> (half), 0);
    synthesisSpectrum.assign (static_cast<std::size_t> (fftSize), 0.0f);
    work.assign (static_cast<std::size_t> (2 * fftSize), 0.0f);
    work2.assign (static_cast<std::size_t> (2 * fftSize), 0.0f);
    frameStore.assign (static_cast<std::size_t> (fftSize), 0.0f);
    // Dividing by length - 1 makes the table read the same from both ends, so the windows built
    // from it are symmetric.
    cosineTable.resize (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        cosineTable[static_cast<std::size_t> (i)] = static_cast<float> (std::cos (2.0 * M_PI * i / (length - 1)));
    analysisWindow.assign (static_cast<std::size_t> (length), 0.0f);
    synthesisWindow.assign (static_cast<std::size_t> (length), 0.0f);
    productWindow.assign (static_cast<std::size_t> (length), 0.0f);
    normalisation.assign (static_cast<std::size_t> (length), 1.0f);
    windowSum.assign (static_cast<std::size_t> (2 * length), smallestSum);
    // Runs from -1 at index 0 through 0 at fftSize / 2. Weighting a frame with it lets phaseInput
    // measure where in the frame the energy of a bin lies.
    timeRamp.resize (static_cast<std::size_t> (fftSize));
    for (int i = 0; i < fftSize; ++i)
        timeRamp[static_cast<std::size_t> (i)] = 2.0f * static_cast<float> (i) / static_cast<float> (fftSize) - 1.0f;
    fft.reset (new CFFT (fftSize));

    newStretch = stretch;
    (void) analysisHopToUse;
    (void) synthesisHopToUse;
    Reset();
    return 0;
}

// Returns to the state after Init without allocating. The hops go to 0, so SetHopsAndStretch must
// be called again before ProcessStep works; newStretch and secondInputMode keep their values.
void CPhaseVocoderV3::Reset()
{
    if (frameLength == 0)
        return;
    for (auto* b : { &inputHistory, &analysisPhase, &synthesisPhase, &heldMagnitude, &outputAccumulator, &magnitudeHistory,
                      &secondHistory, &secondSpectrum, &secondAccumulator })
        b->Clear();
    std::fill (state.begin(), state.end(), 0);
    std::fill (previousState.begin(), previousState.end(), 0);
    std::fill (newSynthesisPhase.begin(), newSynthesisPhase.end(), 0.0f);
    // With both limits at fftSize / 2 the band between them is empty, so the second input replaces
    // nothing until SetReplacementBin lowers its limit.
    numBins = replacementBin = fftSize / 2;
    analysisHop = synthesisHop = 0;
    // Zero marks that no stretch has been in use yet. SetHopsAndStretch relies on it to build both
    // windows at its first call.
    stretchInEffect = 0.0f;
    normalisationCountdown = 0;
    framesAnalysed = numPeaks = 0;
    currentStepPhase = previousStepPhase = 0;
    resetPosition = resetOffset = 0;
    resetEnabled = true;
    freeze = false;
    passThrough = true;
    transientOffset = 0;
    historyNewest = 0;
    std::fill (windowSum.begin(), windowSum.end(), smallestSum);
    buildCrossfadeFalling (synthesisHop);
    buildCrossfadeRising (synthesisHop);
}

void CPhaseVocoderV3::SetSecondInputMode (int mode) noexcept
{
    const bool on = mode != 0;
    // Switching on after the hops were set would otherwise leave the window of the old (or no) hop.
    if (on && ! secondInputMode && frameLength != 0)
    {
        buildCrossfadeFalling (synthesisHop);
        buildCrossfadeRising (synthesisHop);
    }
    secondInputMode = on;
}

// Lowest bin that markReplacement may hand to the second input. The upper bound comes from
// fftSize, so this belongs after Init; Reset puts the limit back to fftSize / 2.
void CPhaseVocoderV3::SetReplacementBin (int bin) noexcept
{
    replacementBin = std::clamp (bin, 1, fftSize / 2);
}

// The second input is cut into frames of 2·Hs samples around the frame centre; the falling half of the
// window belongs to the newest hop. Windowed twice (analysis and synthesis), consecutive frames add up to
// about one, so the replaced band keeps its level. A hop of N/2 or more keeps the previous half.
void CPhaseVocoderV3::buildCrossfadeFalling (int hop) noexcept
{
    const int half = fftSize / 2;
    if (hop >= half)
        return;
    std::fill (crossfadeWindow.begin() + half, crossfadeWindow.end(), 0.0f);
    // For a hop of 4 the values are sin(3pi/7), sin(2pi/7), sin(pi/7) and 0, about 0.975, 0.782,
    // 0.434 and 0. A hop of 0, as after Reset, leaves the half silent.
    for (int m = 0; m < hop; ++m)
        crossfadeWindow[static_cast<std::size_t> (half + m)] =
            static_cast<float> (std::sin ((hop - 1 - m) * M_PI / (2.0 * hop - 1.0)));
}

// Mirror image of the falling half, written downwards from the centre. It is kept apart because
// after a hop change the next frame still has to overlap the old falling half; phaseSynthesis
// calls this one frame later.
void CPhaseVocoderV3::buildCrossfadeRising (int hop) noexcept
{
    const int half = fftSize / 2;
    if (hop >= half)
        return;
    std::fill (crossfadeWindow.begin(), crossfadeWindow.begin() + half, 0.0f);
    for (int m = 0; m < hop; ++m)
        crossfadeWindow[static_cast<std::size_t> (half - 1 - m)] =
            static_cast<float> (std::sin ((hop - 1 - m) * M_PI / (2.0 * hop - 1.0)));
}

// Freezing needs the vocoder's phases, so it ends pass-through. Switching it off does not bring
// pass-through back; analyseTransients does that later, when the stretch is 1.
void CPhaseVocoderV3::SetFreeze (int freezeToUse)
{
    freeze = freezeToUse != 0;
    if (freeze)
        passThrough = false;
}

// Bins from this cut-off upwards are left silent. The maximum of fftSize / 2 keeps the per-bin
// loops below the Nyquist bin, which the transform stores in a packed place of its own.
void CPhaseVocoderV3::SetNumBins (int bins) noexcept
{
    numBins = std::clamp (bins, 2, fftSize / 2);
}

// The position counts input samples from the frame centre and falls by one analysis hop for each
// frame fed to channel 0. The reset takes place in the frame where it comes within half a hop of
// resetOffset.
void CPhaseVocoderV3::SetResetPosition (int position, bool enabled) noexcept
{
    resetPosition = position;
    resetEnabled = enabled;
}

// Raises a Hamming-type window to the given power. A higher power narrows the window, which suits
// small hops, where many frames overlap.
void CPhaseVocoderV3::buildAnalysisWindow (int power)
{
    for (int i = 0; i < frameLength; ++i)
    {
        const float base = 0.53836f - 0.46164f * cosineTable[static_cast<std::size_t> (i)];
        float w = 1.0f;
        for (int p = 0; p < power; ++p)
            w *= base;
        analysisWindow[static_cast<std::size_t> (i)] = w;
    }
}

// Returns 0 and changes nothing when an argument is out of range, otherwise the stretch. Hops of
// at most half a frame keep the copy lengths in phaseInput and phaseSynthesis from going negative.
// A call with both hops unchanged leaves the windows and newStretch as they are.
float CPhaseVocoderV3::SetHopsAndStretch (int length, int ha, int hs, float stretch)
{
    if (frameLength == 0 || length != frameLength || ha < 1 || hs < 1 || ha > halfFrame || hs > halfFrame
        || ! (stretch > 0.0f) || ! std::isfinite (stretch))
        return 0.0f;

    if (hs != synthesisHop || ha != analysisHop)
    {
        // Phase that a sinusoid at the centre of bin k gains over one analysis hop. With 1024
        // points, a hop of 256 and k = 10 this is 10 * 256 * 2pi / 1024 = 5pi, about 15.71.
        if (ha != analysisHop)
            for (int k = 0; k <= fftSize / 2; ++k)
                expectedAdvance[static_cast<std::size_t> (k)] =
                    static_cast<float> (k) * static_cast<float> (ha) * twoPi / static_cast<float> (fftSize);

        if (ha <= length / 8)
        {
            // Small hops use the fourth power below a stretch of 1.5 and the third power from
            // there on. The window is rebuilt when that side changes or when the previous hop was
            // a quarter frame or more.
            const bool sameRegime = ((stretch > 0.0f && stretch < 1.5f && stretchInEffect > 0.0f && stretchInEffect < 1.5f)
                                     || (stretch >= 1.5f && stretchInEffect >= 1.5f))
                                    && analysisHop < length / 4;
            if (! sameRegime)
                buildAnalysisWindow (stretch < 1.5f ? 4 : 3);
        }
        else
        {
            buildAnalysisWindow (1);
        }

        if (stretch < 0.75f)
        {
            if (! (stretchInEffect > 0.0f && stretchInEffect < 1.0f))
            {
                // Strong compression gets an asymmetric synthesis window: a Hann shape to the
                // tenth power on the rising side and to the third on the falling side, so little
                // is heard ahead of the frame centre.
                for (int i = 0; i < halfFrame; ++i)
                {
                    const float e = 0.5f - 0.5f * cosineTable[static_cast<std::size_t> (i)];
                    float rising = 1.0f;
                    for (int p = 0; p < 10 && rising != 0.0f; ++p)
                    {
                        rising *= e;
                        // Flushed to zero early, so that the repeated product does not run into
                        // denormal numbers.
                        if (rising < 1e-20f)
                            rising = 0.0f;
                    }
                    synthesisWindow[static_cast<std::size_t> (i)] = rising;
                    synthesisWindow[static_cast<std::size_t> (length - 1 - i)] = e * e * e;
                }
            }
        }
        else if (stretchInEffect < 0.75f)
        {
            // Also taken at the first call, when stretchInEffect is still 0. Without it the
            // synthesis window would stay at the zeros from Init and the output would be silent.
            synthesisWindow = analysisWindow;
        }

        for (int i = 0; i < length; ++i)
            productWindow[static_cast<std::size_t> (i)] =
                analysisWindow[static_cast<std::size_t> (i)] * synthesisWindow[static_cast<std::size_t> (i)];
        // Lets phaseSynthesis measure the window overlap again until it has settled. With a frame
        // of 2048 and a hop of 256 it starts at 1280 and falls by 256 to -1024, which takes nine
        // frames.
        normalisationCountdown = hs + halfFrame;
        if (secondInputMode)
            buildCrossfadeFalling (hs);

        newStretch = stretch;
        synthesisHop = hs;
        analysisHop = ha;

        // Ratio of the window's whole second half to its first synthesis hop, at most 4. A hop of
        // half a frame gives 1; smaller hops give more. It raises the bins of a frame whose phases
        // are reset.
        double whole = 0.0, hop = 0.0;
        for (int i = 0; i < halfFrame; ++i)
        {
            whole += analysisWindow[static_cast<std::size_t> (halfFrame + i)];
            if (i < hs)
                hop += analysisWindow[static_cast<std::size_t> (halfFrame + i)];
        }
        transientGain = static_cast<float> (std::min (4.0, hop > 0.0 ? whole / hop : 4.0));

        // Where the reset will lie relative to the frame centre, within about half a hop. For a
        // position of 556 and a hop of 256: (556 + 128) % 256 - 128 = 44, and 556 reaches 44 after
        // two frames.
        resetOffset = ((resetPosition + ha / 2) % ha) - ha / 2;
        // The remainder takes the sign of a negative position, so -300 would give -300 here; it is
        // limited to -128 for a hop of 256.
        if (resetOffset < -ha / 2)
            resetOffset = -ha / 2;

        // Before the first frame there is no earlier stretch to finish. Later a new stretch waits
        // in newStretch until the last channel of the next frame has been propagated.
        if (framesAnalysed == 0)
            stretchInEffect = stretch;
    }

    if (stretch != 1.0f)
        passThrough = false;
    return stretch;
}

// Runs one phase of one channel and returns the synthesis hop, also when there was nothing to do.
// The channel is step / stepsPerChannel and the phase is the remainder, so a full frame runs step
// from 0 to stepsPerChannel * numChannels - 1.
int CPhaseVocoderV3::ProcessStep (float** input, float** secondInput, float** output, int step)
{
    if (frameLength == 0 || analysisHop == 0)
        return synthesisHop;
    // Negative steps feed the history without analysing it: -1 is channel 0, -2 is channel 1, down
    // to -511.
    if (step < 0)
    {
        const int channel = -step - 1;
        if (step >= -511 && channel < numChannels && input != nullptr)
            phaseInput (input, channel, false);
        // Higher than any phase number, so a phasePropagate that follows directly sees that no new
        // analysis was made and neither looks for transients nor resets phases.
        previousStepPhase = 512;
        return synthesisHop;
    }
    if (step >= stepsPerChannel * numChannels)
        return synthesisHop;

    const int channel = step / stepsPerChannel;
    currentStepPhase = step % stepsPerChannel;
    float** second = secondInputMode ? secondInput : nullptr;
    switch (currentStepPhase)
    {
        case 0:
            if (input != nullptr)
                phaseInput (input, channel, true);
            break;
        case 1:
            phaseMagnitudes (channel);
            if (second != nullptr)
                secondInputAnalysis (second, channel);
            break;
        case 2:
            // Peaks are found once per frame, from channel 0, after its magnitudes and phase
            // advances are ready.
            if (channel == 0)
                phasePeaks();
            break;
        case 3:
            phasePropagate (channel, second != nullptr);
            break;
        default:
            if (output != nullptr)
                phaseSynthesis (output, channel, second != nullptr);
            break;
    }
    previousStepPhase = currentStepPhase;
    return synthesisHop;
}

// Shifts the history by one analysis hop, appends the new samples and, when asked to analyse,
// leaves the scaled spectrum in spectrum. Expects analysisHop samples in input[channel].
void CPhaseVocoderV3::phaseInput (float** input, int channel, bool analyse)
{
    float* history = inputHistory.channels[channel];
    std::memmove (history, history + analysisHop, sizeof (float) * static_cast<std::size_t> (frameLength - analysisHop));
    std::memcpy (history + frameLength - analysisHop, input[channel], sizeof (float) * static_cast<std::size_t> (analysisHop));

    // Counted on channel 0 alone, so that a frame moves the position once whatever the number of
    // channels. It stops once the position has left the frame.
    if (channel == 0 && resetPosition > -halfFrame)
        resetPosition -= analysisHop;
    if (! analyse)
        return;
    if (channel == 0)
        ++framesAnalysed;

    // Zero-phase arrangement: the frame's centre goes to index 0.
    float* buffer = work.data();
    std::fill (buffer, buffer + fftSize, 0.0f);
    for (int i = 0; i < halfFrame; ++i)
    {
        buffer[i] = history[halfFrame + i] * analysisWindow[static_cast<std::size_t> (halfFrame + i)];
        buffer[fftSize - halfFrame + i] = history[i] * analysisWindow[static_cast<std::size_t> (i)];
    }
    float* spec = spectrum.channels[channel];
    const float scale = 1.0f / static_cast<float> (fftSize);

    if (channel == 0)
    {
        // Keeps the windowed frame in the time domain, where analyseTransients looks for the
        // largest sample.
        std::copy (buffer, buffer + fftSize, frameStore.begin());
        float* ramped = work2.data();
        // The ramp is rotated like the frame: index 0, the frame centre, gets 0, later samples get
        // positive and earlier ones negative weights.
        for (int i = 0; i < fftSize; ++i)
            ramped[i] = buffer[i] * timeRamp[static_cast<std::size_t> ((i + fftSize / 2) % fftSize)];
        fft->Forward (ramped, ramped);
        fft->Forward (spec, buffer);
        for (int i = 0; i < fftSize; ++i)
        {
            spec[i] *= scale;
            ramped[i] *= scale;
        }
        // Real part of the ramped spectrum times the conjugate of the plain one. Divided by the
        // bin's energy it gives the time centre of the energy: a click a quarter of fftSize after
        // the centre gives 0.5.
        for (int k = 1; k < fftSize / 2; ++k)
            crossSpectrum[static_cast<std::size_t> (k)] = ramped[2 * k] * spec[2 * k] + ramped[2 * k + 1] * spec[2 * k + 1];
    }
    else
    {
        fft->Forward (spec, buffer);
        for (int i = 0; i < fftSize; ++i)
            spec[i] *= scale;
    }
}

// Turns the spectrum into magnitudes and phases and, for channel 0, into the phase advance since
// the last frame. Afterwards analysisPhase holds the phases of the current frame, which
// phasePropagate depends on.
void CPhaseVocoderV3::phaseMagnitudes (int channel)
{
    const int half = fftSize / 2;
    const float* spec = spectrum.channels[channel];
    float* mag = magnitude.channels[channel];
    float* phase = work.data();
    // The dispatched vector kernels: per-bin calls into the maths library were a third of the frame's cost.
    vmrfMagnitude (mag, spec, half);
    vmrfPhase (phase, spec, half);
    // The transform packs the real DC and Nyquist values into the first two slots, so the kernel's
    // result for bin 0 is overwritten. Their sign is kept as a phase of 0 or pi; the factor 0.5 is
    // undone by the 2 in phasePropagate.
    mag[0] = 0.5f * std::fabs (spec[0]);
    phase[0] = spec[0] >= 0.0f ? 0.0f : pi;
    mag[half] = 0.5f * std::fabs (spec[1]);
    phase[half] = spec[1] >= 0.0f ? 0.0f : pi;

    float* previous = analysisPhase.channels[channel];
    if (channel == 0)
    {
        phaseAdvance[0] = 0.0f;
        float* advance = phaseAdvance.data();
        const float* expected = expectedAdvance.data();

        // Only the deviation from the expected advance is wrapped, and the expected advance is
        // added back afterwards. This restores the whole turns that the measured phase cannot
        // show, as long as the deviation stays within half a turn.
        for (int k = 1; k <= half; ++k)
            advance[k] = phase[k] - (previous[k] + expected[k]);

        vmrfWrapPhase (advance + 1, advance + 1, half);

        for (int k = 1; k <= half; ++k)
            advance[k] += expected[k];
        historyNewest = (historyNewest + 1) % magnitudeHistory.numChannels;
        std::copy (mag, mag + half + 1, magnitudeHistory.channels[historyNewest]);
    }
    std::copy (phase, phase + half + 1, previous);
}

// Windows and transforms the second input around the newest synthesis hop. It needs synthesisHop
// samples per channel; the hop before them was moved below the centre by phaseSynthesis.
void CPhaseVocoderV3::secondInputAnalysis (float** secondInput, int channel)
{
    if (channel == 0)
    {
        // For a new frame the bins from 1 upwards start with the vocoder; markReplacement then
        // moves bins to the second input. The masks are set with channel 0 and hold for the later
        // channels.
        std::fill (keepSecond.begin(), keepSecond.end(), 0.0f);
        keepSecond[0] = keepSecond[1] = 1.0f;
        std::fill (keepSynthesis.begin(), keepSynthesis.end(), 1.0f);
    }
    float* history = secondHistory.channels[channel];
    std::memcpy (history + halfFrame, secondInput[channel], sizeof (float) * static_cast<std::size_t> (synthesisHop));
    float* frame = work2.data();
    for (int i = 0; i < fftSize; ++i)
        frame[i] = (i < frameLength ? history[i] : 0.0f) * crossfadeWindow[static_cast<std::size_t> (i)];
    float* spec = secondSpectrum.channels[channel];
    fft->Forward (spec, frame);
    const float scale = 1.0f / static_cast<float> (fftSize);
    for (int i = 0; i < fftSize; ++i)
        spec[i] *= scale;
}

// Chooses, from channel 0, the bins that come from the second input. It must run before
// phasePropagate updates previousState, because it asks for the state of the frame before.
void CPhaseVocoderV3::markReplacement()
{
    const int half = fftSize / 2;
    const int* peakList = peaks.channels[0];
    auto mark = [this] (int k) {
        keepSecond[static_cast<std::size_t> (2 * k)] = keepSecond[static_cast<std::size_t> (2 * k + 1)] = 1.0f;
        keepSynthesis[static_cast<std::size_t> (2 * k)] = keepSynthesis[static_cast<std::size_t> (2 * k + 1)] = 0.0f;
    };
    // Bins from the cut-off K upwards are not synthesised, from either input: after a pitch shift up they
    // would alias below the new Nyquist frequency.
    const int top = std::min (half, numBins);
    // In a band of 400 bins, up to 99 unmarked ones are overruled below; with 100 or more the
    // selection stands.
    int unmarked = 0;
    for (int k = replacementBin; k < top; ++k)
    {
        // Above the cut-off K the region table is not kept up to date; those bins go with the last region.
        const auto p = static_cast<std::size_t> (region[static_cast<std::size_t> (std::min (k, numBins - 1))]);
        // Frames that hold their magnitudes before a transient, or reset at it, keep the vocoder's
        // spectrum: the second input's copy of the transient need not lie at the same place, and would
        // smear it into the frames before it.
        const int current = state[static_cast<std::size_t> (peakList[p])];
        const bool transient = previousState[static_cast<std::size_t> (k)] == vmrTransientReset
                               || current == vmrTransientReset || current == vmrTransientHold;
        const bool compressed = state[static_cast<std::size_t> (peakList[p])] == vmrTransientCompressed;
        if (! transient && peakCentre[p] < 0.3f && ! compressed)
            mark (k);
        else
            ++unmarked;
    }
    // A few stray bins left to the vocoder would only add artefacts: then the second input takes the band.
    if (4 * unmarked < top - replacementBin)
        for (int k = replacementBin; k < top; ++k)
            mark (k);
}

// Finds the spectral peaks of channel 0 and assigns each bin below numBins to one of them. Bins of
// a region later share one phase rotation, which keeps the phase relations around a peak.
void CPhaseVocoderV3::phasePeaks()
{
    int* peakList = peaks.channels[0];
    if (freeze)
    {
        // While frozen, each bin is its own peak and its own region, so the bins move on
        // independently.
        for (int k = 0; k < numBins; ++k)
        {
            peakList[k] = k;
            region[static_cast<std::size_t> (k)] = k;
            regionFrequency[static_cast<std::size_t> (k)] = static_cast<float> (k);
        }
        numPeaks = numBins;
        return;
    }

    const int top = fftSize / 2 - 1;
    const int low = fftSize < 256 ? 1 : fftSize / 256;
    const float* mag = magnitude.channels[0];
    // The bin each bin's measured frequency falls in (itself when not above 0), the factor computed once.
    const float binsPerRadian = static_cast<float> (fftSize) / (static_cast<float> (analysisHop) * twoPi);
    for (int k = 0; k <= top; ++k)
    {
        // Converts the phase advance to a bin number, rounded. The advance of 15.71 from a hop of
        // 256 with 1024 points gives 10.
        const auto f = static_cast<int> (std::floor (binsPerRadian * phaseAdvance[static_cast<std::size_t> (k)] + 0.5f));
        regionFrequency[static_cast<std::size_t> (k)] = static_cast<float> (std::min (f <= 0 ? k : f, top));
    }
    auto f = [this] (int k) { return static_cast<int> (regionFrequency[static_cast<std::size_t> (k)]); };

    int* cand = candidates.channels[0];
    int numCandidates = 0;
    for (int k = 1; k < low; ++k)
        cand[numCandidates++] = k;
    for (int k = std::max (low, 1); k <= top; ++k)
    {
        const int d = f (k) - k;
        const int dBelow = f (k - 1) - (k - 1);
        // Around a sinusoid the bins below it measure a higher frequency than their own. With one
        // at bin 20, bin 19 is off by +1 and bin 20 by 0, so the change of sign makes 20 a
        // candidate.
        const bool zeroCrossing = d <= 0 && (k < 2 * low ? dBelow >= 0 : dBelow > 0);
        const int q = previousState[static_cast<std::size_t> (k)];
        // Bins that were in state 2 or 3 in the last frame stay candidates even without such a
        // crossing.
        if (zeroCrossing || q == 2 || q == 3)
            cand[numCandidates++] = k;
    }

    int count = 0;
    int index = 0;
    // The lowest candidates, below bin 32 for 2048 points, become peaks without a magnitude test.
    while (index < numCandidates && cand[index] < fftSize / 64)
        peakList[count++] = cand[index++];
    if (count <= 1 && numCandidates >= 2)
    {
        // When at most one low peak was found, the second candidate is added as well, unless it
        // merely lies on a slope rising from the first to the third.
        const bool dip = numCandidates >= 3 && mag[cand[1]] < mag[cand[2]] && mag[cand[1]] >= mag[cand[0]];
        if (! dip && (count == 0 || peakList[count - 1] != cand[1]))
            peakList[count++] = cand[1];
        index = std::max (index, 2);
    }

    for (; index < numCandidates; ++index)
    {
        const int c = cand[index];
        const int below = index > 0 ? cand[index - 1] : 0;
        const int above = index + 1 < numCandidates ? cand[index + 1] : top;
        // Widens the candidate's range on both sides while the measured frequencies stay nearer to
        // it than to the neighbouring candidate. It becomes a peak if it is at least as strong as
        // the bins at both ends.
        int lowEnd = c;
        while (lowEnd > 1 && std::abs (f (lowEnd - 1) - c) < std::abs (f (lowEnd - 1) - below))
            --lowEnd;
        int highEnd = c;
        const int upperLimit = std::min (top, numBins - 2);
        while (highEnd < upperLimit && std::abs (f (highEnd + 1) - c) < std::abs (f (highEnd + 1) - above))
            ++highEnd;
        if (c < numBins && mag[c] >= mag[lowEnd] && mag[c] >= mag[highEnd])
            peakList[count++] = c;
        // From the first candidate at or above fftSize / 8 on, the simpler test below takes over.
        if (c >= fftSize / 8)
        {
            ++index;
            break;
        }
    }

    for (; index < numCandidates && cand[index] < numBins; ++index)
    {
        // In the upper range a candidate is compared with its neighbouring candidates only; bins
        // in state 2 or 3 in the last frame are kept whatever their magnitude.
        const int c = cand[index];
        const float below = index > 0 ? mag[cand[index - 1]] : 0.0f;
        const float above = index + 1 < numCandidates ? mag[cand[index + 1]] : 0.0f;
        const int q = previousState[static_cast<std::size_t> (c)];
        if ((mag[c] >= below && mag[c] >= above) || q == 2 || q == 3)
            peakList[count++] = c;
    }

    // Later steps index peakList through region, so the list must not be empty. Bin 1 is the last
    // resort.
    if (count == 0)
    {
        for (int i = 0; i < numCandidates && cand[i] < numBins - 1; ++i)
            peakList[count++] = cand[i];
        if (count == 0)
            peakList[count++] = 1;
    }
    // The list is closed by the top bin, which takes no bins of its own.
    if (peakList[count - 1] < numBins - 1)
        peakList[count++] = numBins - 1;
    numPeaks = count;

    const int realPeaks = std::max (1, numPeaks - 1);
    int j = 0;
    for (int k = 0; k < numBins; ++k)
    {
        // The measured frequency can fall from one bin to the next, so the search goes back three
        // peaks before it climbs to the nearest. With peaks at 10 and 20, bin 14 measuring 16
        // joins the peak at 20.
        j = std::max (0, j - 3);
        const int fk = f (std::min (k, top));
        while (j + 1 < realPeaks && std::abs (fk - peakList[j + 1]) < std::abs (fk - peakList[j]))
            ++j;
        region[static_cast<std::size_t> (k)] = j;
    }
}

void CPhaseVocoderV3::changeStates (int from, int to) noexcept
{
    const int* peakList = peaks.channels[0];
    for (int p = 0; p < numPeaks; ++p)
        if (state[static_cast<std::size_t> (peakList[p])] == from)
            state[static_cast<std::size_t> (peakList[p])] = to;
}

// Gives each peak a state from three values: how much its spectrum changed, where in time its
// energy lies and its last state. State 0 carries on normally, 1 holds the old magnitudes, 2
// resets the phase and 3 marks a transient under strong compression. Then the reset position and
// the energy shares can change states for the whole frame.
void CPhaseVocoderV3::analyseTransients()
{
    const int half = fftSize / 2;
    const int low = fftSize < 256 ? 1 : fftSize / 256;
    const float h = std::min (1.0f, static_cast<float> (analysisHop) / static_cast<float> (frameLength / 8));
    // Compares with the magnitudes about a quarter frame plus one hop ago: a frame of 2048 and a
    // hop of 256 look 3 frames back. The limit keeps the ring from being read all the way round.
    const int back = std::min ((frameLength / analysisHop) / 4 + 1, magnitudeHistory.numChannels - 1);
    const float* newMag = magnitudeHistory.channels[historyNewest];
    const float* oldMag = magnitudeHistory.channels[(historyNewest - back + magnitudeHistory.numChannels) % magnitudeHistory.numChannels];
    const int* peakList = peaks.channels[0];

    double m = 0.0, o = 0.0, centreSum = 0.0;
    if (low > 1)
    {
        double flux = 0.0, oldEnergy = 0.0, newEnergy = 0.0, cross = 0.0;
        for (int k = 1; k < low; ++k)
        {
            const double sq = squared (newMag[k] - oldMag[k]);
            if (sq > 1e-14)
                flux += sq;
            oldEnergy += squared (oldMag[k]);
            newEnergy += squared (newMag[k]);
            cross += crossSpectrum[static_cast<std::size_t> (k)];
            if (k <= low / 2)
                m += squared (newMag[k]);
            else
            {
                o += squared (newMag[k]);
                centreSum -= crossSpectrum[static_cast<std::size_t> (k)];
            }
        }
        // The lowest peaks share one measurement, since single bins down there say too little.
        // With 2048 points low is 8, so peaks 0 to 5 share it and the loop below starts at peak 6.
        for (int p = 0; p < std::min (low - 2, numPeaks); ++p)
        {
            peakFlux[static_cast<std::size_t> (p)] = static_cast<float> (flux / (1e-24 + oldEnergy));
            peakCentre[static_cast<std::size_t> (p)] = static_cast<float> (-cross / (1e-24 + newEnergy));
            peakEnergy[static_cast<std::size_t> (p)] = static_cast<float> (m / (low - 1));
        }
    }

    int cursor = std::max (0, low - 2);
    for (int p = std::max (0, low - 2); p < numPeaks; ++p)
    {
        double flux = 0.0, energy = 1e-24, previousEnergy = 1e-24, sum = 0.0;
        // Regions lie in rising order for the most part, so a single cursor collects the bins of
        // each peak without searching again.
        while (cursor < numBins && region[static_cast<std::size_t> (cursor)] <= p)
        {
            const double sq = squared (newMag[cursor] - oldMag[cursor]);
            if (sq > 1e-14)
                flux += sq;
            energy += squared (newMag[cursor]);
            previousEnergy += squared (oldMag[cursor]);
            // Subtracted, so the centre is negative while the energy lies in the newer half of the
            // frame and rises towards 0 as the transient moves to the middle.
            sum -= crossSpectrum[static_cast<std::size_t> (std::min (cursor, half - 1))];
            ++cursor;
        }
        peakFlux[static_cast<std::size_t> (p)] = static_cast<float> (flux / previousEnergy);
        peakEnergy[static_cast<std::size_t> (p)] = static_cast<float> (energy);
        peakCentre[static_cast<std::size_t> (p)] = static_cast<float> (sum / energy);
        centreSum += sum;
        o += energy;
    }

    const double total = o + m;
    const double globalCentre = centreSum / (o + 1e-24);
    // The limits around the frame centre shrink with the hop: at an eighth of a frame or more h is
    // 1 and the range is -0.2 to 0.1. Freezing widens it to -0.5 to 0.5.
    const float lowerEnd = h * (freeze ? -0.5f : -0.2f);
    const float upperEnd = h * (freeze ? 0.5f : 0.1f);
    const float floorCentre = freeze ? -0.5f : (newStretch >= 1.5f ? -0.25f : -0.225f);
    const bool first = framesAnalysed == 1;

    double resetSum = 0.0, holdSum = 0.0, compressSum = 0.0;
    bool found = false;
    for (int p = 0; p < numPeaks; ++p)
    {
        const auto bin = static_cast<std::size_t> (peakList[p]);
        const float e = peakFlux[static_cast<std::size_t> (p)];
        const float c = peakCentre[static_cast<std::size_t> (p)];
        const double energy = peakEnergy[static_cast<std::size_t> (p)];
        const int q = previousState[bin];
        int s = 0;
        if (e <= 0.75f)
            s = 0;
        else if (c > lowerEnd && globalCentre > floorCentre)
        {
            // The transient has reached the middle. A peak that was held is now reset; another one
            // needs a change above 5 and must not have been reset in the last frame, so one
            // transient does not reset twice in a row.
            if (c < upperEnd || q == 1)
            {
                if ((e > 5.0f && q != 2) || q == 1)
                {
                    s = 2;
                    resetSum += energy;
                    found = true;
                }
            }
            else if (stretchInEffect != newStretch && q == 2)
            {
                s = 1;
                holdSum += energy;
            }
            else if (stretchInEffect < 0.5f)
            {
                s = 3;
                compressSum += energy;
            }
            else
                s = first ? 2 : 0;
        }
        else if (first)
            s = 2;
        else
        {
            // The new energy is still on its way to the centre. Holding the old magnitudes keeps
            // the transient from being heard early.
            s = 1;
            holdSum += energy;
        }
        state[bin] = s;
    }

    transientOffset = 0;
    if (found)
    {
        // Finds the sample where the transient peaks. Indices near the end of the zero-phase
        // buffer lie before the centre: 2000 of 2048 with a hop of 256 gives -48. A peak farther
        // than a hop from the centre gives no offset.
        int best = 0;
        for (int i = 1; i < fftSize; ++i)
            if (std::fabs (frameStore[static_cast<std::size_t> (i)]) > std::fabs (frameStore[static_cast<std::size_t> (best)]))
                best = i;
        if (best <= analysisHop)
            transientOffset = best;
        else if (best > fftSize - analysisHop)
            transientOffset = best - fftSize;
    }

    // A position set by the caller goes before the measured energy shares. Within half a hop of
    // resetOffset the held peaks are reset; while it is still ahead, resets are turned into holds
    // so that none comes early.
    if (resetEnabled && resetPosition >= resetOffset - analysisHop / 2 && resetPosition <= halfFrame)
    {
        if (resetPosition <= resetOffset + analysisHop / 2)
        {
            transientOffset = resetOffset;
            changeStates (1, 2);
            return;
        }
        changeStates (2, 1);
        if (newStretch == 1.0f)
            passThrough = true;
        return;
    }

    bool switchPassThrough = false;
    // When more than a fifth of the energy is reset, the held peaks are reset too, so that the
    // attack stays together. At stretch 1 this is also where pass-through can return.
    if (total > 0.0 && resetSum / total > 0.2)
    {
        changeStates (1, 2);
        if (newStretch == 1.0f && resetPosition > -halfFrame)
            switchPassThrough = true;
    }
    // The reverse case: if most of the new energy has not arrived yet, resets are put off as
    // holds. Returning here also drops a pending switch to pass-through.
    if (total > 0.0 && holdSum / total > 0.2 && globalCentre < lowerEnd && holdSum > resetSum)
    {
        changeStates (2, 1);
        return;
    }
    if (total > 0.0 && compressSum / total > 0.4)
        changeStates (0, 3);
    if (switchPassThrough)
        passThrough = true;
}

// Computes one phase rotation per peak on channel 0, applies it to the bins of every channel and
// leaves the result in synthesisSpectrum. That buffer is single, so phaseSynthesis must follow
// before the next channel gets here.
void CPhaseVocoderV3::phasePropagate (int channel, bool withSecond)
{
    // False when this phase is repeated or follows a feed-only step; the states are then from an
    // earlier frame.
    const bool analysed = previousStepPhase < currentStepPhase;
    const int* peakList = peaks.channels[0];
    if (channel == 0 && analysed && numPeaks > 0)
        analyseTransients();
    if (framesAnalysed == 1)
        transientOffset = 0;
    // Distance the transient has to be moved because it is off the frame centre: an offset of 40
    // at stretch 2 gives -40, and at stretch 1 it is 0. It is applied as a phase that grows
    // linearly with the bin.
    const float shift = static_cast<float> (transientOffset) * (1.0f - stretchInEffect);
    const float slope = shift * twoPi / static_cast<float> (frameLength);

    const float* analysis = analysisPhase.channels[channel];
    float* synthesis = synthesisPhase.channels[channel];
    if (channel == 0)
    {
        for (int p = 0; p < numPeaks; ++p)
        {
            const auto b = static_cast<std::size_t> (peakList[p]);
            float phase;
            if (state[b] == 2 && analysed)
                phase = analysis[b]; // phase reset
            else
            {
                // Without new analysis the reset has been used up already, so the peak carries on
                // normally instead of jumping back to the same phase.
                if (state[b] == 2)
                    state[b] = 0;
                // The advance over an analysis hop times the stretch is the advance over a
                // synthesis hop: 15.71 at stretch 1.5 gives 23.56. The old synthesis phase is read
                // here, so this must come before the copy over synthesis further down.
                phase = synthesis[b] + phaseAdvance[b] * stretchInEffect;
            }
            newSynthesisPhase[static_cast<std::size_t> (p)] = phase;
        }
        if (numPeaks > 0)
            vmrfWrapPhase (newSynthesisPhase.data(), newSynthesisPhase.data(), numPeaks);
        for (int p = 0; p < numPeaks; ++p)
            rotation[static_cast<std::size_t> (p)] = newSynthesisPhase[static_cast<std::size_t> (p)]
                                                     - analysis[static_cast<std::size_t> (peakList[p])];
        if (numPeaks > 0)
            vmrfSinCos (rotationSin.data(), rotationCos.data(), rotation.data(), numPeaks);
    }

    const int half = fftSize / 2;
    // Bins that the loop below does not reach, among them DC and Nyquist, take the phase of the
    // input.
    std::copy (analysis, analysis + half + 1, synthesis);
    std::fill (synthesisSpectrum.begin(), synthesisSpectrum.end(), 0.0f);
    const float* spec = spectrum.channels[channel];
    const float* mag = magnitude.channels[channel];
    float* held = heldMagnitude.channels[channel];
    // A transient off the centre is weakened by both windows. The correction compares the window
    // product at the centre with that at the transient and is limited to 1.5.
    const float amplitudeCorrection = std::min (
        1.5f, productWindow[static_cast<std::size_t> (halfFrame)]
                  / std::max (1e-20f, productWindow[static_cast<std::size_t> (std::clamp (halfFrame + transientOffset, 0, frameLength - 1))]));

    for (int k = 1; k < numBins; ++k)
    {
        const auto p = static_cast<std::size_t> (region[static_cast<std::size_t> (k)]);
        const int s = state[static_cast<std::size_t> (peakList[p])];
        synthesis[k] = analysis[k] + rotation[p];
        float re = 0.0f, im = 0.0f;
        auto rotate = [&] {
            re = spec[2 * k] * rotationCos[p] - spec[2 * k + 1] * rotationSin[p];
            im = spec[2 * k] * rotationSin[p] + spec[2 * k + 1] * rotationCos[p];
        };
        if (s == 0 || s == 3)
        {
            // In the frame after a reset the held magnitudes are not renewed, so the raised frame
            // does not become the level for a later hold.
            if (previousState[static_cast<std::size_t> (k)] != 2)
                held[k] = mag[k];
            rotate();
        }
        else if (s == 1)
        {
            // The phases keep moving while the magnitudes stay as they were before the transient.
            re = held[k] * std::cos (synthesis[k]);
            im = held[k] * std::sin (synthesis[k]);
        }
        else
        {
            if (shift != 0.0f)
            {
                synthesis[k] += static_cast<float> (k) * slope;
                re = mag[k] * std::cos (synthesis[k]);
                im = mag[k] * std::sin (synthesis[k]);
            }
            else
                rotate();
            re *= transientGain * amplitudeCorrection;
            im *= transientGain * amplitudeCorrection;
        }
        synthesisSpectrum[static_cast<std::size_t> (2 * k)] = re;
        synthesisSpectrum[static_cast<std::size_t> (2 * k + 1)] = im;
    }
    // DC and Nyquist follow their neighbouring region: held before a transient like the bins next to
    // them, so that a click's low-frequency content does not leak into the frames before it.
    auto edgeMagnitude = [&] (int bin, int neighbour) {
        const int s = state[static_cast<std::size_t> (peakList[region[static_cast<std::size_t> (neighbour)]])];
        if (s == 1)
            return held[bin];
        if ((s == 0 || s == 3) && previousState[static_cast<std::size_t> (neighbour)] != 2)
            held[bin] = mag[bin];
        return mag[bin];
    };
    // The phase here is 0 or pi, so the cosine just restores the sign. Nyquist is silent as soon
    // as the cut-off is below its highest value.
    synthesisSpectrum[0] = std::cos (synthesis[0]) * 2.0f * (numBins > 1 ? edgeMagnitude (0, 1) : mag[0]);
    synthesisSpectrum[1] = numBins >= half ? std::cos (synthesis[half]) * 2.0f * edgeMagnitude (half, numBins - 1) : 0.0f;

    if (withSecond && channel == 0 && numPeaks > 0)
        markReplacement();

    if (channel == numChannels - 1)
    {
        // Done after the last channel, because all channels must see the same previous states and
        // the same stretch within a frame.
        for (int k = 1; k < numBins; ++k)
            previousState[static_cast<std::size_t> (k)] =
                state[static_cast<std::size_t> (peakList[region[static_cast<std::size_t> (k)]])];
        stretchInEffect = newStretch;
    }

    if (withSecond)
    {
        float* second = secondSpectrum.channels[channel];
        for (int i = 0; i < fftSize; ++i)
        {
            second[i] *= keepSecond[static_cast<std::size_t> (i)];
            synthesisSpectrum[static_cast<std::size_t> (i)] *= keepSynthesis[static_cast<std::size_t> (i)];
        }
    }
}

// Transforms back, overlaps the frame into the accumulator, levels it and delivers synthesisHop
// samples to output[channel].
void CPhaseVocoderV3::phaseSynthesis (float** output, int channel, bool withSecond)
{
    float* frame = work.data();
    // Pass-through takes the untouched spectrum. The phases were still propagated, so the vocoder
    // can take over again in a later frame.
    fft->Inverse (frame, passThrough ? spectrum.channels[channel] : synthesisSpectrum.data());

    float* acc = outputAccumulator.channels[channel];
    for (int i = 0; i < halfFrame; ++i)
    {
        // Undoes the zero-phase arrangement: the end of the buffer is the first half of the frame.
        acc[i] += frame[fftSize - halfFrame + i] * synthesisWindow[static_cast<std::size_t> (i)];
        acc[halfFrame + i] += frame[i] * synthesisWindow[static_cast<std::size_t> (halfFrame + i)];
    }

    // Measures the sum of the overlapping window products on channel 0 until it repeats; after
    // that normalisation stays valid for all channels and is no longer computed. The lower bound
    // of 1e-5 limits the gain where the windows barely overlap.
    if (channel == 0 && normalisationCountdown > -halfFrame)
    {
        for (int i = 0; i < frameLength; ++i)
            windowSum[static_cast<std::size_t> (i)] += productWindow[static_cast<std::size_t> (i)];
        for (int i = 0; i < synthesisHop; ++i)
            normalisation[static_cast<std::size_t> (i)] = 1.0f / std::max (windowSum[static_cast<std::size_t> (i)], 1e-5f);
        std::copy (windowSum.begin() + synthesisHop, windowSum.begin() + frameLength, windowSum.begin());
        std::fill (windowSum.begin() + frameLength - synthesisHop, windowSum.begin() + frameLength, 0.0f);
        normalisationCountdown -= synthesisHop;
    }

    for (int i = 0; i < synthesisHop; ++i)
        acc[i] *= normalisation[static_cast<std::size_t> (i)];

    if (withSecond)
    {
        // The second input was windowed at analysis already and is not normalised again.
        fft->Inverse (frame, secondSpectrum.channels[channel]);
        float* secondAcc = secondAccumulator.channels[channel];
        for (int i = 0; i < std::min (frameLength, fftSize); ++i)
            secondAcc[i] += frame[i] * crossfadeWindow[static_cast<std::size_t> (i)];
        // In pass-through the input already holds the whole band, so the second input is not
        // added; its accumulator and history still move on, ready for the vocoder's return.
        if (! passThrough)
            for (int i = 0; i < synthesisHop; ++i)
                acc[i] += secondAcc[i];
        std::memmove (secondAcc, secondAcc + synthesisHop, sizeof (float) * static_cast<std::size_t> (frameLength - synthesisHop));
        std::fill (secondAcc + halfFrame, secondAcc + frameLength, 0.0f);
        float* history = secondHistory.channels[channel];
        // Moves the newest hop below the frame centre and clears the space above it for the next
        // one.
        std::memmove (history + halfFrame - synthesisHop, history + halfFrame, sizeof (float) * static_cast<std::size_t> (halfFrame));
        std::fill (history + halfFrame, history + frameLength, 0.0f);
    }

    std::copy (acc, acc + synthesisHop, output[channel]);
    std::memmove (acc, acc + synthesisHop, sizeof (float) * static_cast<std::size_t> (frameLength - synthesisHop));
    std::fill (acc + frameLength - synthesisHop, acc + frameLength, 0.0f);

    // True for exactly one frame after a hop change, once its first frame is out: the countdown
    // has gone from hop + halfFrame to halfFrame. The next frame then rises with the new hop,
    // matching the falling half already in use.
    if (secondInputMode && channel == numChannels - 1 && normalisationCountdown == halfFrame)
        buildCrossfadeRising (synthesisHop);
}
