/*
 * Declares the recogniser that owns a front end, a chord decoder and a dictionary, and keeps the
 * weights, key and mode as settings beside them. An integer state records how far the work has
 * come: frames are collected, features become ready, chords are decoded, and TakeDataChunk can
 * leave the object emptied. Methods that need features can ask hasFeatures instead of testing the
 * pointers.
 */
#pragma once

#include "dsp/harmony/Chromagram2ChordSequenceMapper.h"
#include "dsp/harmony/FerloDictionary.h"
#include "dsp/harmony/FerloFrontEnd.h"
#include "dsp/harmony/FerloIf.h"

#include <memory>

/** The chord recogniser behind FerloIf (see there): front end, decoder, settings and state. */
class CFerlo final : public FerloIf
{
public:
    /** Throws std::invalid_argument ("fSampleRate", "iFileSizeInFrames", "iNumOfChannels") and
        std::bad_alloc. Allocates. */
    CFerlo (float sampleRate, int fileSizeInFrames, int numChannels);

    int SetTuningFrequency (float hertz) override;
    int SetKey (FerloGlobals::Key key, float weight) override;
    int SetBassWeight (float weight) override;
    int SetMode (int mode) override;
    int GetMode() override { return mode; }
    int SetDictionary (FerloDictionaryIf* dictionary) override;
    int Process (float** channels, int numFrames) override;
    int FinishProcess() override;
    int SetNumThreads (int numThreads) override;
    int SetBeatGrid (CMettraResultIf* beatGrid) override;
    int GetResult (FerloResultIf* result, bool mergeSimilar) override;
    int GetChords (FerloResultIf* result, bool mergeSimilar) override;
    int GetTuningFrequency (float* hertz) override;
    void GetDataChunk (void* destination) override;
    void TakeDataChunk (void* destination) override;
    std::int64_t GetDataChunkSize() override;
    int SetDataChunk (const void* data, unsigned sizeInBytes) override;

    /** The state: 0 collecting, 1 features ready, 2 decoded, 3 emptied by TakeDataChunk. */
    [[nodiscard]] int getState() const noexcept { return state; }

    /** The front end (feature series and tuning). */
    [[nodiscard]] const FerloFrontEnd& getFrontEnd() const noexcept { return *frontEnd; }

private:
    int buildResult (FerloResultIf* result, bool mergeSimilar, bool withAlternatives);

    enum State : int
    {
        collecting = 0,
        featuresReady = 1,
        decoded = 2,
        emptied = 3
    };

    /* The two states are named one by one because emptied has the highest number: a test such as
       state >= featuresReady would also accept an object whose data has been taken. */
    [[nodiscard]] bool hasFeatures() const noexcept { return state == featuresReady || state == decoded; }

    std::unique_ptr<FerloFrontEnd> frontEnd;
    std::unique_ptr<Chromagram2ChordSequenceMapper> decoder;
    int mode = 1;
    /* The decoder reads a dictionary only in its constructor, and only for mode 2. */
    std::unique_ptr<FerloDictionary> dictionary;
    /* In the decoder's score the bass gets the remainder, so 0.65 here leaves 0.35 for it. */
    float trebleWeight = 0.65f;
    /* Zero lies below the decoder's keyWeightThreshold, so no key prior is built from this
       default. */
    float keyWeight = 0.f;
    FerloGlobals::Key key;
    int state = collecting;
};
