/*
 * Puts the key analysis behind an interface for callers that feed a song in blocks. Process mixes
 * each block to mono and passes it to the chain; GetResult flushes the chain, takes chroma and
 * tuning from it and has the dictionary rank the keys. CreateInstance and SetNumThreads turn
 * exceptions into status codes, whereas GetResult lets them through.
 */
#include "dsp/harmony/Quiral.h"

#include "dsp/harmony/KeyProfile.h"
#include "dsp/vector/VectorOperations.h"

#include <new>
#include <stdexcept>

int QuiralIf::CreateInstance (QuiralIf*& instance, float sampleRate, int numChannels)
{
    try
    {
        vmrfInitDispatch (-1);
        auto* created = new Quiral (sampleRate, numChannels);
        instance = created;
        return quiralStatusOk;
    }
    catch (const std::bad_alloc&)
    {
        return quiralStatusOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        return quiralStatusInvalidArgument;
    }
}

void QuiralIf::DestroyInstance (QuiralIf*& instance)
{
    delete instance;
    // With the caller's pointer cleared, a second call does nothing, since deleting null has no
    // effect.
    instance = nullptr;
}

int QuiralIf::GetVersion (int part) noexcept
{
    switch (part)
    {
        case 0: return 3;
        case 1: return 0;
        case 2: return 6;
        case 3: return 27672;
        default: return 0;
    }
}

std::string QuiralIf::GetBuildDate()
{
    return "Jun 17 2021";
}

Quiral::Quiral (float sampleRate, int numChannels) : downmix (numChannels)
{
    chain.init (sampleRate, maxNumFrames);
}

int Quiral::Process (float** channels, int numFrames)
{
    // The mono buffer holds exactly maxNumFrames samples, so a longer block would overrun it.
    if (numFrames < 0 || numFrames > maxNumFrames)
        return quiralStatusInvalidArgument;
    if (numFrames == 0)
        return quiralStatusOk;
    if (channels == nullptr)
        return quiralStatusInvalidArgument;
    // Each pointer is tested before the mixdown starts, so a refused block adds nothing to the
    // analysis.
    for (int c = 0; c < downmix.getNumChannels(); ++c)
        if (channels[c] == nullptr)
            return quiralStatusInvalidArgument;

    downmix.process (channels, numFrames, mono.data);
    chain.process (mono.data, numFrames);
    return quiralStatusOk;
}

QuiralResultIf* Quiral::GetResult (QuiralResultIf& result, int profileSet)
{
    if (profileSet < 0 || profileSet >= KeyProfile::numSets)
        throw std::invalid_argument ("iProfileSet");

    Vector<float> chroma (12);
    // The order matters: flush, then finish, which fills the chroma that the ranking below reads.
    chain.flush();
    const float tuningFrequency = chain.finish (chroma);
    const auto candidates = dictionary.getCandidates (chroma, profileSet);

    // Built completely before it is handed over, so an exception on the way leaves the caller's
    // previous result in place.
    auto analysis = std::make_unique<KeyAnalysisResult>();
    analysis->tuningFrequency = tuningFrequency;
    analysis->hasKey = chain.getNumAnalysedBlocks() > 0;
    analysis->candidates.reserve (candidates.size());
    // Keeps the dictionary's order, which getBestCandidate relies on when it takes the first
    // entry.
    for (const auto& candidate : candidates)
        analysis->candidates.push_back (std::make_unique<KeyCandidate> (candidate));

    result.setAnalysisResult (std::move (analysis));
    return &result;
}

int Quiral::SetNumThreads (int numThreads)
{
    try
    {
        chain.setNumThreads (numThreads);
        return quiralStatusOk;
    }
    catch (...)
    {
        // Any exception is reported as out of memory, whatever its type.
        return quiralStatusOutOfMemory;
    }
}
