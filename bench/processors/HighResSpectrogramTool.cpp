// Runs one pass of the high-resolution spectrogram over a song, read through the local audio-file
// reader factory as the program reads it, and prints what the piano roll would receive:
//   hires_spectrogram_tool FILE FROM TO [--focus LOW HIGH AZLOW AZHIGH [--inverted]]
//       prints "columns N", "firstColumnTime T", one "column TIME HZ" line per column (the column's
//       strongest harmonic entry) and "secondsPerVisibleSecond S" (pass time over TO - FROM)
//   hires_spectrogram_tool --compare-aubio FILE
//       writes the first 60 s of FILE as a WAV render, times one pass over it and one run of
//       "aubio pitch -m yinfft -B 4096 -H 256" (the same window and hop) on it, and prints both
//       times and ours / aubio's
// Exit code 0 on success, 1 on a failure (with its message), 2 for a wrong command line.

#include "library/LocalAudioFormatReaderFactory.h"
#include "model/Analysis.h"
#include "model/Focus.h"
#include "model/ViewState.h"
#include "processors/HighResSpectrogramProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using namespace velmora::Lirado;

constexpr double renderSeconds = 60.0;
constexpr int passTimeoutMs = 30 * 60 * 1000;

void printLine (const juce::String& text) { std::printf ("%s\n", text.toRawUTF8()); }

