#pragma once

class WaveformContainer;

/** The coloured-waveform extractor's interface: feed multichannel audio block by block, finish, read the
    waveform summary. Status codes: 0 success, 2 invalid arguments, 3 already finished.
    One thread at a time. */
class HuestripIf
{
public:
    /** Status codes of the operations. */
    enum : int
    {
        kSuccess = 0,
        kInvalidArguments = 2,
        kAlreadyFinished = 3
    };

    /** Consumes `numFrames` frames of every channel (one pointer per channel, each to that many floats)
        and appends one waveform sample per complete block; frames of an unfinished block are kept for the
        next call. 2 for a null array or a negative count, 3 after Finish (nothing consumed). Zero frames
        are allowed. Allocates only as the summary grows. */
    virtual int Process (float** channels, int numFrames) = 0;

    /** Turns the kept frames (fewer than one block) into a last, shorter waveform sample and ends the
        stream; 3 when already finished. */
    virtual int Finish() = 0;

    /** The summary so far (owned by the extractor, valid while it lives). */
    virtual const WaveformContainer* GetResult() const = 0;

    virtual ~HuestripIf() = default;
};
