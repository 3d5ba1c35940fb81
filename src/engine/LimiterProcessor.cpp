/*
 * Runs a stereo block through an external dynamics instance with fixed limiter settings.
 * Preparation builds and configures the instance in a local pointer and publishes it only when
 * every step has succeeded. Processing therefore needs a single null test to choose between
 * limiting and passing the block through.
 */
#include "engine/LimiterProcessor.h"

#include "dsp/framework/DynamicsIf.h"

#include <new>

namespace velmora::Lirado
{
namespace
{
constexpr float lookAheadSeconds = 0.01f;
constexpr float attackSeconds = 0.005f;
constexpr float releaseSeconds = 0.4f;
constexpr float thresholdDb = -0.5f;
constexpr float gainDb = -3.0f;
} // namespace

LimiterProcessor::LimiterProcessor() = default;

LimiterProcessor::~LimiterProcessor() { destroyDynamics(); }

// 0.01f lies slightly below 0.01: at 44100 Hz the exact product is about 440.99999, which would
// truncate to 440, while the float product rounds to 441 first.
int LimiterProcessor::getLookAheadFrames (double sampleRate) noexcept
{
    // In float, as the dynamics library computes it.
    return static_cast<int> (lookAheadSeconds * static_cast<float> (sampleRate));
}

const juce::String LimiterProcessor::getName() const { return "Limiter"; }

void LimiterProcessor::prepareToPlay (double sampleRate, int)
{
    // The old instance goes first, so each early return below leaves the pointer null and blocks
    // pass through.
    destroyDynamics();

    CDynamicsIf* created = nullptr;
    // Starts as a failure, so an allocation exception, which skips the assignment, still ends in
    // the error branch.
    int status = CDynamicsIf::statusInvalidArgument;

    try
    {
        status = CDynamicsIf::CreateInstance (created, static_cast<float> (sampleRate), 2);
    }
    catch (const std::bad_alloc&)
    {
        created = nullptr;
    }

    if (status != CDynamicsIf::statusOk || created == nullptr)
    {
        juce::Logger::writeToLog ("Limiter: no dynamics instance for sample rate " + juce::String (sampleRate)
                                  + " (status " + juce::String (status) + "); the output is not limited");
        return;
    }

    // The chain stops at the first refused setting; a partly configured instance is destroyed
    // below and never reaches processBlock.
    const bool configured = created->SetMode (CDynamicsIf::modeLimiter) == CDynamicsIf::statusOk
                            && created->SetOption (true) == CDynamicsIf::statusOk
                            && created->SetParameter (CDynamicsIf::parameterLookAheadSeconds, lookAheadSeconds) == CDynamicsIf::statusOk
                            && created->SetParameter (CDynamicsIf::parameterAttackSeconds, attackSeconds) == CDynamicsIf::statusOk
                            && created->SetParameter (CDynamicsIf::parameterReleaseSeconds, releaseSeconds) == CDynamicsIf::statusOk
                            && created->SetParameter (CDynamicsIf::parameterThresholdDb, thresholdDb) == CDynamicsIf::statusOk
                            && created->SetParameter (CDynamicsIf::parameterMakeupGainDb, gainDb) == CDynamicsIf::statusOk;

    if (! configured)
    {
        juce::Logger::writeToLog ("Limiter: the dynamics instance refused its settings; the output is not limited");
        CDynamicsIf::DestroyInstance (created);
        return;
    }

    dynamics = created;
}

void LimiterProcessor::releaseResources() { destroyDynamics(); }

void LimiterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    if (dynamics == nullptr || buffer.getNumChannels() != 2)
        return;

    // The same pointers serve as input and output, so the block is overwritten in place.
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    dynamics->Process (channels, nullptr, channels, buffer.getNumSamples());
}

void LimiterProcessor::destroyDynamics() noexcept
{
    // Release, a new preparation and destruction may follow one another; the null test lets each
    // of them call this.
    if (dynamics != nullptr)
        CDynamicsIf::DestroyInstance (dynamics);

    dynamics = nullptr;
}
} // namespace velmora::Lirado
