#pragma once

#include "musictheory/Frequency.h"
#include "musictheory/Key.h"

#include <juce_audio_basics/juce_audio_basics.h>

class QuiralIf;
class QuiralResultIf;
class CandidateKey;

namespace velmora::Lirado
{
/** Where the key detection writes its outcome: the song's tuning frequency followed by its key. */
struct TuningAndKey
{
    /** 440 Hz until a tuning has been found, so that every record carries a usable tuning. */
    MusicTheory::Frequency tuningFrequency { 440.0 };
    /** No key (tonic none, major) until a key has been found. */
    MusicTheory::Key key { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
};

/** The key and tuning detection of one song: owns one instance of the key detection library for the
    song's sample rate and channel count, feeds it every block and turns its best candidate into the
    song's key (named with sharps) and its tuning estimate into the song's tuning frequency.
    Used by one thread at a time. */
class KeyDetector
{
public:
    /** Creates the library instance, analysing on `numThreads` threads in all (1: only the thread of
        process; the key is the same with any count). Throws AnalysisStatusError when it cannot be created
        (no channel, a sample rate that is not positive, no memory). Allocates. */
    KeyDetector (double sampleRate, int numChannels, int numThreads = 1);
    ~KeyDetector();

    KeyDetector (const KeyDetector&) = delete;
    KeyDetector& operator= (const KeyDetector&) = delete;

    /** Feeds one block (at most 16384 frames, the channel count given at creation). Throws
        AnalysisStatusError when the library refuses it. [analysis thread] No allocation. */
    void process (const juce::AudioBuffer<float>& block);

    /** Writes the tuning frequency and the key found in everything fed so far into `output`. Without a
        block loud enough to analyse the key is (none, major); the tuning is then 440 Hz. May be called
        again with the same outcome. [analysis thread] Allocates. */
    void getResult (TuningAndKey& output);

    /** The key of a library candidate: major for isMinor 0, minor otherwise, the tonic named with a
        sharp where it is a black key (chroma 6 major is F sharp major). Throws for a chroma index outside
        0..11. */
    static MusicTheory::Key toKey (const CandidateKey& candidate);

private:
    QuiralIf* instance = nullptr;
};
} // namespace velmora::Lirado
