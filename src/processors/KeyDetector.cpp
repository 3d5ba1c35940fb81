#include "processors/KeyDetector.h"

#include "dsp/harmony/QuiralIf.h"
#include "processors/ThrowIfError.h"

namespace velmora::Lirado
{
KeyDetector::KeyDetector (double sampleRate, int numChannels, int numThreads)
{
    // The library leaves the pointer alone when creation fails: a detector without an instance would
    // have nothing to feed, so the failure ends the analysis here.
    throwIfError (QuiralIf::CreateInstance (instance, static_cast<float> (sampleRate), numChannels));
    throwIfFalse (instance != nullptr);

    // Threads that cannot be had leave the detector on one: slower, the same key.
    if (numThreads > 1)
        instance->SetNumThreads (numThreads);
}

KeyDetector::~KeyDetector()
{
    QuiralIf::DestroyInstance (instance);
}

void KeyDetector::process (const juce::AudioBuffer<float>& block)
{
    throwIfError (instance->Process (const_cast<float**> (block.getArrayOfReadPointers()), block.getNumSamples()));
}

void KeyDetector::getResult (TuningAndKey& output)
{
    QuiralResultIf result;
    instance->GetResult (result, 1);

    output.tuningFrequency = MusicTheory::Frequency (static_cast<double> (result.getTuningFrequency()));

    const auto best = result.getBestCandidate();
    if (! result.hasKey() || best == nullptr)
    {
        output.key = MusicTheory::Key (MusicTheory::PitchClass::none, MusicTheory::KeyType::major);
        return;
    }

    output.key = toKey (*best->getKey());
}

MusicTheory::Key KeyDetector::toKey (const CandidateKey& candidate)
{
    const auto& type = candidate.isMinor() == 0 ? MusicTheory::KeyType::major : MusicTheory::KeyType::minor;
    return MusicTheory::Key::fromChromaIndex (candidate.getChromaIndex(), type, true);
}
} // namespace velmora::Lirado
