#include "engine/AudioLoopExporter.h"

#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace velmora::Lirado
{
namespace
{
constexpr int numChannels = 2;
constexpr int bitsPerSample = 24;
constexpr int outputBufferSizeInBytes = 16384;
// How often the wait for the settings looks at the token.
constexpr auto cancellationPollInterval = std::chrono::milliseconds (10);

juce::String makeCouldNotOpenMessage (const juce::String& path)
{
    return juce::translate ("errorCouldNotOpenFile") + ": " + path;
}

/** makeCouldNotOpenMessage with the system's reason, when there is one, on a line of its own. */
juce::String makeCouldNotOpenMessage (const juce::String& path, const juce::String& cause)
{
    auto message = makeCouldNotOpenMessage (path);

    if (cause.isNotEmpty())
        message << "\n" << cause;

    return message;
}

/** The message for a target that could not be written through `stream`: its path and, for a full disk,
    why. */
juce::String makeCouldNotWriteMessage (const juce::File& file, const Model::CheckedFileOutputStream& stream)
{
    auto message = makeCouldNotOpenMessage (file.getFullPathName());

    // The stream keeps the system's text for the errno of a failed write, or for a write cut short,
    // the text for a full disk when the volume is (all but) full.
    if (stream.getFailure() == juce::String (std::strerror (ENOSPC))
        || file.getParentDirectory().getBytesFreeOnVolume() < outputBufferSizeInBytes)
        message << "\n" << juce::translate ("errorDiskFull");
    else if (stream.getFailure().isNotEmpty())
        message << "\n" << stream.getFailure();

    return message;
}

juce::String describeLocation (const juce::URL& url)
{
    return url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (false);
}

/** The settings of one export and the song's reader, filled on the message thread and handed to the export's
    thread. Shared, so that a late message-thread call after an abandoned wait finds it alive. */
struct SettingsHandOver
{
    std::mutex lock;
    std::condition_variable taken;
    bool isTaken = false;
    bool isAbandoned = false;
    bool hasFailed = false; // the source threw
    AudioLoopExportSettings settings;
    std::unique_ptr<juce::AudioFormatReader> songReader;
    juce::String songPath;
};

/** Calls the source and opens the song's working copy, on the message thread, which owns the document. */
void takeSettings (SettingsHandOver& handOver, const AudioLoopExporter::SettingsSource& source)
{
    AudioLoopExportSettings settings;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String songPath;
    bool failed = false;

    // Whatever happens here, the export's thread must hear back.
    try
    {
        if (source)
            settings = source();

        if (! settings.isPlaying && settings.readerFactory != nullptr)
        {
            songPath = describeLocation (settings.readerFactory->getFile());
            reader = settings.readerFactory->createWorkingCopyReader();
        }
    }
    catch (...)
    {
        failed = true;
    }

    // The factory belongs to the document: the export's thread never sees it.
    settings.readerFactory = nullptr;

    const std::lock_guard<std::mutex> guard (handOver.lock);
    handOver.settings = settings;
    handOver.songReader = std::move (reader);
    handOver.songPath = songPath;
    handOver.hasFailed = failed;
    handOver.isTaken = true;
    handOver.taken.notify_all();
}

/** Runs a function at the end of the scope, also when an exception passes. */
template <typename Function>
class ScopeExit
{
public:
    explicit ScopeExit (Function&& functionToCall) : function (std::move (functionToCall)) {}
    ~ScopeExit() { function(); }

private:
    Function function;
};
} // namespace

//======================================================================================================
void AudioLoopExportSettings::readDocument (Model::Model& model)
{
    auto& file = model.getFile();
    const auto& engineState = file.engineState;
    isPlaying = engineState.isPlaying();
    const auto loop = engineState.loopBounds.get();
    loopStartInSeconds = loop.getStart().inSeconds();
    loopEndInSeconds = loop.getEnd().inSeconds();
    sampleRateInHz = file.sampleRate.get().getHz();
    readerFactory = file.getReaderFactory();
}

void AudioLoopExportSettings::readNodes (FilePlayerProcessor& filePlayer, FocusProcessor& focus, bool focusEnabled)
{
    isFocusEnabled = focusEnabled;
    stretchFactor = filePlayer.getStretchFactorParameter().get();
    pitchFactor = filePlayer.getPitchFactorParameter().get();
    focusFreqLowHz = focus.getFourthSeparationParameter().get();
    focusFreqHighHz = focus.getThirdSeparationParameter().get();
    focusAzimuthLeft = focus.getFirstSeparationParameter().get();
    focusAzimuthRight = focus.getSecondSeparationParameter().get();
    focusInvert = focus.getFifthSeparationParameter().get() ? 1.0f : 0.0f;
}

//======================================================================================================
/** Hands the file player the one reader that was opened on the message thread. */
class AudioLoopExporter::SingleReaderFactory : public AudioFormatReaderFactory
{
public:
    SingleReaderFactory (std::unique_ptr<juce::AudioFormatReader> readerToHand, juce::String songPath)
        : reader (std::move (readerToHand)), path (std::move (songPath))
    {
    }

    juce::URL getFile() const override { return juce::URL (juce::File (path)); }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override { return std::move (reader); }
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return nullptr; }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::String path;
};

