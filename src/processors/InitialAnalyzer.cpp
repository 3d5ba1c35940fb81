#include "processors/InitialAnalyzer.h"

#include "kit/MessageThread.h"
#include "model/AudioFormatReaderFactory.h"
#include "processors/AnalysisAdapters.h"
#include "processors/AudioFileBlockProvider.h"
#include "processors/NormalizationSpectrumProcessor.h"
#include "processors/PlausibleLength.h"
#include "processors/RmsProcessor.h"
#include "processors/SpectrogramProcessor.h"
#include "processors/WaveformProcessor.h"

#include <algorithm>
#include <thread>

namespace velmora::Lirado
{
namespace
{
using BlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

constexpr int blockSizeInFrames = 1024;
constexpr int spectrogramFftLength = 4096;
constexpr int spectrogramHop = 1024;
constexpr int normalizationFftLength = 1024;

/** Threads in all for the chord recogniser's and the key detection's frame analysis and the beat
    tracker, the heaviest processors: with a thread each they would set the pace of the whole job while
    other cores wait. */
int chordThreadCount() { return std::clamp (static_cast<int> (std::thread::hardware_concurrency()) * 3 / 8, 1, 3); }
int keyThreadCount() { return std::clamp (static_cast<int> (std::thread::hardware_concurrency()) / 4, 1, 2); }
/** The beat tracker's bar analysis of each window beside its onset stage. */
int beatTrackerThreadCount() { return std::thread::hardware_concurrency() >= 4 ? 2 : 1; }

juce::String makeLocationMessage (const juce::String& errorKey, const juce::URL& location)
{
    return juce::translate (errorKey) + ": '" + location.toString (false) + "'";
}

/** The number of frames to read from `reader`, or -1 when the reader cannot be a song: no sample
    rate, no channel, no frame, or a length its file cannot hold. */
juce::int64 findReadableLength (const juce::AudioFormatReader* reader)
{
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return -1;

    // A reader over a stream knows how many bytes stand behind its announced length.
    if (reader->input != nullptr)
    {
        const auto plausible = findPlausibleLengthInSamples (*reader, *reader->input);
        return plausible > 0 ? plausible : -1;
    }

    return reader->lengthInSamples;
}

/** Builds the block processor with the nine processors over `reader` and runs it. Returns how the run
    ended. */
BlockProcessor::Outcome analyse (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 lengthInSamples,
                                 InitialAnalyzer::AnalysisResult& result, const CancellationToken& token,
                                 const InitialAnalyzer::JobHooks& hooks)
{
    const auto sampleRate = reader->sampleRate;
    const auto numChannels = static_cast<int> (reader->numChannels);

    // The key-ready event outlives the block processor, whose adapters point at it.
    juce::WaitableEvent keyReady;
    auto provider = std::make_unique<AudioFileBlockProvider> (std::move (reader), blockSizeInFrames, lengthInSamples);
    BlockProcessor blockProcessor (std::move (provider));

    const auto add = [&] (std::unique_ptr<BlockProcessor::Processor> processor, const char* name)
    {
        if (hooks.wrapProcessor)
            processor = hooks.wrapProcessor (std::move (processor), name);
        blockProcessor.addProcessor (std::move (processor));
    };

    add (std::make_unique<RmsProcessor> (result.level), "level");

    auto keyAdapter = std::make_unique<Processors::Quiral> (std::make_unique<KeyDetector> (sampleRate, numChannels, keyThreadCount()),
                                                            result.tuningAndKey, keyReady, result.intermediateResults);
    keyAdapter->onFinishing = hooks.onFinishing;
    add (std::move (keyAdapter), "key");

    auto beatsProcessor = std::make_unique<BeatsSectionsAndChordsProcessor> (sampleRate, numChannels,
                                                                             static_cast<juce::uint64> (lengthInSamples));
    auto feeders = beatsProcessor->enableParallelProcessing (chordThreadCount(), beatTrackerThreadCount());
    add (std::make_unique<Processors::BeatsSectionsAndChords> (std::move (beatsProcessor), result.beatsSectionsAndChords, keyReady,
                                                               result.intermediateResults, result.tuningAndKey, token),
         "beatsSectionsAndChords");
    add (std::move (feeders.MettraProc), "beatTracker");
    add (std::move (feeders.ostinelProc), "barsAndSections");
    add (std::move (feeders.ferloProc), "chords");

    add (std::make_unique<SpectrogramProcessor> (sampleRate, spectrogramFftLength, spectrogramHop, result.spectrogram, lengthInSamples),
         "spectrogram");
    add (std::make_unique<NormalizationSpectrumProcessor> (normalizationFftLength, sampleRate, result.normalizationSpectrum),
         "normalizationSpectrum");
    add (std::make_unique<WaveformProcessor> (sampleRate, result.waveform, lengthInSamples), "waveform");

    return blockProcessor.process (token);
}
} // namespace

void runFileAnalysisJob (AudioFormatReaderFactory& readerFactory, CancellationToken cancellationToken,
                         const std::function<void (InitialAnalyzer::AnalysisResult&&)>& onFinished,
                         const InitialAnalyzer::JobHooks& hooks)
{
    InitialAnalyzer::AnalysisResult result;
    bool completed = false;
    juce::URL location;

    try
    {
        location = readerFactory.getFile();
        auto reader = readerFactory.createWorkingCopyReader();
        const auto lengthInSamples = findReadableLength (reader.get());

        if (lengthInSamples <= 0)
        {
            reader.reset();
            result.status = juce::Result::fail (makeLocationMessage ("errorCouldNotOpenFile", location));
            completed = true;
        }
        else
        {
            completed = analyse (std::move (reader), lengthInSamples, result, cancellationToken, hooks)
                        == BlockProcessor::Outcome::completed;
        }
    }
    catch (...)
    {
        completed = false;
    }

    // A run that stopped half-way must not pass for a finished analysis.
    if (! completed)
        result.status = juce::Result::fail (makeLocationMessage ("errorCouldNotAnalyzeFile", location));

    // Let go of the token before anything waits for the message thread: the token's owner may be
    // waiting for it there.
    const auto cancelled = cancellationToken.isCancellationRequested();
    cancellationToken = {};

    if (cancelled || ! onFinished)
        return;

    try
    {
        callOnMessageThreadAndWait ([&] { onFinished (std::move (result)); });
    }
    catch (...)
    {
        // The message loop has stopped (nobody is left to take the record), or the callback threw on
        // the message thread; either way the record is dropped here.
    }
}

void analyzeAudioFile (juce::ThreadPool& pool, AudioFormatReaderFactory& readerFactory, CancellationToken cancellationToken,
                       std::function<void (InitialAnalyzer::AnalysisResult&&)> onFinished)
{
    if (! onFinished)
        return; // the token goes with this call

    auto* factory = &readerFactory;
    pool.addJob ([factory, token = std::move (cancellationToken), callback = std::move (onFinished)]() mutable
                 { runFileAnalysisJob (*factory, std::move (token), callback); });
}
} // namespace velmora::Lirado
