/*
 * Turns the caller's audio into a series of feature frames for the later analysis, and handles
 * creation and teardown of the object that does it. Init must succeed first; Process then takes
 * blocks of any length, resamples them to 11025 Hz, queues them and hands each full window, mixed
 * to mono, to computeFrame, which appends one row to the frame store. FinishProcess adds the
 * zero-padded last window and sets the flag Analyse waits for. The state flags enforce this order,
 * and the scratch buffers are shared between the calls.
 */
#include "dsp/rhythm/Ostinel.h"

#include "dsp/harmony/LogBassEnergy.h"
#include "dsp/harmony/MFCC.h"
#include "dsp/harmony/RMS.h"
#include "dsp/rhythm/OstinelCodes.h"
#include "dsp/timestretch/FastResample.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

// The object is handed out before Init runs, so when Init returns an error or throws, the caller
// still holds an instance that has to go through DestroyInstance.
int OstinelIf::CreateInstance (OstinelIf*& out, float sampleRate, int numChannels)
{
    out = nullptr;
    try
    {
        vmrfInitDispatch (-1);
        auto* instance = new vmrOstinel::Ostinel();
        out = instance;
        return instance->Init (sampleRate, numChannels);
    }
    catch (const std::exception&)
    {
        return OstinelCodes::kOutOfMemory;
    }
}

// Clears the caller's pointer after deletion, so a repeated call gets kInvalidArgument instead of
// deleting twice.
int OstinelIf::DestroyInstance (OstinelIf*& instance)
{
    if (instance == nullptr)
        return OstinelCodes::kInvalidArgument;
    delete instance;
    instance = nullptr;
    return OstinelCodes::kOk;
}

int OstinelIf::GetVersion (int part)
{
    switch (part)
    {
        case 0: return 1;
        case 1: return 1;
        case 2: return 3;
        case 3: return 27672;
        default: return 0;
    }
}

namespace vmrOstinel
{
// Paired with the operator delete below: a block from vmrfMalloc has to go back through vmrfFree.
void* Ostinel::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), 16);
}

void Ostinel::operator delete (void* block) noexcept
{
    vmrfFree (block);
}

Ostinel::Ostinel() noexcept = default;

Ostinel::~Ostinel()
{
    reset();
}

// Shared by the destructor, Init and Init's out-of-memory path, so it must work on a partly built
// object. Raw pointers are nulled after release, which makes a second call harmless.
void Ostinel::reset() noexcept
{
    initialised = false;
    featuresReady = false;
    analysed = false;
    feedingFinished = false;
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    fft = nullptr;
    rms.reset();
    logBassEnergy.reset();
    mfcc.reset();
    resampler.reset();
    bufferSource.reset();
    analysis.reset();
    vmrfFree (inputPointers);
    inputPointers = nullptr;
    maxSegments = 65536;
}

int Ostinel::Init (float sampleRate, int numChannels)
{
    // Below 1 Hz a single input frame would resample to more frames than the scratch rows hold.
    if (! std::isfinite (sampleRate) || sampleRate < 1.0f || numChannels < 1)
        return OstinelCodes::kInvalidArgument;

    // Runs after the argument check, so rejected arguments leave an earlier setup untouched, while
    // accepted ones start by releasing it.
    reset();
    inputSampleRate = sampleRate;
    numInputChannels = numChannels;
    frameCounter = 0;
    chunkVersionRead = chunkVersion;

    hannWindow.Allocate (1, windowLength);
    constexpr double twoPi = 6.283185307179586;
    // Dividing by windowLength - 1 makes the window symmetric: entries 0 and 4095 are both 0.
    for (int i = 0; i < windowLength; ++i)
        hannWindow.channels[0][i] = static_cast<float> (0.5 * (1.0 - std::cos (twoPi * i / (windowLength - 1))));

    bufferSource = new CBuffSrc();
    bufferSource->Init (numChannels, ringCapacity, 0, true);

    mfcc = new MFCC (windowLength / 2, 4.0f, internalRate);
    logBassEnergy = new LogBassEnergy (windowLength / 2, internalRate);
    rms = new RMS (windowLength, internalRate);
    featureDimension = rms->GetNumOfResults() + logBassEnergy->GetNumOfResults() + mfcc->GetNumOfResults();

    featureVector.Allocate (1, featureDimension);
    frames.Init (frameStoreCapacity, frameStoreCapacity, featureDimension);

    resampledInput.Allocate (numChannels, ringCapacity);
    windowInput.Allocate (numChannels, ringCapacity);
    monoWindow.Allocate (1, ringCapacity);

    const int fftStatus = vmrfFFTCreateInstance (fft, windowLength, 1, 0);
    if (resampledInput.channels == nullptr || windowInput.channels == nullptr)
    {
        reset();
        return OstinelCodes::kOutOfMemory;
    }
    if (fftStatus != vmrfStatusOk || fft == nullptr)
        return OstinelCodes::kNotReady;

    initialised = true;
    resampler = new CFastResample (numChannels, 4096, 1);
    resampler->Init (maxResamplerInput);
    inputPointers = static_cast<float**> (vmrfMalloc (numChannels * static_cast<int> (sizeof (float*)), 16));
    return OstinelCodes::kOk;
}