AudioLoopExporter::AudioLoopExporter() { buffer.clear(); }

AudioLoopExporter::~AudioLoopExporter()
{
    filePlayer.setSource (nullptr);
}

juce::Result AudioLoopExporter::run (SettingsSource settingsSource, const juce::File& file, CancellationToken token)
{
    auto handOver = std::make_shared<SettingsHandOver>();
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        takeSettings (*handOver, settingsSource);
    }
    else
    {
        const bool posted = juce::MessageManager::callAsync ([handOver, source = std::move (settingsSource)]
                                                             {
                                                                 {
                                                                     const std::lock_guard<std::mutex> guard (handOver->lock);

                                                                     if (handOver->isAbandoned)
                                                                         return;
                                                                 }

                                                                 takeSettings (*handOver, source);
                                                             });

        if (! posted)
            return juce::Result::fail (makeCouldNotOpenMessage (file.getFullPathName()));

        // The message thread may itself be waiting for this export's token: wait for the settings or for
        // the cancellation, whichever comes first.
        std::unique_lock<std::mutex> guard (handOver->lock);

        while (! handOver->isTaken)
        {
            if (token.isCancellationRequested())
            {
                handOver->isAbandoned = true;
                return juce::Result::ok();
            }

            handOver->taken.wait_for (guard, cancellationPollInterval);
        }
    }

    if (handOver->hasFailed)
        return juce::Result::fail (makeCouldNotOpenMessage (file.getFullPathName()));

    const auto settings = handOver->settings;
    const bool focusEnabled = settings.isFocusEnabled;

    const ScopeExit cleanUp ([this, focusEnabled, &token]
                             {
                                 if (focusEnabled)
                                     focus.releaseResources();

                                 writer.reset(); // writes the header
                                 output.reset(); // closes the file
                                 filePlayer.releaseResources();
                                 filePlayer.setSource (nullptr);
                                 songSource.reset();
                                 token = CancellationToken();
                             });

    auto result = prepare (settings, std::move (handOver->songReader), handOver->songPath, file);

    if (result.wasOk())
        result = render (file, token, focusEnabled);

    return result;
}

