#pragma once

#include "FakeReaderFactory.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/FocusProcessor.h"
#include "engine/LimiterProcessor.h"
#include "model/AudioFormatReaderFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado::bench
{
/** Opens one WAV file for both readers (the document's factory in the program); the engine tests' own. */
using WavFileReaderFactory = test::FakeReaderFactory;

/** The song chain of the engine's graph: file player, focus, limiter, run in that order on one block. */
struct SongChain
{
    /** Prepared for `sampleRate` and `blockSize`; the focus's latency and the limiter's look-ahead (0.01 s,
        which the limiter does not report to the graph) summed in `latencyInFrames`. */
    SongChain (AudioFormatReaderFactory& factory, double sampleRate, int blockSize)
    {
        player.setSource (&factory);
        player.prepareToPlay (sampleRate, blockSize);
        focus.prepareToPlay (sampleRate, blockSize);
        limiter.prepareToPlay (sampleRate, blockSize);
        latencyInFrames = focus.getLatencySamples() + static_cast<int> (0.01 * sampleRate);
    }

    void process (juce::AudioBuffer<float>& block) noexcept
    {
        block.clear();
        player.processBlock (block, midi);
        focus.processBlock (block, midi);
        limiter.processBlock (block, midi);
    }

    FilePlayerProcessor player;
    FocusProcessor focus;
    LimiterProcessor limiter;
    juce::MidiBuffer midi;
    int latencyInFrames = 0;
};
} // namespace velmora::Lirado::bench
