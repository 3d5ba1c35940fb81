#include "dsp/timestretch/DraltoV3.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CDraltoV3::CDraltoV3 (CDraltoCoreBase* core, int maxFrames, int numChannels)
    : driver (core, numChannels),
      outputBlockSize (maxFrames),
      maxFramesPerCall (maxFrames),
      channels (numChannels)
{
}

int CDraltoV3::Init()
{
    if (driver.Init() != 0)
        return 1000001;
    try
    {
        CDraltoCoreBase* core = driver.GetCore();
        const int fft = core->GetFFTSize();
        const int maxOut = core->GetMaxOutputFramesPerFrame();
        // Room for the largest request plus what a call may leave over (at most a few hops).
        inputCapacity = 2 * GetMaxFramesNeeded() + 2 * fft;
        if (! inputFifo.Init (channels, inputCapacity + 1, 0, true))
            return 1000001;
        if (! outputFifo.Init (channels, 2 * std::max (outputBlockSize, fft) + maxOut, 0, true))
            return 1000001;
        const int priming = driver.GetPrimingInputFrames();
        workBuffer.Allocate (channels, std::max ({ 2 * fft, maxOut, priming, driver.GetMaxFramesPerFrame() }));
    }
    catch (const std::bad_alloc&)
    {
        return 1000001;
    }
    resetLayer();
    return 0;
}

void CDraltoV3::resetLayer()
{
    inputFifo.Reset (false);
    outputFifo.Reset (false);
    // The work buffer is scratch (written before it is read), so it is not cleared at each seek.
    framesNeeded = 0;
    firstCall = 1;
    // Without a factor setting after the reset the start-up output of the current factors is discarded.
    outputOffset = -driver.GetPrimingOutputFrames();
}

void CDraltoV3::Reset()
{
    driver.Reset();
    resetLayer();
}

void CDraltoV3::passOutput (int numFrames)
{
    outputOffset += numFrames;
    if (outputOffset <= 0 || numFrames <= 0)
        return;
    const int dropped = outputOffset < numFrames ? numFrames - outputOffset : 0;
    for (int c = 0; c < channels; ++c)
        workBuffer.work[c] = workBuffer.channels[c] + dropped;
    if (outputFifo.SetInput (workBuffer.work, numFrames - dropped))
        outputFifo.StoreInput();
}

int CDraltoV3::takeInput (float** input, int numInputFrames)
{
    if (numInputFrames < 0 || (input == nullptr && numInputFrames > 0))
        return 5000003;
    const int needed = GetFramesNeeded();
    if (numInputFrames < needed)
        return 5000003;
    // More than the FIFO can keep would be lost.
    if (numInputFrames > inputCapacity - inputFifo.GetNumFramesAvailable())
        return 5000003;
    if (numInputFrames > 0)
        inputFifo.SetInput (input, numInputFrames);
    return 0;
}

int CDraltoV3::runFrames (int maxFrames)
{
    int framesRun = 0;
    if (firstCall != 0)
    {
        const int n = driver.GetPrimingInputFrames();
        if (! inputFifo.GetBlock (workBuffer.channels, n))
            workBuffer.Clear();
        const int r = driver.Prime (workBuffer.channels, n, workBuffer.channels);
        firstCall = 0;
        ++framesRun;
        if (r < 0)
            return r;
        passOutput (r);
    }

    // Bounded: a frame that neither consumes input nor produces output must not spin forever.
    for (int idle = 0; outputFifo.GetNumFramesAvailable() < outputBlockSize && idle < 64 && framesRun < maxFrames; ++framesRun)
    {
        const int n = driver.GetFramesNeededForFrame();
        if (inputFifo.GetNumFramesAvailable() < n)
            break;
        inputFifo.GetBlock (workBuffer.channels, n);
        driver.PutInput (workBuffer.channels, n);
        const int steps = driver.GetNumSteps();
        for (int i = 0; i < steps; ++i)
            driver.RunStep();
        const int e = driver.GetOutput (workBuffer.channels);
        idle = e > 0 ? 0 : idle + 1;
        passOutput (e);
    }
    return 0;
}

int CDraltoV3::ProcessData (float** input, int numInputFrames, float** output)
{
    if (output == nullptr)
        return 5000003;
    if (const int status = takeInput (input, numInputFrames); status != 0)
        return status;

    if (const int status = runFrames (std::numeric_limits<int>::max()); status < 0)
    {
        inputFifo.StoreInput();
        return status;
    }

    inputFifo.StoreInput();
    const int available = outputFifo.GetNumFramesAvailable();
    if (available >= outputBlockSize)
    {
        outputFifo.GetBlock (output, outputBlockSize);
    }
    else
    {
        // Only when the caller's input ran short of what the frames needed: deliver silence for the rest.
        outputFifo.GetBlock (output, available);
        for (int c = 0; c < channels; ++c)
            std::memset (output[c] + available, 0, sizeof (float) * static_cast<std::size_t> (outputBlockSize - available));
    }
    return 0;
}

