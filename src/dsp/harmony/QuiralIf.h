#pragma once

#include "dsp/harmony/QuiralResultIf.h"

#include <string>

/** Status codes of the key detection library. */
enum : int
{
    quiralStatusOk = 0,
    quiralStatusOutOfMemory = 1,
    quiralStatusInvalidArgument = 2
};

/** Key and tuning detection: feed the whole song block by block (Process), then ask for the tuning
    frequency and the 24 major and minor keys ranked by score (GetResult). The song is mixed to mono,
    resampled to 11025 Hz and analysed in blocks of about 371 ms every 46 ms; see KeyAnalysisChain and
    KeyDictionary for the algorithm.

    Create with CreateInstance, destroy with DestroyInstance. No locks, no threads: one thread at a time
    per instance. Creation allocates; Process does not; GetResult allocates the result. */
class QuiralIf
{
public:
    /** Creates a detector for `sampleRate` Hz input with `numChannels` channels into `instance`; returns
        0, 1 (out of memory) or 2 (invalid argument: numChannels <= 0, or a sample rate that is not
        positive and finite). On 1 and 2 nothing is created and `instance` is not written. Initialises the
        vector-operation table. [any thread] Allocates. */
    static int CreateInstance (QuiralIf*& instance, float sampleRate, int numChannels);

    /** Deletes `instance` (if any) and sets it to null. [any thread] */
    static void DestroyInstance (QuiralIf*& instance);

    /** 3, 0, 6 and 27672 for parts 0 to 3 (major, minor, patch, build); 0 for any other part. */
    static int GetVersion (int part) noexcept;

    /** "Jun 17 2021". */
    static std::string GetBuildDate();

    virtual ~QuiralIf() = default;

    /** 16384: the largest block Process takes. */
    virtual int GetMaxNumOfFrames() = 0;

    /** Appends one block of numFrames frames (one pointer per channel) to the analysis; returns 0, or 2
        (nothing processed) when numFrames is outside 0..16384 or channels is null. Does not allocate. */
    virtual int Process (float** channels, int numFrames) = 0;

    /** Computes the tuning estimate and the ranked keys over everything processed so far with key
        template set `profileSet` (0 or 1; the song analysis uses 1) and stores them in `result`,
        replacing what it held. The analysis continues: more blocks may follow. Returns &result. Throws
        std::invalid_argument ("iProfileSet") for another set before anything is built, and
        std::bad_alloc (state unchanged). Allocates. */
    virtual QuiralResultIf* GetResult (QuiralResultIf& result, int profileSet) = 0;

    /** Analyses on `numThreads` threads in all (1 by default, at most 16); the results stay bit for bit
        those of one thread. Call before the first Process. Returns 0, or 1 when the threads cannot be had
        (the detector then keeps one thread). Allocates. */
    virtual int SetNumThreads (int numThreads) = 0;
};
