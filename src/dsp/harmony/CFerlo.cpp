/*
 * Drives chord recognition from audio to results as a small state machine that reports status
 * codes. Audio blocks go to the front end until FinishProcess closes collection; SetBeatGrid then
 * computes chroma and decodes it, and GetResult or GetChords reads the decoded chords. A data
 * chunk can replace the audio stage by loading features directly. Key, bass weight, mode and
 * dictionary are only stored by their setters and take effect at the next SetBeatGrid.
 */
#include "dsp/harmony/CFerlo.h"

#include "dsp/harmony/FerloDataChunk.h"
#include "dsp/vector/VectorOperations.h"

#include <new>
#include <stdexcept>

// Turns exceptions from construction into status codes. The out pointer is written only on
// success, so after a failure it still holds whatever the caller put there.
int FerloIf::CreateInstance (FerloIf*& out, float sampleRate, int fileSizeInFrames, int numChannels)
{
    try
    {
        vmrfInitDispatch (-1);
        auto* created = new CFerlo (sampleRate, fileSizeInFrames, numChannels);
        out = created;
        return ferloStatusOk;
    }
    catch (const std::bad_alloc&)
    {
        return ferloStatusOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        return ferloStatusInvalidArgument;
    }
}

void FerloIf::DestroyInstance (FerloIf*& instance)
{
    delete instance;
    // Clearing the caller's pointer makes a second call harmless, since deleting null does
    // nothing.
    instance = nullptr;
}

int FerloIf::GetVersion (int part) noexcept
{
    switch (part)
    {
        case 0: return 1;
        case 1: return 4;
        case 2: return 2;
        case 3: return 27672;
        default: return 0;
    }
}

std::string FerloIf::GetBuildDate()
{
    return "Jun 17 2021";
}

CFerlo::CFerlo (float sampleRate, int fileSizeInFrames, int numChannels)
    : frontEnd (std::make_unique<FerloFrontEnd> (sampleRate, fileSizeInFrames, numChannels))
{
}

int CFerlo::SetTuningFrequency (float hertz)
{
    return frontEnd->SetTuningFrequency (hertz) ? ferloStatusOk : ferloStatusInvalidArgument;
}

int CFerlo::SetKey (FerloGlobals::Key keyToUse, float weight)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected as well.
    if (! (weight >= 0.f && weight <= 1.f))
        return ferloStatusInvalidArgument;
    key = keyToUse;
    keyWeight = weight;
    return ferloStatusOk;
}

int CFerlo::SetBassWeight (float weight)
{
    if (! (weight >= 0.f && weight <= 1.f))
        return ferloStatusInvalidArgument;
    // Stored as the complement, the form the decoder takes: a bass weight of 0.25 becomes a treble
    // weight of 0.75.
    trebleWeight = 1.f - weight;
    return ferloStatusOk;
}

int CFerlo::SetMode (int modeToUse)
{
    // Mode 2 belongs to SetDictionary; other values would leave the decoder without chord states.
    if (modeToUse != 0 && modeToUse != 1)
        return ferloStatusInvalidArgument;
    // A dictionary set earlier is kept, and SetBeatGrid still passes it to the mapper along with
    // the new mode.
    mode = modeToUse;
    return ferloStatusOk;
}

int CFerlo::SetDictionary (FerloDictionaryIf* source)
{
    if (source == nullptr)
        return ferloStatusInvalidArgument;
    // Works on a private copy, so adding the no-chord entry does not alter the caller's
    // dictionary. The members change only once the copy is complete.
    auto copy = std::make_unique<FerloDictionary> (*source);
    if (! copy->containsNoChord())
        copy->AddChord (FerloGlobals::Chord(), 0.5f);
    dictionary = std::move (copy);
    mode = 2;
    return ferloStatusOk;
}

// The state is tested first, so even an empty block is refused after collection has ended. An
// empty block is accepted before the null test, so it may come with null channels.
int CFerlo::Process (float** channels, int numFrames)
{
    if (state != collecting)
        return ferloStatusFeaturesReady;
    if (numFrames < 0 || numFrames > FerloFrontEnd::maxBlockFrames)
        return ferloStatusInvalidArgument;
    if (numFrames == 0)
        return ferloStatusOk;
    if (channels == nullptr)
        return ferloStatusInvalidArgument;
    try
    {
        frontEnd->Process (channels, numFrames);
    }
    catch (const std::bad_alloc&)
    {
        return ferloStatusOutOfMemory;
    }
    return ferloStatusOk;
}