// Overwrites the window in place, so the order matters: RMS needs the raw samples and runs before
// the Hann multiplication, and the spectrum then replaces the samples.
void Ostinel::computeFrame (float* window)
{
    float* feature = featureVector.channels[0];
    const int rmsCount = rms->GetNumOfResults();
    const int bassCount = logBassEnergy->GetNumOfResults();

    rms->Process (window, windowLength);
    rms->GetResult (feature);

    vmrfMul (window, hannWindow.channels[0], windowLength);
    fft->DoFFT (window, window);
    constexpr int numBins = windowLength / 2;
    vmrfMagnitude (window, window, numBins);
    vmrfMulC (window, 1.0f / static_cast<float> (numBins), numBins);

    logBassEnergy->Process (window, numBins);
    logBassEnergy->GetResult (feature + rmsCount);
    mfcc->Process (window, numBins);
    mfcc->GetResult (feature + rmsCount + bassCount);

    // Frame 0 is stamped 2048 / 11025 = 0.186 s, frame 1 2560 / 11025 = 0.232 s.
    const float timeInSeconds = static_cast<float> (hopLength * frameCounter + timeOffset) / internalRate;
    frames.Append (feature, timeInSeconds);
    vmrfZero (feature, featureDimension);
    ++frameCounter;
}

int Ostinel::Process (const float* const* channelData, int numFrames)
{
    if (! initialised || feedingFinished || featuresReady)
        return OstinelCodes::kNotReady;
    if (channelData == nullptr || numFrames <= 0)
        return OstinelCodes::kOk;

    // The resampler takes at most 32768 frames per call and the scratch rows hold 16384 resampled frames,
    // so a block is cut into pieces within both limits (the second one binds below 22050 Hz).
    const float step = inputSampleRate / internalRate;
    // At 44100 Hz the step is 4 and the bound 65532, so the resampler limit of 32768 applies; at
    // 8000 Hz the step is about 0.7256 and pieces stop at 11887 frames.
    const double outputBound = std::floor (static_cast<double> (ringCapacity - 1) * static_cast<double> (step));
    const int maxPiece = static_cast<int> (std::clamp (outputBound, 1.0, static_cast<double> (maxResamplerInput)));

    float* mono = monoWindow.channels[0];
    for (int offset = 0; offset < numFrames;)
    {
        const int piece = std::min (maxPiece, numFrames - offset);
        for (int c = 0; c < numInputChannels; ++c)
            inputPointers[c] = const_cast<float*> (channelData[c]) + offset; // the resampler only reads its input
        const int resampled = resampler->Process (inputPointers, piece, resampledInput.channels, step);
        offset += piece;

        bufferSource->SetInput (resampledInput.channels, resampled);
        while (bufferSource->PeekBlock (windowInput.channels, windowLength))
        {
            vmrfZero (mono, windowLength);
            for (int c = 0; c < numInputChannels; ++c)
                vmrfAdd (mono, windowInput.channels[c], windowLength);
            // The factor does not follow the channel count: stereo is averaged, mono input comes
            // out at half level.
            vmrfMulC (mono, 0.5f, windowLength);
            computeFrame (mono);
            // Moves on by 512 of the 4096 frames just peeked, so consecutive windows share 3584.
            bufferSource->Advance (hopLength);
        }
        // Must follow the window loop and precede the next piece, which overwrites resampledInput;
        // the unread tail is needed for later windows.
        bufferSource->StoreInput();
    }
    return OstinelCodes::kOk;
}

// Appends exactly one frame, even when nothing is left. With 10000 resampled frames, Process makes
// 12 windows, starting at 0 to 5632; the tail from 6144 holds 3856 frames and becomes the 13th.
int Ostinel::FinishProcess()
{
    if (! initialised)
        return OstinelCodes::kNotReady;
    // Tested before the feeding flags, which are still set after an analysis and would otherwise
    // turn this answer into kNotReady.
    if (analysed)
        return OstinelCodes::kAlreadyAnalysed;
    if (feedingFinished || featuresReady)
        return OstinelCodes::kNotReady;

    // The last window holds the frames left in the rings from its start and zeros after them.
    const int remaining = bufferSource->GetRemaining (windowInput.channels);
    float* mono = monoWindow.channels[0];
    vmrfZero (mono, windowLength);
    for (int c = 0; c < numInputChannels; ++c)
        vmrfAdd (mono, windowInput.channels[c], remaining);
    vmrfMulC (mono, 0.5f, windowLength);
    computeFrame (mono);

    bufferSource->Reset (true);
    resampledInput.Clear();
    feedingFinished = true;
    featuresReady = true;
    return OstinelCodes::kOk;
}
} // namespace vmrOstinel
