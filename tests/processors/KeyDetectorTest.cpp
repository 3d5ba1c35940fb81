// The key detection of the analysis: naming of the library's candidates and the outcome for silence.

#include "dsp/harmony/CandidateKey.h"
#include "processors/KeyDetector.h"
#include "processors/ThrowIfError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace MusicTheory = velmora::MusicTheory;
using velmora::Lirado::KeyDetector;
using velmora::Lirado::TuningAndKey;

// The chroma index counts semitones up from C, so 6 is F sharp and 11 is B. The type is held as a
// pointer to one of the shared KeyType constants.
struct CandidateCase
{
    int chromaIndex;
    int isMinor;
    MusicTheory::PitchClass tonic;
    const MusicTheory::KeyType* type;
};

TEST (KeyDetector, NamesBlackKeyTonicsWithSharps)
{
    const CandidateCase cases[] = {
        { 6, 0, MusicTheory::PitchClass::FSharp, &MusicTheory::KeyType::major },
        { 3, 1, MusicTheory::PitchClass::DSharp, &MusicTheory::KeyType::minor },
        { 0, 0, MusicTheory::PitchClass::C, &MusicTheory::KeyType::major },
        { 11, 0, MusicTheory::PitchClass::B, &MusicTheory::KeyType::major },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "chroma " << c.chromaIndex << ", isMinor " << c.isMinor);
        EXPECT_EQ (KeyDetector::toKey (CandidateKey (c.chromaIndex, c.isMinor)), MusicTheory::Key (c.tonic, *c.type));
    }
}

TEST (KeyDetector, SilenceGivesNoKeyAndStandardTuning)
{
    KeyDetector detector (44100.0, 2);
    juce::AudioBuffer<float> silence (2, 1024);
    silence.clear();
    // 200 blocks of 1024 frames make 204800 frames, about 4.6 s of silence at 44100 Hz.
    for (int i = 0; i < 200; ++i)
        detector.process (silence);

    TuningAndKey output;
    // The output starts with values that differ from the expected ones in tonic, type and
    // frequency, so a getResult that left it untouched would fail the checks below.
    output.tuningFrequency = MusicTheory::Frequency (0.0);
    output.key = MusicTheory::Key (MusicTheory::PitchClass::C, MusicTheory::KeyType::minor);
    detector.getResult (output);

    EXPECT_EQ (output.key, MusicTheory::Key (MusicTheory::PitchClass::none, MusicTheory::KeyType::major));
    EXPECT_NEAR (output.tuningFrequency.getHz(), 440.0, 1e-3);
}

TEST (KeyDetector, FindsTheKeyOfAnAMinorTriadAndAsksTwiceWithTheSameOutcome)
{
    constexpr double sampleRate = 44100.0;
    KeyDetector detector (sampleRate, 1);
    juce::AudioBuffer<float> block (1, 1024);
    const double frequencies[] = { 220.0, 261.63, 329.63, 110.0 };
    // The frame count runs on across blocks. Restarting it for each block would break the phase of
    // the sines every 1024 frames and add clicks to the chord.
    juce::int64 frame = 0;
    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++frame)
        {
            // Four sines of amplitude 0.1 sum to at most 0.4, well inside full scale.
            double sample = 0.0;
            for (const auto f : frequencies)
                sample += 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * f * static_cast<double> (frame) / sampleRate);
            block.setSample (0, i, static_cast<float> (sample));
        }
        detector.process (block);
    }

    // Two separate outputs show that asking for the result does not change what the next call
    // gives.
    TuningAndKey first, second;
    detector.getResult (first);
    detector.getResult (second);

    EXPECT_EQ (first.key, second.key);
    EXPECT_EQ (first.tuningFrequency, second.tuningFrequency);
    EXPECT_NEAR (first.tuningFrequency.getHz(), 440.0, 5.0);
    const auto tonic = first.key.getTonic();
    // A minor and C major are relative keys with the same seven notes, so the triad may be read as
    // either one.
    EXPECT_TRUE (first.key == MusicTheory::Key (MusicTheory::PitchClass::A, MusicTheory::KeyType::minor)
                 || first.key == MusicTheory::Key (MusicTheory::PitchClass::C, MusicTheory::KeyType::major))
        << tonic.getName();
}

TEST (KeyDetector, CreationFailureAndRefusedBlocksThrow)
{
    EXPECT_THROW (KeyDetector (44100.0, 0), velmora::AnalysisStatusError);
    EXPECT_THROW (KeyDetector (0.0, 2), velmora::AnalysisStatusError);

    KeyDetector detector (44100.0, 1);
    // The block is one frame longer than 16384 and has the detector's channel count, so its length
    // is what gets it refused.
    juce::AudioBuffer<float> tooLong (1, 16385);
    tooLong.clear();
    EXPECT_THROW (detector.process (tooLong), velmora::AnalysisStatusError);
}
} // namespace