juce::Result AudioLoopExporter::prepare (const AudioLoopExportSettings& settings,
                                         std::unique_ptr<juce::AudioFormatReader> songReader,
                                         const juce::String& songPath, const juce::File& file)
{
    if (settings.isPlaying)
        return juce::Result::fail ("Can't export while playing");

    // Without the song's audio the file would hold silence: refused before the target is touched.
    if (songReader == nullptr || ! (settings.sampleRateInHz > 0.0))
        return juce::Result::fail (makeCouldNotOpenMessage (songPath));

    errno = 0;

    if (! file.deleteFile())
        return juce::Result::fail (makeCouldNotOpenMessage (file.getFullPathName(), errno != 0 ? juce::String (std::strerror (errno)) : juce::String()));

    // A write the system takes only partly is written on, or fails the stream for good.
    auto stream = std::make_unique<Model::CheckedFileOutputStream> (file, outputBufferSizeInBytes);

    if (! stream->openedOk())
        return juce::Result::fail (makeCouldNotOpenMessage (file.getFullPathName(), stream->getFailure()));

    // The writer deletes the stream it is given: it gets one that forwards to the checked stream.
    auto forwarding = std::make_unique<Model::ForwardingOutputStream> (*stream);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> newWriter (
        wav.createWriterFor (forwarding.get(), settings.sampleRateInHz, numChannels, bitsPerSample, juce::StringPairArray(), 0));

    if (newWriter == nullptr)
        return juce::Result::fail (makeCouldNotOpenMessage (file.getFullPathName()));

    forwarding.release(); // the writer owns it now
    output = std::move (stream);
    writer = std::move (newWriter);

    const double rate = settings.sampleRateInHz;
    filePlayer.prepareToPlay (rate, blockSize);
    filePlayer.setNonRealtime (true);
    songSource = std::make_unique<SingleReaderFactory> (std::move (songReader), songPath);
    filePlayer.setSource (songSource.get());
    filePlayer.setLoopRange (juce::RelativeTime (settings.loopStartInSeconds), juce::RelativeTime (settings.loopEndInSeconds));
    filePlayer.getStretchFactorParameter() = settings.stretchFactor;
    filePlayer.getPitchFactorParameter() = settings.pitchFactor;

    if (settings.isFocusEnabled)
    {
        focus.prepareToPlay (rate, blockSize);
        focus.getFourthSeparationParameter() = settings.focusFreqLowHz;
        focus.getThirdSeparationParameter() = settings.focusFreqHighHz;
        focus.getFirstSeparationParameter() = settings.focusAzimuthLeft;
        focus.getSecondSeparationParameter() = settings.focusAzimuthRight;
        focus.getFifthSeparationParameter() = settings.focusInvert >= 0.5f;
    }

    filePlayer.setLooping (true);
    filePlayer.setPlaying (true);
    return juce::Result::ok();
}

juce::Result AudioLoopExporter::render (const juce::File& file, const CancellationToken& token, bool focusEnabled)
{
    std::int64_t framesToDrop = filePlayer.getLatencySamples() + (focusEnabled ? focus.getLatencySamples() : 0);

    const auto [start, end] = filePlayer.getLoopRange();
    const double framesOfLoop = static_cast<double> (filePlayer.getStretchFactorParameter().get())
                              * (end - start).inSeconds() * filePlayer.getSampleRate();
    std::int64_t framesToWrite = std::max<std::int64_t> (0, static_cast<std::int64_t> (framesOfLoop));

    // The last blocks only flush the processors' latency; the bound guards against a count that never
    // reaches 0.
    const std::int64_t maximumBlocks = (framesToDrop + framesToWrite) / blockSize + 2;

    for (std::int64_t block = 0; framesToWrite > 0 && block < maximumBlocks; ++block)
    {
        if (token.isCancellationRequested())
            break;

        buffer.clear();
        filePlayer.processBlock (buffer, midi);

        // The song's file stopped answering (a disk gone away): the player stops rather than play on in
        // silence, and the export ends with the song's file and the cause rather than as a finished loop.
        if (! filePlayer.isPlaying())
            if (const auto failure = filePlayer.getReadFailure())
                return juce::Result::fail (makeCouldNotOpenMessage (failure->file != juce::File() ? failure->file.getFullPathName() : songSource->getFile().getLocalFile().getFullPathName(),
                                                                    failure->cause));

        if (focusEnabled)
            focus.processBlock (buffer, midi);

        if (framesToDrop < blockSize)
        {
            const int offset = static_cast<int> (framesToDrop);
            const int count = static_cast<int> (std::min<std::int64_t> (blockSize - offset, framesToWrite));

            if (! writer->writeFromAudioSampleBuffer (buffer, offset, count) || output->failed())
                return juce::Result::fail (makeCouldNotWriteMessage (file, *output));

            framesToWrite -= count;
        }

        framesToDrop = std::max<std::int64_t> (0, framesToDrop - blockSize);
    }

    // The last buffered bytes and the header reach the disk here: a disk that fills now fails the export
    // too, rather than leaving a cut file that looks complete. The file must hold every byte handed over.
    writer->flush();

    if (! output->finish())
        return juce::Result::fail (makeCouldNotWriteMessage (file, *output));

    return juce::Result::ok();
}
} // namespace velmora::Lirado
