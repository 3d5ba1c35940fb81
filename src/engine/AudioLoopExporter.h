#pragma once

#include "engine/FilePlayerProcessor.h"
#include "engine/FocusProcessor.h"
#include "kit/CancellationToken.h"
#include "model/CheckedFileOutputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;

namespace Model
{
    class Model;
}

/** What an audio-loop export takes from the document and the live graph, read once on the message thread
    at the start of the export. Plain value. */
struct AudioLoopExportSettings
{
    /** The engine state's playing flag: an export is refused while the song plays. */
    bool isPlaying = false;
    /** The loop in song time, in seconds. */
    double loopStartInSeconds = 0.0;
    double loopEndInSeconds = 0.0;
    /** The song's sample rate in Hz; the file is written at this rate. */
    double sampleRateInHz = 0.0;
    /** The document's reader factory of the open song (not owned); only used on the message thread while
        the settings are taken. Null: no song. */
    AudioFormatReaderFactory* readerFactory = nullptr;

    /** The focus node is not bypassed. */
    bool isFocusEnabled = false;
    /** The live file player's "StretchFactor" and "PitchFactor". */
    float stretchFactor = 1.0f;
    float pitchFactor = 1.0f;
    /** The live focus processor's "FreqLow", "FreqHigh" (Hz), "AzimuthLeft", "AzimuthRight" (-1 ... 1) and
        "Invert" (0 or 1). */
    float focusFreqLowHz = 0.0f;
    float focusFreqHighHz = 20000.0f;
    float focusAzimuthLeft = -1.0f;
    float focusAzimuthRight = 1.0f;
    float focusInvert = 0.0f;

    /** Sets the playing flag, the loop, the sample rate and the reader factory from `model`'s open song.
        [message thread] */
    void readDocument (Model::Model& model);

    /** Sets the focus switch and the seven parameters from the live nodes. [message thread] */
    void readNodes (FilePlayerProcessor& filePlayer, FocusProcessor& focus, bool focusEnabled);
};

/** Renders the loop of the open song offline into a stereo 24-bit WAV file at the song's sample rate, as
    the listener hears the song: time-stretched and transposed by the current settings and, when the focus
    is on, with the current focus applied. Metronome, notes, chords, faders, masking, limiter and live input
    are not part of it.

    It has its own file player and focus processor and pulls 512-frame blocks through them on the calling
    thread; the live graph is never touched. The file holds exactly stretch x loop length x sample rate
    frames (truncated), beginning with the loop's first sample: the processors' latency is cut from the
    start and rendered past the loop end. One exporter serves one export. */
class AudioLoopExporter
{
public:
    /** Returns the export's settings; called once on the message thread. */
    using SettingsSource = std::function<AudioLoopExportSettings()>;

    /** Builds the processors and the block buffer; opens nothing. [any thread] Allocates. */
    AudioLoopExporter();
    ~AudioLoopExporter();

    /** Exports to `file`. The settings are taken on the message thread (posted there and waited for; called
        directly when this already is the message thread or there is none), together with a reader of the
        song's working copy, so live changes after that do not reach the file. A cancellation while waiting
        for them ends the export at once with success and nothing opened; a cancellation while rendering
        ends it with success and a valid file of what was written so far.

        Fails with "Can't export while playing" (file untouched), or with the localised "Could not open
        file" followed by ": " and the path of the song (no readable song, or its reads failed while
        rendering: the system's reason on a line of its own) or of the target (it cannot be
        replaced, opened or written; a line of its own gives the system's reason when there is one, or
        says that the disk is full when a write failed for that). Releases the token on every path. [worker thread, never the audio
        thread] Allocates; writes the file. */
    juce::Result run (SettingsSource settingsSource, const juce::File& file, CancellationToken token);

    /** The block length of the render, in frames. */
    static constexpr int blockSize = 512;

private:
    juce::Result prepare (const AudioLoopExportSettings& settings, std::unique_ptr<juce::AudioFormatReader> songReader,
                          const juce::String& songPath, const juce::File& file);
    juce::Result render (const juce::File& file, const CancellationToken& token, bool focusEnabled);

    class SingleReaderFactory;

    FilePlayerProcessor filePlayer;
    FocusProcessor focus;
    std::unique_ptr<SingleReaderFactory> songSource;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    /** The file that `writer` writes to (through a stream of its own that forwards to this one), which
        tells a failed or short write's cause; null without a writer. */
    std::unique_ptr<Model::CheckedFileOutputStream> output;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLoopExporter)
};
} // namespace velmora::Lirado
