#pragma once

#include "controllers/ControllerBase.h"
#include "kit/CancellationToken.h"
#include "model/LibraryItem.h"
#include "processors/InitialAnalyzer.h"
#include "processors/SongAudioLimits.h"

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;

/** The controller through which a song becomes the open document. It opens an audio file the
    library does not know (tags, WAV working copy, full analysis), an audio file or library item
    the library knows (its stored project, with only the views' data computed from the audio), and
    project packages (imported into the library, then opened as a library item). It shows the
    loading overlay while a song opens, runs every long step on the thread pool, relinks songs whose
    audio has moved and lets the user cancel. Every open ends by saving the song into the library
    and selecting its library item.

    Every job of an open holds a token of one cancellation source, and every callback carries the
    number of its open: a callback of an open that a later one has replaced does nothing. No job
    waits for the message thread while holding a token. The read of a stored document holds a token
    of a source of its own: a cancel does not wait for it (it touches nothing of the open document)
    and it drops what it read. [message thread, except waitUntilIdle] */
class FileController : public ControllerBase
{
public:
    /** The first analysis of a new song, as `analyzeAudioFile` starts it: on `pool`, reading
        through the factory, holding the token, delivering on the message thread. */
    using AnalyzeFunction = std::function<void (juce::ThreadPool& pool, AudioFormatReaderFactory& readerFactory,
                                                CancellationToken token,
                                                std::function<void (InitialAnalyzer::AnalysisResult&&)> onFinished)>;

    /** Asks the user for the moved audio of a library item whose file is called `fileName` (may be
        empty) and calls `onChosen` with the chosen location, or an empty URL when the user
        cancelled; `onChosen` may be called later. */
    using MissingFileChooser = std::function<void (const juce::String& fileName, std::function<void (juce::URL)> onChosen)>;

    /** Lowest and highest sample rate and most channels of an audio file that opens. */
    static constexpr double minimumSampleRate = SongAudioLimits::minimumSampleRate;
    static constexpr double maximumSampleRate = SongAudioLimits::maximumSampleRate;
    static constexpr int maximumChannels = SongAudioLimits::maximumChannels;

    /** A controller that analyses new songs with `analyze` (`analyzeAudioFile` when empty) and asks
        for missing files with the system's file chooser. */
    explicit FileController (ControllerHost& host, AnalyzeFunction analyze = {});
    ~FileController() override;

    /** Opens an audio file or, when its name ends in exactly ".Lirado", a project package, which is
        imported into the library and then opened as openLibraryItem opens a stored song. An audio
        file the library knows (by the MD5 of its contents, computed on the pool) opens the library
        item's project; any other opens as a new song. A file refused before its audio is decoded
        (missing, a folder, unreadable, not audio the song check takes), or a known song whose stored
        document cannot be read or is refused (see openLibraryItem), is told with the file and the
        reason, and the open song stays as it was, playing on: those checks run on the pool before it
        closes. A WAV file is the exception for the known song: its analysis begins beside its
        checksum, so it is known only after the open song has closed. Returns at once. */
    void openFile (const juce::URL& url);

    /** Opens the stored project of `item`: its audio from the first original location that exists,
        else from the library's stored copy, else from a file the user chooses. When the file at that
        location has changed since the song was analysed, the audio comes from a later location or the
        stored copy that holds it; when none does, the user is asked whether to open the file with the
        song's corrections, as a new song, or not at all. A stored document that cannot be read or
        whose contents are refused (damaged, not a project, an incompatible format version), or audio
        there that the song check refuses, is told (the document or file, the reason and the song)
        before the open song closes, which stays as it was. A document refused only for the length of
        the audio found at the song's location is told once the open has found the song's audio.
        Returns at once. */
    void openLibraryItem (LibraryItem item);

    /** Opens `item` as openLibraryItem does, but closes the open song at once, before anything of the
        item has been looked at: for the program's own swaps of songs (a tutorial's demo), which learn
        from the document at once that the open has begun. Returns at once. */
    void replaceSongWithLibraryItem (LibraryItem item);

    /** Opens the last song (the setting `lastOpenedProjectLibraryId`): the song last saved, or a
        stored song whose open had begun, and the song before a new one whose open never finished.
        When the program ended while that song was being opened, it stays closed and the user is
        told why. Returns at once. */
    void reopenLastSong();

    /** As reopenLastSong, told by `unfinishedOpen` (what readUnfinishedOpen gave as the program
        started, before any open of its own could write the record) which song's open never
        finished. The record is removed when it named one. Returns at once. */
    void reopenLastSong (const juce::String& unfinishedOpen);

    /** The id of the library item whose open the opening record says never finished ("opening
        <id>"); empty when it says nothing of the kind. Leaves the record as it is. [any thread;
        reads the record] */
    static juce::String readUnfinishedOpen();

    /** The record of the library item being opened, <application data folder>/OpeningSong:
        "opening <id>" from the start of an open (for a new song, from its first save, which gives it
        its id) until the song has been shown for a moment, then "opened <id>"; a clean failure
        removes it. While the stored document of a song is looked at before the open song closes, the
        record says "opening" that song, and goes back to the open song's state should it be refused.
        A start that finds "opening" knows that the
        program ended during that open. Each state is handed to a thread of its own that writes it
        in order, without waiting for the disk to have it (a crash or kill keeps what was written, a
        power cut may not); the window never waits for it, and a stored song's document is read only
        once the record names it. */
    static juce::File getOpeningRecordFile();

    /** Waits up to `timeoutMs` (negative: without limit) until every state of the record handed over
        so far is on the disk; true then. [for tests; blocks] */
    bool waitForOpeningRecord (int timeoutMs);

    /** Stops the running open and opens the project that was open before it, or leaves an empty
        document. */
    void cancelLoading();

    /** True from the start of an open through openFile or openLibraryItem until it has shown its song,
        failed and said so, or been dropped. */
    bool isOpenGoing() const noexcept;

    /** Calls `callback` once no open begun through openFile or openLibraryItem is going: at once when
        none is, else when the going one has shown its song, failed and said so, or been dropped (by a
        quit or by the controller's end). Allocates. */
    void callWhenNoOpenIsGoing (std::function<void()> callback);

    /** Blocks until every job of the controller has let go of its token, cancelled reads of stored
        documents included; returns true. Never call it while an open runs. [message thread] */
    bool waitUntilIdle();

    /** Sets a function that each read of a stored document calls on its pool thread after it has
        measured the song's audio and before it reads the document; empty removes it. [for tests] */
    static void setDocumentReadHookForTests (std::function<void()> hook);

    /** Replaces the dialog that asks for a moved audio file (tests answer it themselves). */
    void setMissingFileChooser (MissingFileChooser chooser);

    /** The file chooser's title for a missing file called `fileName`. */
    static juce::String getMissingFileTitle (const juce::String& fileName);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