int CFerlo::SetNumThreads (int numThreads)
{
    try
    {
        frontEnd->setNumThreads (numThreads);
        return ferloStatusOk;
    }
    catch (...)
    {
        return ferloStatusOutOfMemory;
    }
}

int CFerlo::FinishProcess()
{
    if (state != collecting)
        return ferloStatusFeaturesReady;
    try
    {
        frontEnd->Finish();
    }
    catch (const std::bad_alloc&)
    {
        return ferloStatusOutOfMemory;
    }
    // Reached only when Finish succeeds; running out of memory leaves the state at collecting.
    // From here on Process refuses further audio.
    state = featuresReady;
    return ferloStatusOk;
}

// Can be called again with another beat grid or changed settings without feeding the audio again,
// as the chroma is computed afresh from the front end each time.
int CFerlo::SetBeatGrid (CMettraResultIf* beatGrid)
{
    if (! hasFeatures())
        return ferloStatusNoFeatures;
    try
    {
        std::unique_ptr<const CTimeSeries<float>> chroma = frontEnd->ComputeChroma();
        // Frees the old decoder before the new one is built, so the two are not in memory
        // together.
        decoder.reset();
        // The frame count has to be read before the next statement moves chroma away. The new
        // mapper stays local until decode returns, so the member never holds a half-decoded one.
        auto newDecoder = std::make_unique<Chromagram2ChordSequenceMapper> (chroma->GetNumFrames(), mode, dictionary.get());
        newDecoder->decode (std::move (chroma), 0, 12, trebleWeight, beatGrid, key, keyWeight);
        decoder = std::move (newDecoder);
    }
    catch (const std::bad_alloc&)
    {
        // Steps back from decoded, if an earlier call got that far, so that buildResult refuses
        // until decoding succeeds.
        state = featuresReady;
        return ferloStatusOutOfMemory;
    }
    state = decoded;
    return ferloStatusOk;
}

int CFerlo::GetResult (FerloResultIf* result, bool mergeSimilar)
{
    return buildResult (result, mergeSimilar, true);
}

int CFerlo::GetChords (FerloResultIf* result, bool mergeSimilar)
{
    return buildResult (result, mergeSimilar, false);
}

int CFerlo::buildResult (FerloResultIf* result, bool mergeSimilar, bool withAlternatives)
{
    if (state != decoded || decoder == nullptr)
        return ferloStatusNotDecoded;
    // The cast yields null both for a null result and for another implementation of the interface,
    // so one test covers both.
    auto* concrete = dynamic_cast<FerloResult*> (result);
    if (concrete == nullptr)
        return ferloStatusInvalidArgument;
    decoder->buildResult (*concrete, mergeSimilar, withAlternatives);
    return ferloStatusOk;
}

int CFerlo::GetTuningFrequency (float* hertz)
{
    if (! hasFeatures())
        return ferloStatusNoFeatures;
    if (hertz == nullptr)
        return ferloStatusInvalidArgument;
    *hertz = frontEnd->GetTuningFrequency();
    return ferloStatusOk;
}

void CFerlo::GetDataChunk (void* destination)
{
    if (! hasFeatures() || destination == nullptr)
        return;
    FerloDataChunk::write (*frontEnd, destination);
}

void CFerlo::TakeDataChunk (void* destination)
{
    if (! hasFeatures() || destination == nullptr)
        return;
    // Unlike GetDataChunk, this gives up the decoded chords and leaves the object emptied; a
    // successful SetDataChunk makes it usable for decoding again.
    decoder.reset();
    FerloDataChunk::take (*frontEnd, destination);
    state = emptied;
}

std::int64_t CFerlo::GetDataChunkSize()
{
    if (! hasFeatures())
        return 0;
    return FerloDataChunk::getSize (*frontEnd);
}

int CFerlo::SetDataChunk (const void* data, unsigned sizeInBytes)
{
    // Accepted in whatever state the object is in. A rejected chunk leaves state and decoder as
    // they were; an accepted one drops the old chords, so SetBeatGrid must run before results can
    // be read.
    if (! FerloDataChunk::read (*frontEnd, data, sizeInBytes))
        return ferloStatusChunkRejected;
    decoder.reset();
    state = featuresReady;
    return ferloStatusOk;
}
