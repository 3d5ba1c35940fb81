#pragma once

#include "dsp/harmony/FerloDictionary.h"
#include "dsp/harmony/FerloGlobals.h"
#include "dsp/harmony/FerloResult.h"

#include <cstdint>
#include <string>

class CMettraResultIf;

/** Result codes of the chord recognition library. */
enum : int
{
    ferloStatusOk = 0,
    ferloStatusOutOfMemory = 1,
    ferloStatusInvalidArgument = 2,
    ferloStatusFeaturesReady = 3,     ///< Process or FinishProcess after the features are ready
    ferloStatusNoFeatures = 5,        ///< SetBeatGrid or GetTuningFrequency before the features are ready
    ferloStatusNotDecoded = 6,        ///< GetResult before a successful SetBeatGrid
    ferloStatusChunkRejected = 7      ///< SetDataChunk refused the chunk
};

/** Chord recognition: stream a whole song in (Process, FinishProcess), give the key, tuning and beat grid,
    decode (SetBeatGrid) and read the chords (GetResult). The compact feature frames of the song can be
    saved (GetDataChunk) and restored into a fresh instance (SetDataChunk) to decode again without audio.

    States: 0 collecting audio (after CreateInstance), 1 features ready (FinishProcess or an accepted chunk),
    2 decoded (SetBeatGrid), 3 emptied (TakeDataChunk: as 1 for Process and FinishProcess, as 0 for the
    rest, until a chunk is accepted). The setters act at the next SetBeatGrid. See the codes above.

    Create with CreateInstance, destroy with DestroyInstance. No locks, no threads: one thread at a time.
    Creation allocates; Process allocates only when the song is longer than announced. */
class FerloIf
{
public:
    /** Creates an instance for `sampleRate` Hz, a song of `fileSizeInFrames` frames (sizes the feature
        store, does not limit the input) and `numChannels` channels: 0; 1 out of memory (also when the
        resampler cannot be built); 2 invalid argument (sample rate not positive and finite, size below 1,
        channels below 1). On 1 and 2 `out` is not written. Initialises the vector-operation table.
        [any thread] Allocates. */
    static int CreateInstance (FerloIf*& out, float sampleRate, int fileSizeInFrames, int numChannels);

    /** Deletes `instance` (if any) and sets it to null. [any thread] */
    static void DestroyInstance (FerloIf*& instance);

    /** 1, 4, 2 and 27672 for parts 0 to 3; 0 for any other part. */
    static int GetVersion (int part) noexcept;

    /** "Jun 17 2021". */
    static std::string GetBuildDate();

    virtual ~FerloIf() = default;

    /** Tuning frequency (Hz of A4) for the chroma: 0 when within 440 x 2^(+-1/24), else 2 and unchanged.
        FinishProcess replaces it by its own estimate. */
    virtual int SetTuningFrequency (float hertz) = 0;

    /** Key and its weight (0..1; 0.038 in the application) for the key prior: 0, or 2 (nothing stored). */
    virtual int SetKey (FerloGlobals::Key key, float weight) = 0;

    /** Weight of the bass chroma (0..1, default 0.35): 0, or 2 (unchanged). */
    virtual int SetBassWeight (float weight) = 0;

    /** Mode 0 (major and minor triads) or 1 (triads, seventh and sixth chords; the default): 0. Any other
        mode (2 is chosen by SetDictionary only) gives 2. */
    virtual int SetMode (int mode) = 0;

    /** The mode in use: 0, 1, or 2 after SetDictionary. */
    virtual int GetMode() = 0;

    /** Decodes with a copy of the caller's chord list from now on (the no-chord is added with weight 0.5
        when missing) and sets mode 2: 0; 2 for a null dictionary. Allocates. */
    virtual int SetDictionary (FerloDictionaryIf* dictionary) = 0;

    /** Analyses a block of numFrames (0..16384) frames, one pointer per channel: 0; 2 for a frame count
        outside 0..16384 or null channels (nothing consumed); 3 once the features are ready; 1 out of memory. */
    virtual int Process (float** channels, int numFrames) = 0;

    /** Analyses what is left and estimates the tuning frequency; state 1: 0; 3 once the features are ready;
        1 out of memory. */
    virtual int FinishProcess() = 0;

    /** Decodes the chords with the current settings; `beatGrid` (may be null: chords change at any frame)
        is read during the call only. 0 (state 2); 5 before the features are ready; 1 out of memory. */
    virtual int SetBeatGrid (CMettraResultIf* beatGrid) = 0;

    /** Appends the decoded chords (merged where neighbours share their triad when mergeSimilar) to `result`,
        an object of FerloResultIf::CreateInstance: 0; 6 before decoding; 2 for another kind of result
        object. Allocates. */
    virtual int GetResult (FerloResultIf* result, bool mergeSimilar) = 0;

    /** As GetResult, without the alternatives: every entry's list of alternatives stays empty. The entries
        are those GetResult gives, bit for bit; only the alternatives' scores, the bulk of a long song's
        result and of the time it takes, are not computed. Allocates. */
    virtual int GetChords (FerloResultIf* result, bool mergeSimilar) = 0;

    /** Writes the tuning frequency in use (0 when none) to *hertz: 0; 5 before the features are ready;
        2 for a null pointer. */
    virtual int GetTuningFrequency (float* hertz) = 0;

    /** Writes the data chunk (GetDataChunkSize bytes) to `destination` once the features are ready;
        nothing before, or for a null destination. Allocates nothing. */
    virtual void GetDataChunk (void* destination) = 0;

    /** Writes the data chunk as GetDataChunk does, and lets go of the feature frames while writing them (a
        long song's frames and its chunk are then never both held whole) and of the decoded chords: state
        3 afterwards. Nothing before the features are ready, or for a null destination. Allocates nothing. */
    virtual void TakeDataChunk (void* destination) = 0;

    /** Size of the data chunk in bytes: 24 + 4 (N (1 + P + B) + P + B); 0 before the features are ready. */
    virtual std::int64_t GetDataChunkSize() = 0;

    /** Reads a data chunk, replacing the feature frames and taking its tuning frequency when in range:
        0 (state 1), or 7 (nothing changed) for a damaged chunk. Allocates. */
    virtual int SetDataChunk (const void* data, unsigned sizeInBytes) = 0;

    /** Analyses the frames on `numThreads` threads in all (1 by default, at most 16); the features stay
        bit for bit those of one thread. Call before the first Process. Returns 0, or 1 when the threads
        cannot be had (the recogniser then keeps one thread). Allocates. */
    virtual int SetNumThreads (int numThreads) = 0;
};
