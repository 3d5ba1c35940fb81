#pragma once

class CPitchMarksIf;

/** PSOLA analysis: turns a multichannel input stream into analysis marks (see CPitchMarksIf), roughly one
    per signal period, found by cross-correlating the mono mix with itself half an analysis window later.

    Create through CreateInstance, which also puts a mark at position 0 into an empty store; feed input with
    Process (and Skip where there is no input to analyse), Flush at the end of the stream, Reset at a seek.
    The store is not owned and must outlive the analysis. No locking: one thread at a time (the audio
    thread of the time-stretch core); only creation allocates. */
class CPSOLAAnalysisIf
{
public:
    /** Status codes. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001,
        statusInvalidArgument = 5000003
    };

    /** Creates the analysis writing to `marks` for input at sampleRate (Hz, below 512000) with numChannels
        channels (1 .. 64). Only the automatic frame size (-1), no pitch tracking (tracked 0) and kind 1
        exist: anything else gives 5000003, as do a null store or an invalid rate or channel count.
        capacity is the mono input buffer in frames (0: the default of the sample-rate band; raised to at
        least four analysis frames). out is null first; 0, or 1000001 when memory cannot be had.
        [any thread] Allocates. */
    static int CreateInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, float sampleRate, int frameSize,
                               int numChannels, int tracked, int kind, int capacity);
    /** Deletes p (may be null); 0. [any thread] */
    static int DestroyInstance (CPSOLAAnalysisIf* p);

    virtual ~CPSOLAAnalysisIf() = default;

    /** Back to the state after creation; the store is emptied and gets a mark at 0. Returns 0.
        [owner thread] Does not allocate. */
    virtual int Reset() = 0;
    /** Appends the plain sum of the channels (null: numFrames zeros) and analyses as far as the buffer
        allows. Input beyond the free space is taken in pieces between analysis cycles. Returns 0, or 1000001
        when the mark store was full and frames had to be dropped. [owner thread] Does not allocate. */
    virtual int Process (float** channels, int numFrames) = 0;
    /** Moves the last mark on by the skip length and adds a mark there with all values 0. Returns 0.
        [owner thread] Does not allocate. */
    virtual int Skip() = 0;
    /** Analyses what is buffered (padding with zeros), removes marks at or beyond the true end of the input
        and ends the store with a mark exactly there. Returns 0. [owner thread] Does not allocate. */
    virtual int Flush() = 0;
    /** Frames the input buffer can still take. */
    virtual int GetFreeSpace() = 0;
};

/** The analysis interface of the enhanced variant (no further operations in this system). */
class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
};