juce::File fileFromArgument (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

/** The program's view of one song: its reader factory and the document parts the spectrogram uses. */
class ToolHost : public HighResSpectrogramHost, private Model::Analysis::Listener
{
public:
    ToolHost (juce::AudioFormatManager& formats, const juce::File& file, const juce::File& workFolder)
        : factory (formats, juce::URL (file), workFolder)
    {
        analysis.addListener (this);
    }

    ~ToolHost() override { analysis.removeListener (this); }

    juce::Result prepare() { return factory.prepareWorkingCopyNow (velmora::CancellationToken()); }

    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override { return factory.createWorkingCopyReader(); }
    Model::ViewState* getViewState() override { return &viewState; }
    Model::Focus* getFocus() override { return &focus; }
    Model::Analysis* getAnalysis() override { return &analysis; }

    LocalAudioFormatReaderFactory factory;
    Model::ViewState viewState { juce::ValueTree ("VIEW_STATE"), nullptr };
    Model::Focus focus { juce::ValueTree ("FOCUS"), nullptr };
    Model::Analysis analysis { juce::ValueTree ("ANALYSIS"), nullptr };
    bool delivered = false;

private:
    void highResSpectrogramChanged() override { delivered = true; }
};

/** Runs one pass over FROM .. TO and delivers it; returns the pass time in seconds, or a negative value
    when the pass did not deliver. */
double runPass (ToolHost& host, double fromSeconds, double toSeconds)
{
    host.viewState.zoomBounds.set ({ juce::RelativeTime (fromSeconds), juce::RelativeTime (toSeconds) }, nullptr);
    HighResSpectrogramProcessor processor (host);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.restart();
    if (! processor.waitForThreadToExit (passTimeoutMs))
        return -1.0;
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! host.delivered && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return host.delivered ? seconds : -1.0;
}

int printSpectrogram (juce::AudioFormatManager& formats, const juce::File& file, double from, double to,
                      bool focusOn, double low, double high, double azLow, double azHigh, bool inverted)
{
    const auto workFolder = juce::File::createTempFile ("hires_spectrogram");
    ToolHost host (formats, file, workFolder);
    const auto prepared = host.prepare();
    if (prepared.failed())
    {
        printLine (prepared.getErrorMessage());
        return 1;
    }

    if (focusOn)
    {
        host.focus.state.set (inverted ? Model::Focus::State::enabledInverted : Model::Focus::State::enabled, nullptr);
        host.focus.untransposedFrequencyRange.set ({ velmora::MusicTheory::Frequency (low), velmora::MusicTheory::Frequency (high) },
                                                   nullptr);
        host.focus.azimuthRange.set ({ azLow, azHigh }, nullptr);
    }

    const double seconds = runPass (host, from, to);
    workFolder.deleteRecursively();
    if (seconds < 0.0)
    {
        printLine ("the pass delivered nothing (unreadable file?)");
        return 1;
    }

    const auto& harmonics = host.analysis.highResSpectrogramHarmonicSums;
    printLine ("columns " + juce::String (static_cast<int> (harmonics.size())));
    printLine ("firstColumnTime " + (harmonics.empty() ? juce::String ("none") : juce::String (harmonics.front().start.inSeconds(), 6)));
    for (const auto& column : harmonics)
        printLine ("column " + juce::String (column.start.inSeconds(), 6) + " " + juce::String (column.frequencies.front(), 2));
    printLine ("secondsPerVisibleSecond " + juce::String (to > from ? seconds / (to - from) : 0.0, 6));
    return 0;
}

int compareWithAubio (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto workFolder = juce::File::createTempFile ("hires_spectrogram");
    workFolder.createDirectory();
    const auto render = workFolder.getChildFile ("render.wav");

    {
        // The render: the first 60 s of the song's working copy, as the program reads it.
        ToolHost source (formats, file, workFolder.getChildFile ("source"));
        const auto prepared = source.prepare();
        auto reader = prepared.wasOk() ? source.createWorkingCopyReader() : nullptr;
        if (reader == nullptr)
        {
            printLine (prepared.failed() ? prepared.getErrorMessage() : juce::String ("cannot read the working copy"));
            workFolder.deleteRecursively();
            return 1;
        }

        const auto length = juce::jmin (reader->lengthInSamples, static_cast<juce::int64> (renderSeconds * reader->sampleRate));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (render.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream != nullptr ? wav.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, 16, {}, 0) : nullptr);
        if (writer == nullptr)
        {
            printLine ("cannot write the render");
            workFolder.deleteRecursively();
            return 1;
        }
        (void) stream.release(); // the writer owns it now
        if (! writer->writeFromAudioReader (*reader, 0, length))
        {
            printLine ("cannot write the render");
            workFolder.deleteRecursively();
            return 1;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> renderReader (formats.createReaderFor (render));
    const double renderLength = renderReader != nullptr ? renderReader->lengthInSamples / renderReader->sampleRate : 0.0;
    renderReader.reset();

    ToolHost host (formats, render, workFolder.getChildFile ("work"));
    if (host.prepare().failed())
    {
        printLine ("cannot read the render");
        workFolder.deleteRecursively();
        return 1;
    }
    const double ours = runPass (host, 0.0, renderLength);

    juce::ChildProcess aubio;
    const auto aubioStarted = juce::Time::getMillisecondCounterHiRes();
    const bool aubioRan = aubio.start (juce::StringArray { "aubio", "pitch", "-m", "yinfft", "-B", "4096", "-H", "256", "-i",
                                                           render.getFullPathName() },
                                       juce::ChildProcess::wantStdOut);
    const auto aubioOutput = aubioRan ? aubio.readAllProcessOutput() : juce::String();
    const bool aubioFinished = aubioRan && aubio.waitForProcessToFinish (passTimeoutMs) && aubio.getExitCode() == 0;
    const double theirs = (juce::Time::getMillisecondCounterHiRes() - aubioStarted) / 1000.0;
    workFolder.deleteRecursively();

    if (ours < 0.0 || ! aubioFinished)
    {
        printLine (ours < 0.0 ? "our pass delivered nothing" : "aubio did not run (Debian package aubio-tools)");
        return 1;
    }

    printLine ("renderSeconds " + juce::String (renderLength, 3));
    printLine ("oursSeconds " + juce::String (ours, 3));
    printLine ("aubioSeconds " + juce::String (theirs, 3) + " (" + juce::String (juce::StringArray::fromLines (aubioOutput.trim()).size())
               + " frames)");
    printLine ("ratio " + juce::String (ours / theirs, 3));
    return 0;
}

int usage()
{
    std::fprintf (stderr, "usage: hires_spectrogram_tool FILE FROM TO [--focus LOW HIGH AZLOW AZHIGH [--inverted]]\n"
                          "       hires_spectrogram_tool --compare-aubio FILE\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (argc == 3 && juce::String (argv[1]) == "--compare-aubio")
        return compareWithAubio (formats, fileFromArgument (argv[2]));

    if (argc != 4 && argc != 9 && argc != 10)
        return usage();

    const bool focusOn = argc >= 9;
    if (focusOn && juce::String (argv[4]) != "--focus")
        return usage();
    if (argc == 10 && juce::String (argv[9]) != "--inverted")
        return usage();

    const auto number = [&] (int index) { return std::strtod (argv[index], nullptr); };
    return printSpectrogram (formats, fileFromArgument (argv[1]), number (2), number (3), focusOn,
                             focusOn ? number (5) : 0.0, focusOn ? number (6) : 0.0, focusOn ? number (7) : 0.0,
                             focusOn ? number (8) : 0.0, argc == 10);
}