int CDraltoV3::ProcessAhead (float** input, int numInputFrames, int maxFrames)
{
    if (maxFrames < 1)
        return 5000003;
    if (const int status = takeInput (input, numInputFrames); status != 0)
        return status;
    const int status = runFrames (maxFrames);
    inputFifo.StoreInput();
    if (status < 0)
        return status;
    return IsOutputReady() ? 0 : 1;
}

bool CDraltoV3::IsOutputReady() const noexcept
{
    return firstCall == 0 && outputFifo.GetNumFramesAvailable() >= outputBlockSize;
}

int CDraltoV3::GetFramesNeeded()
{
    CDraltoCoreBase* core = driver.GetCore();
    const int e = std::max (1, static_cast<int> (static_cast<float> (core->GetSynthesisHop()) / core->GetResamplingRatio() - 1.0f));
    int acc = outputFifo.GetNumFramesAvailable();
    int need = -inputFifo.GetNumFramesAvailable();
    if (firstCall != 0)
    {
        acc += e - driver.GetPrimingOutputFrames();
        need += driver.GetPrimingInputFrames();
    }
    for (int i = 0; acc < outputBlockSize; ++i)
    {
        need += driver.GetFramesNeededForFrameAhead (i);
        acc += e;
    }
    need = std::max (need, 0);
    framesNeeded = need;
    if (need != 0)
        positionStretch = stretch;
    return need;
}

int CDraltoV3::SetOutputBlockSize (int numOutputFrames)
{
    if (numOutputFrames > maxFramesPerCall || numOutputFrames < 0)
        return -1;
    outputBlockSize = numOutputFrames;
    return GetFramesNeeded();
}

int CDraltoV3::GetMaxFramesNeeded()
{
    CDraltoCoreBase* core = driver.GetCore();
    float s = core->GetMinStretch();
    core->SetHopsForStretch (&s);
    const int increment = driver.GetFramesNeededForFrameAhead (0);
    const int step = std::max (1, static_cast<int> (static_cast<float> (core->GetSynthesisHop()) - 1.0f));
    int acc = -driver.GetPrimingOutputFrames();
    int sum = driver.GetPrimingInputFrames();
    if (sum == 0)
        sum = core->GetPrimingInputFrames();
    while (acc < maxFramesPerCall)
    {
        sum += increment;
        acc += step;
    }
    float current = core->GetStretchPerPass();
    core->SetHopsForStretch (&current);
    return sum;
}

void CDraltoV3::storeFactors (float stretchUsed, float pitchUsed)
{
    stretch = stretchUsed;
    pitch = pitchUsed;
    if (firstCall != 0)
        outputOffset = -driver.GetPrimingOutputFrames();
}

int CDraltoV3::SetStretchQPitchFactor (float& stretchToUse, float pitchToUse, bool smoothPosition)
{
    float s = stretchToUse;
    const int result = driver.SetStretchQPitchFactor (s, pitchToUse, smoothPosition);
    if (result != 0)
        return result;
    stretchToUse = s;
    storeFactors (s, pitchToUse);
    return 0;
}

int CDraltoV3::SetStretchPitchQFactor (float stretchToUse, float& pitchToUse, bool smoothPosition)
{
    float p = pitchToUse;
    const int result = driver.SetStretchPitchQFactor (stretchToUse, p, smoothPosition);
    if (result != 0)
        return result;
    pitchToUse = p;
    storeFactors (stretchToUse, p);
    return 0;
}

int CDraltoV3::FlushBuffer (float** output)
{
    if (output == nullptr)
        return -1;
    while (outputFifo.GetNumFramesAvailable() < outputBlockSize)
    {
        const int n = driver.Flush (workBuffer.channels);
        if (n <= 0)
            break;
        passOutput (n);
    }
    const int available = outputFifo.GetNumFramesAvailable();
    if (available >= outputBlockSize && outputBlockSize > 0)
    {
        outputFifo.GetBlock (output, outputBlockSize);
        return outputBlockSize;
    }
    if (available > 0)
        return outputFifo.GetRemaining (output);
    return -1;
}

std::int64_t CDraltoV3::GetSourcePosition()
{
    // Before the first call after a reset nothing has been delivered: the core's priming position
    // (half an FFT before the start) is not a place in the source.
    if (firstCall != 0)
        return 0;
    // Double precision: a float loses whole frames after a few minutes of audio.
    const double buffered = static_cast<double> (outputFifo.GetNumFramesAvailable()) / positionStretch;
    // Output delivered while the start-up output is still being discarded (or while frozen right after a
    // reset) lies before the first input frame: no place in the source precedes frame 0.
    return std::max<std::int64_t> (0, static_cast<std::int64_t> (static_cast<double> (driver.GetSourcePosition()) - buffered));
}
