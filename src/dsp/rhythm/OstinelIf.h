#pragma once

#include "dsp/rhythm/OstinelResultIf.h"

#include <cstdint>

class CMettraResultIf;

/** The bar and beat grid library: listens to a whole song once (Process, FinishProcess), keeping compact
    feature frames (loudness, bass energy and 26 cepstral coefficients at 11025 Hz, hop 512, window 4096),
    and afterwards, given a beat grid, estimates the first downbeat and divides the song into labelled
    sections by self-similarity novelty (Analyse). The frames can be saved and restored as a data chunk
    (big-endian 32-bit words) so that Analyse can run again without the audio.

    Operations return the codes of OstinelCodes. Nothing is thrown through the interface except
    std::bad_alloc from Process, FinishProcess, Analyse and the chunk operations when memory runs out.
    An instance keeps no locks and starts no threads: one thread at a time. */
class OstinelIf
{
public:
    /** Sets `out` to null, allocates an instance into it and initialises it for sampleRate (Hz) and
        numChannels: 0; 2 when the sample rate is not a finite number of at least 1 Hz or numChannels < 1;
        3 when the FFT could not be made; 1 when memory runs out (`out` then holds the partly built
        instance, or null when the instance itself could not be allocated). An instance left in `out`
        belongs to the caller whatever the code. [any thread] Allocates. */
    static int CreateInstance (OstinelIf*& out, float sampleRate, int numChannels);

    /** Deletes `instance` and sets it to null: 0; 2 when it is null. [any thread] */
    static int DestroyInstance (OstinelIf*& instance);

    /** Version parts: 0 gives 1, 1 gives 1, 2 gives 3, 3 gives 27672, anything else 0. */
    static int GetVersion (int part);

    /** Feeds one block of numFrames frames, one pointer per channel; blocks of any size (splitting them
        internally as the resampler needs). 0; 3 when not initialised or when feeding has finished
        (FinishProcess, or features restored from a chunk). numFrames <= 0 or null data change nothing.
        [analysis thread] Allocates only when the frame store grows. */
    virtual int Process (const float* const* channelData, int numFrames) = 0;

    /** Turns what is left of the input into one last frame and marks the features ready: 0; 3 when not
        initialised or already finished; 7 after a successful Analyse. [analysis thread] */
    virtual int FinishProcess() = 0;

    /** Estimates the downbeat (unless keepDownbeat) and the sections for beatGrid (null, or a grid without
        beats: feature frames stand in for beats, every k-th frame of a long song so that at most 8192 do).
        The downbeat is always a beat of the grid's own metrical level (with an even number of marks per
        bar, a mark of the grid's downbeat's parity), and the grid's bar position stays unless the music
        shows another one by a clear margin. maxSegments > 0 replaces the stored limit (65536 at first)
        before anything else.
        0; 4 without features; 5 with too little material or an unusable beat grid (beats per bar below 1,
        first downbeat index outside the beats). On any failure the previous result stays.
        [analysis thread] Allocates. */
    virtual int Analyse (CMettraResultIf* beatGrid, bool keepDownbeat, int maxSegments) = 0;

    /** Beat index of the first downbeat found by the last successful Analyse; -1 before. */
    virtual int GetDownbeatIndex() = 0;

    /** The analysis unit that best matches the unit at `seconds` (as a float); -1.0 before an analysis. */
    virtual float GetMatchingUnit (float seconds) = 0;

    /** Start time in seconds of the unit in toSeconds' section that best matches the unit at fromSeconds;
        -1.0 before an analysis. */
    virtual float GetMatchingTime (float fromSeconds, float toSeconds) = 0;

    /** Copies the sections of the last successful Analyse into `result`: 0; 3 before; 2 for a null result
        or one not made by OstinelResultIf::CreateInstance. Allocates the result's rows. */
    virtual int GetResult (OstinelResultIf* result) = 0;

    /** Writes the data chunk (GetDataChunkSize bytes) to destination when the features are ready;
        otherwise writes nothing. Does not allocate. */
    virtual void GetDataChunk (void* destination) = 0;

    /** Size in bytes of the data chunk: 12 + 4 N (D + 1) for N frames of D values; 0 before the features
        are ready. */
    virtual std::int64_t GetDataChunkSize() = 0;

    /** Appends the frames of a data chunk and marks the features ready: 0; 6 (features not ready) when
        the chunk is shorter than 12 bytes, has the wrong magic word or a size that does not match its frame
        count; 3 when not initialised. Frames restored by an earlier chunk stay when a later one is refused,
        and no audio is taken after them. Allocates. */
    virtual int SetDataChunk (const void* data, unsigned sizeInBytes) = 0;

    /** Releases everything the instance owns. */
    virtual ~OstinelIf() = default;
};
