/*
 * Checks the creation arguments, builds the core selected by mode and wraps it in an engine,
 * undoing whatever was built when a later step fails. The core passes from CreateInstance to the
 * engine, whose driver deletes it. DestroyInstance therefore calls Exit on the core first and
 * deletes the engine afterwards. Factor changes go through the block layer, which records the
 * accepted values, while formant and envelope settings go straight to the core.
 */
#include "dsp/timestretch/DraltoPrimeV3.h"

#include "dsp/timestretch/DraltoLeanV3Core.h"
#include "dsp/timestretch/DraltoPrimeCore.h"
#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <limits>

namespace
{
/** Creates the core of a mode, or null for a mode this engine does not contain. */
CDraltoCoreBase* createCore (int mode, int numChannels, float sampleRate, float minStretch)
{
    if (mode == 0)
        return new CDraltoPrimeCore (numChannels, sampleRate, minStretch);
    if (mode == 1)
        return new CDraltoLeanV3Core (numChannels, sampleRate, minStretch);
    return nullptr;
}
} // namespace

int CDraltoPrimeV3If::CreateInstance (CDraltoPrimeV3If*& instance, int maxFramesPerCall, int numChannels,
                                      float sampleRate, int mode, float minStretch)
{
    instance = nullptr;
    if (maxFramesPerCall > 1024 || maxFramesPerCall < 1)
        return 5000003;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (! (sampleRate >= 8000.0f && sampleRate <= 384000.0f))
        return 5000004;
    if (numChannels < 1 || numChannels > 48)
        return 5000005;
    if (! (minStretch > 0.0f) || ! std::isfinite (minStretch))
        return 5000003;
    // createCore knows the same two modes, so a new mode has to be added in both places.
    if (mode != 0 && mode != 1)
        return 5000003;

    vmrfInitDispatch (-1);
    CDraltoCoreBase* core = nullptr;
    try
    {
        core = createCore (mode, numChannels, sampleRate, minStretch);
        if (core == nullptr)
            return 5000003;
        // Bounds the scaled hop on both sides. With an analysis hop of 1024, a minStretch of
        // 0.0005 gives 0.512, less than one frame, and is refused; the upper limit is 2147483647 /
        // 1024 = 2097151.
        const double hop = static_cast<double> (static_cast<float> (core->GetAnalysisHop()) * minStretch);
        if (! (hop >= 1.0) || hop > static_cast<double> (std::numeric_limits<int>::max() / 1024))
        {
            delete core;
            return 5000003;
        }
        auto* engine = new CDraltoPrimeV3 (core, maxFramesPerCall, numChannels);
        core = nullptr; // owned by the engine from here on
        // Set before Init so that the catch block can tell who owns the core: a non-null instance
        // is destroyed whole, otherwise the bare core is deleted.
        instance = engine;
        if (engine->Init() != 0)
        {
            DestroyInstance (instance);
            instance = nullptr;
            return 1000001;
        }
    }
    catch (...)
    {
        // Out of memory, or any other failure while building: nothing may cross the interface.
        if (instance != nullptr)
            DestroyInstance (instance);
        else
            delete core;
        instance = nullptr;
        return 1000001;
    }
    return 0;
}

int CDraltoPrimeV3If::DestroyInstance (CDraltoPrimeV3If*& instance)
{
    // Exit is not part of the interface, hence the cast, which yields null for a null instance. It
    // has to run before the delete, because the core dies with the engine.
    if (auto* engine = dynamic_cast<CDraltoPrimeV3*> (instance))
        engine->Exit();
    delete instance;
    instance = nullptr;
    return 0;
}

CDraltoPrimeV3::CDraltoPrimeV3 (CDraltoCoreBase* core, int maxFramesPerCall, int numChannels)
    : block (core, maxFramesPerCall, numChannels)
{
}

int CDraltoPrimeV3::SetStretchQPitchFactor (float& stretch, float pitch, bool smoothPosition) noexcept
{
    return block.SetStretchQPitchFactor (stretch, pitch, smoothPosition);
}

int CDraltoPrimeV3::SetStretchPitchQFactor (float stretch, float& pitch, bool smoothPosition) noexcept
{
    return block.SetStretchPitchQFactor (stretch, pitch, smoothPosition);
}

int CDraltoPrimeV3::SetFormantShiftFactor (float factor) noexcept
{
    GetCore()->SetFormantShiftFactor (factor);
    return 0;
}

int CDraltoPrimeV3::SetEnvelopeWidth (int width) noexcept
{
    GetCore()->SetEnvelopeWidth (width);
    return 0;
}

// Also reached after a failed Init, so the core's Exit has to cope with a partly initialised core.
void CDraltoPrimeV3::Exit()
{
    GetCore()->Exit();
}

int CDraltoPrimeV3::Init()
{
    return block.Init();
}

CDraltoCoreBase* CDraltoPrimeV3::GetCore()
{
    return block.GetCore();
}
