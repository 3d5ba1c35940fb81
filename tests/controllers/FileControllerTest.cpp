// The file controller on real audio files in a temporary library: new songs become library items with
// their checksum and document, known songs reopen without analysis, moved files are asked for, cancel
// returns to the previous song, callbacks of a replaced open never reach the next one, and a refused open
// leaves the working copy of the song that was open for it to reopen from.
#include "OpenSongTestSupport.h"

#include "DamagedPackages.h"
#include "MountedDisk.h"
#include "OfflineAudioDevice.h"
#include "OrdinaryUser.h"
#include "TaggedWavFiles.h"
#include "UnderstatedAudioFiles.h"
#include "UnreadableWavFiles.h"

#include "engine/Engine.h"
#include "engine/EngineHost.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/BackgroundFileWork.h"
#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"
#include "model/StoredDocumentCheck.h"
#include "model/MusicTheoryStoredForms.h"
#include "musictheory/Transposition.h"

#include <sqlite3.h>

#include <fileref.h>
#include <tag.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <limits>
#include <map>
#include <optional>
#include <unistd.h>

namespace controllers_test
{
namespace
{
using velmora::Lirado::AudioFormatReaderFactory;

class FileControllerTest : public OpenSongFixture
{
protected:
    /** The row of `id` as the database file holds it: (checksum, first location). */
    std::pair<juce::String, juce::String> readRow (const juce::String& id) { return { readRowColumns (id, { "fileChecksum" })[0], {} }; }

    /** The texts of `columns` in the row of `id` as the database file holds them (empty ones when
        there is no such row). */
    juce::StringArray readRowColumns (const juce::String& id, const juce::StringArray& columns)
    {
        juce::StringArray values;

        for (int i = 0; i < columns.size(); ++i)
            values.add ({});

        EXPECT_TRUE (library->waitForPendingWrites (10000)); // the database as the writer leaves it
        sqlite3* db = nullptr;
        const auto path = home.getChildFile ("Library/Lirado.library").getFullPathName();

        if (sqlite3_open_v2 (path.toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            const auto query = "SELECT " + columns.joinIntoString (", ") + " FROM library WHERE id = ?1;";
            sqlite3_prepare_v2 (db, query.toRawUTF8(), -1, &statement, nullptr);

            if (statement != nullptr)
            {
                sqlite3_bind_text (statement, 1, id.toRawUTF8(), -1, SQLITE_TRANSIENT);

                if (sqlite3_step (statement) == SQLITE_ROW)
                    for (int i = 0; i < columns.size(); ++i)
                        values.set (i, juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, i)));

                sqlite3_finalize (statement);
            }
        }

        sqlite3_close (db);
        return values;
    }

    /** Reads the item's stored document; its status. */
    int readDocumentStatus (const LibraryItem& item)
    {
        EXPECT_TRUE (library->waitForPendingWrites (10000));
        juce::FileInputStream in (library->getProjectDocumentFile (item));
        return in.openedOk() ? Model::File::readFromStream (in).status : -1;
    }

    /** Opens `song` and waits until it is ready; its library item. */
    LibraryItem openAndWait (const juce::File& song)
    {
        const auto before = counter.closings;
        files->openFile (juce::URL (song));
        EXPECT_TRUE (waitUntilReadyAfter (before)) << song.getFileName() << " " << errors().joinIntoString ("|");
        return library->getItem (document().libraryId.get());
    }
};

TEST_F (FileControllerTest, NewSongsOfEachFormatBecomeLibraryItemsAndReopenWithoutAnalysis)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;

    const auto wav = songs.getChildFile ("Take.wav");
    const auto flac = songs.getChildFile ("Take.flac");
    const auto mp3 = songs.getChildFile ("Take.mp3");
    ASSERT_TRUE (writeSong (wav, 44100.0, 3.0));
    ASSERT_TRUE (writeSong (flac, 48000.0, 3.0));
    const auto source = songs.getChildFile ("ForMp3.wav");
    ASSERT_TRUE (writeSong (source, 44100.0, 3.5));

    juce::Array<juce::File> cases { wav, flac };

    if (encodeMp3 (source, mp3))
        cases.add (mp3);
    else
        ADD_FAILURE() << "Debian's lame is missing: the MP3 case did not run";

    for (const auto& song : cases)
    {
        const auto callsBefore = fake.calls.load();
        const auto item = openAndWait (song);
        const auto checksum = AudioFormatReaderFactory::getChecksumOfFile (song);

        ASSERT_EQ (checksum.length(), 32) << song.getFileName();
        EXPECT_EQ (fake.calls.load(), callsBefore + 1) << song.getFileName();
        EXPECT_EQ (readRow (item.id).first, checksum) << song.getFileName();
        EXPECT_EQ (readDocumentStatus (item), 0) << song.getFileName();
        EXPECT_EQ (document().viewState.getSelectedLibraryItem().id, item.id);
        EXPECT_GT (document().analysis.beats.size(), 0);
        EXPECT_GT (document().length.get().inSeconds(), 2.9) << song.getFileName();

        // The same file again: the stored project opens, nothing is analysed. A WAV file is read in
        // place, so its analysis may begin beside the checksum; the checksum finds the stored song
        // and nothing of that analysis is applied.
        const int mayBeginBesideTheChecksum = song.hasFileExtension ("wav") ? 1 : 0;
        const auto again = openAndWait (song);
        EXPECT_EQ (again.id, item.id) << song.getFileName();
        EXPECT_LE (fake.calls.load(), callsBefore + 1 + mayBeginBesideTheChecksum) << song.getFileName();
        EXPECT_GT (document().analysis.beats.size(), 0) << "the stored analysis came back";
        EXPECT_NE (document().analysis.waveform, nullptr) << "the views' data were recomputed";

        // A renamed copy is the same song: its location joins the item.
        const auto copy = songs.getChildFile ("Copy of " + song.getFileName());
        ASSERT_TRUE (song.copyFileTo (copy));
        const auto relinked = openAndWait (copy);
        EXPECT_EQ (relinked.id, item.id);
        EXPECT_LE (fake.calls.load(), callsBefore + 1 + 2 * mayBeginBesideTheChecksum);
        EXPECT_TRUE (relinked.originalURLs.contains (juce::URL (copy).toString (true))) << relinked.originalURLs.joinIntoString ("|");
        EXPECT_TRUE (relinked.originalURLs.contains (juce::URL (song).toString (true)));
    }

    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

TEST_F (FileControllerTest, TheRealAnalysisFillsTheDocumentAndItsStoredProject)
{
    start (home.getChildFile ("Library"), {});
    const auto song = songs.getChildFile ("Clicks.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 12.0));

    const auto item = openAndWait (song);
    ASSERT_TRUE (item.id.isNotEmpty());
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    juce::FileInputStream in (library->getProjectDocumentFile (item));
    auto read = Model::File::readFromStream (in);
    ASSERT_EQ (read.status, 0);

    // What the analysis stored travels in the document: tempo, tuning and the lists.
    EXPECT_GT (document().analysis.tempo.get().getBpm(), 0.0);
    EXPECT_GT (document().analysis.beats.size(), 4);
    EXPECT_GT (document().analysis.tuningFrequency.get().getHz(), 0.0);
    EXPECT_NE (document().analysis.waveform, nullptr);
    EXPECT_FALSE (document().analysis.spectrogram.empty());
    EXPECT_TRUE (read.tree.toXmlString().contains ("BEATS"));
    EXPECT_EQ (readRow (item.id).first, AudioFormatReaderFactory::getChecksumOfFile (song));
}

TEST_F (FileControllerTest, RefusedAudioShowsItsMessageAndWritesNothing)
{
    start();

    struct Case
    {
        const char* name;
        double sampleRate;
        int channels;
        const char* expected; // empty: opens
    };

    const Case cases[] = {
        { "8000 Hz", 8000.0, 1, "Could not open file. Its sample rate is less than 11025 Hz." },
        { "11025 Hz", 11025.0, 1, "" },
        { "33 channels", 44100.0, 33, "Could not open file: %\nIt is not an audio file that Lirado can decode." },
        { "8 channels", 44100.0, 8, "" },
    };

    for (const auto& c : cases)
    {
        host.boxes.clear();
        const auto song = songs.getChildFile (juce::String (c.name).replace (" ", "_") + ".wav");
        ASSERT_TRUE (writeSong (song, c.sampleRate, 2.0, {}, {}, c.channels)) << c.name;
        // A refused song leaves the song open before it as it was.
        const auto songWasOpen = document().getLoadState() == Model::File::State::opened;
        const auto closings = counter.closings;
        files->openFile (juce::URL (song));

        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_TRUE (waitUntilReadyAfter (closings)) << c.name;
            EXPECT_EQ (document().numChannels.get(), c.channels) << c.name;
            EXPECT_TRUE (errors().isEmpty()) << c.name << errors().joinIntoString ("|");
        }
        else
        {
            EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); })) << c.name;
            EXPECT_EQ (errors(), juce::StringArray (juce::String (c.expected).replace ("%", song.getFullPathName()))) << c.name;
            EXPECT_EQ (document().getLoadState(), songWasOpen ? Model::File::State::opened : Model::File::State::closed) << c.name;
            if (songWasOpen)
            {
                EXPECT_EQ (counter.closings, closings) << c.name;
            }
            EXPECT_TRUE (library->getItemForFile (juce::URL (song)).isEmpty()) << c.name;
        }
    }

    // A package name in capitals is audio, and not readable audio.
    host.boxes.clear();
    const auto capitals = songs.getChildFile ("Song.LIRADO");
    ASSERT_TRUE (capitals.replaceWithText ("not a song"));
    files->openFile (juce::URL (capitals));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }));
    EXPECT_EQ (errors(), juce::StringArray ("Could not open file: " + capitals.getFullPathName() + "\nIt is not an audio file that Lirado can decode."));
}

/** Every frame of the working copy of `factory`, as the song reads it. */
juce::AudioBuffer<float> readFrames (velmora::Lirado::AudioFormatReaderFactory& factory)
{
    const auto reader = factory.createWorkingCopyReader();

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> frames ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&frames, 0, frames.getNumSamples(), 0, true, true);
    return frames;
}

bool haveSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

TEST_F (FileControllerTest, WavLongerThanItsFileOpensWithWhatItHolds)
{
    start();

    // Two seconds of 16-bit stereo whose header then states more data than the file holds, as a
    // recording cut off or written to a stream leaves it: the song is the two seconds held.
    const auto whole = songs.getChildFile ("Whole.wav");
    ASSERT_TRUE (writeSong (whole, 44100.0, 2.0));
    const auto wholeItem = openAndWait (whole);
    ASSERT_TRUE (wholeItem.id.isNotEmpty());
    const auto wholeFrames = readFrames (*document().getReaderFactory());
    ASSERT_EQ (wholeFrames.getNumSamples(), 88200);

    juce::MemoryBlock wholeBytes;
    ASSERT_TRUE (whole.loadFileAsData (wholeBytes));
    const auto sizeOffsetOf = [&wholeBytes] (const char* chunk)
    {
        const auto* data = static_cast<const char*> (wholeBytes.getData());
        for (int i = 0; i + 8 <= (int) wholeBytes.getSize(); ++i)
            if (std::memcmp (data + i, chunk, 4) == 0)
                return i + 4;
        return -1;
    };
    const auto riffSize = sizeOffsetOf ("RIFF"), dataSize = sizeOffsetOf ("data");
    ASSERT_EQ (riffSize, 4);
    ASSERT_GT (dataSize, 12);
    const auto fileSize = (juce::uint32) wholeBytes.getSize();

    const struct
    {
        const char* name;
        std::vector<std::pair<int, juce::uint32>> fields;
    } cases[] = {
        { "Twice.wav", { { dataSize, 2 * fileSize } } },
        { "Largest.wav", { { dataSize, 0xffffffffu } } },
        { "Largest RIFF.wav", { { riffSize, 0xffffffffu }, { dataSize, 0xffffffffu } } },
        { "An hour.wav", { { dataSize, 44100u * 3600u * 4u } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto song = songs.getChildFile (c.name);
        auto bytes = wholeBytes;
        for (const auto& [offset, value] : c.fields)
            for (int i = 0; i < 4; ++i)
                static_cast<juce::uint8*> (bytes.getData())[offset + i] = (juce::uint8) (value >> (8 * i));
        ASSERT_TRUE (song.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto item = openAndWait (song);
        EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
        ASSERT_TRUE (item.id.isNotEmpty());
        EXPECT_NE (item.id, wholeItem.id);
        EXPECT_EQ (document().length.get().inSeconds(), 2.0);
        EXPECT_TRUE (haveSameSamples (readFrames (*document().getReaderFactory()), wholeFrames));
    }
}

TEST_F (FileControllerTest, Mp3OpensWithEveryFrameItHolds)
{
    start();

    // Three and a half seconds as a VBR MP3 whose Xing tag then counts fewer or more frames than the
    // file holds: the song is every frame, as long as the whole file, which the encoder tagged with
    // the true count.
    const auto source = songs.getChildFile ("ForMp3.wav");
    ASSERT_TRUE (writeSong (source, 44100.0, 3.5));
    const auto whole = songs.getChildFile ("Whole.mp3");
    ASSERT_TRUE (encodeMp3 (source, whole, { "-V", "2" })) << "Debian's lame";

    juce::MemoryBlock wholeBytes;
    ASSERT_TRUE (whole.loadFileAsData (wholeBytes));
    const auto* data = static_cast<const juce::uint8*> (wholeBytes.getData());
    int tag = -1;
    for (int i = 0; i + 16 <= 64 && tag < 0; ++i)
        if (std::memcmp (data + i, "Xing", 4) == 0)
            tag = i;
    ASSERT_GT (tag, 0);
    ASSERT_NE (data[tag + 7] & 1, 0) << "the tag holds the frame count";
    const auto framesCounted = (juce::uint32) data[tag + 8] << 24 | (juce::uint32) data[tag + 9] << 16 | (juce::uint32) data[tag + 10] << 8 | data[tag + 11];
    const auto seconds = framesCounted * 1152 / 44100.0;

    const auto wholeItem = openAndWait (whole);
    ASSERT_TRUE (wholeItem.id.isNotEmpty());
    EXPECT_EQ (document().length.get().inSeconds(), seconds);
    const auto wholeFrames = readFrames (*document().getReaderFactory());
    ASSERT_EQ (wholeFrames.getNumSamples(), (int) framesCounted * 1152);

    const struct
    {
        const char* name;
        juce::uint32 count;
    } cases[] = {
        { "Half.mp3", framesCounted / 2 },
        { "Two fifths.mp3", framesCounted * 2 / 5 },
        { "Twice.mp3", framesCounted * 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto song = songs.getChildFile (c.name);
        auto bytes = wholeBytes;
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (bytes.getData())[tag + 8 + i] = (juce::uint8) (c.count >> (24 - 8 * i));
        ASSERT_TRUE (song.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto item = openAndWait (song);
        EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
        ASSERT_TRUE (item.id.isNotEmpty());
        EXPECT_EQ (document().length.get().inSeconds(), seconds);
        EXPECT_TRUE (haveSameSamples (readFrames (*document().getReaderFactory()), wholeFrames));
    }
}

TEST_F (FileControllerTest, EveryFileOpensWithWhatItHolds)
{
    // Headers that count fewer frames than the file holds (a FLAC stream information counting half or
    // none, WAV files whose RIFF or data size a program writing to a pipe left at 0) open with every
    // frame, as the whole file they were made from: its length, its sound, its beats and its waveform,
    // with the real analysis. Ogg streams chained one after another open as one song when they agree
    // in sample rate and channels; when they do not, the song is refused with that reason, and so is
    // an MP3 file whose rate changes where a second file was joined to it, naming both rates.
    start (home.getChildFile ("Library"), {});
    const auto cases = lirado::test::writeUnderstatedFiles (songs);
    ASSERT_FALSE (cases.empty());

    struct Heard
    {
        double length = 0.0;
        juce::AudioBuffer<float> frames;
        std::vector<double> beats;
        double waveformEnd = 0.0; ///< where the last waveform point above silence ends
    };

    const auto open = [this] (const juce::File& song)
    {
        Heard heard;
        const auto item = openAndWait (song);
        EXPECT_TRUE (item.id.isNotEmpty()) << errors().joinIntoString ("|");

        if (item.id.isEmpty())
            return heard;

        heard.length = document().length.get().inSeconds();
        heard.frames = readFrames (*document().getReaderFactory());

        for (const auto* beat : document().analysis.beats)
            heard.beats.push_back (beat->timestamp.get().inSeconds());

        if (const auto* waveform = document().analysis.waveform.get())
            for (int i = 0; i < waveform->getNumWaveformSamples(); ++i)
                if (std::abs (waveform->getImpl().getHigh (i, 0)) > 0.01f || std::abs (waveform->getImpl().getLow (i, 0)) > 0.01f)
                    heard.waveformEnd = (i + 1) * (double) waveform->getSecondsPerWaveformSample();

        return heard;
    };

    std::map<juce::String, Heard> wholes;
    for (const auto* whole : { "whole.wav", "whole.flac" })
    {
        wholes[whole] = open (songs.getChildFile (whole));
        ASSERT_EQ (wholes[whole].length, lirado::test::wholeSeconds) << whole;
        ASSERT_EQ (wholes[whole].frames.getNumSamples(), (int) (44100.0 * lirado::test::wholeSeconds)) << whole;
        ASSERT_GT (wholes[whole].beats.size(), 8u) << whole;
        ASSERT_GT (wholes[whole].waveformEnd, lirado::test::wholeSeconds - 0.5) << whole;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto song = songs.getChildFile (c.name);

        if (c.opens == lirado::test::Opens::refused)
        {
            files->openFile (juce::URL (song));
            EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }));
            EXPECT_EQ (errors().joinIntoString ("|"), "Could not open file: '" + song.getFullPathName() + "'\n" + lirado::test::describeRefusal (c));
            EXPECT_TRUE (waitUntilClosed());
            EXPECT_TRUE (library->getItemForFile (juce::URL (song)).isEmpty());
            continue;
        }

        const auto heard = open (song);
        EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");

        if (c.opens == lirado::test::Opens::asTheChain)
        {
            // Both streams, as their own readers count them.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            juce::int64 frames = 0;
            for (const auto* part : { "first.ogg", "second.ogg" })
                if (const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (songs.getChildFile (part))); reader != nullptr)
                    frames += reader->lengthInSamples;
            EXPECT_EQ (heard.frames.getNumSamples(), frames);
            EXPECT_NEAR (heard.length, 8.0, 0.05);
            EXPECT_GT (heard.waveformEnd, heard.length - 0.5);
            ASSERT_FALSE (heard.beats.empty());
            EXPECT_GT (heard.beats.back(), heard.length - 1.0);
            continue;
        }

        const auto& whole = wholes[c.whole];
        EXPECT_EQ (heard.length, whole.length);
        EXPECT_TRUE (haveSameSamples (heard.frames, whole.frames));
        EXPECT_EQ (heard.beats, whole.beats);
        EXPECT_EQ (heard.waveformEnd, whole.waveformEnd);
    }
}

TEST_F (FileControllerTest, UnreadableWavSaysWhy)
{
    // A ".wav" file is analysed where it lies: one that holds no sound the program reads is refused
    // before its analysis with the path and the reason, as the song check refuses what no reader
    // takes, and nothing enters the library.
    start();
    const auto unreadable = lirado::test::writeUnreadableWavs (songs);
    ASSERT_FALSE (unreadable.empty());

    for (const auto& song : unreadable)
    {
        SCOPED_TRACE (song.getFileName());
        host.boxes.clear();
        files->openFile (juce::URL (song));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }));
        EXPECT_EQ (errors().joinIntoString ("|"),
                   "Could not open file: " + song.getFullPathName() + "\n" + juce::translate (lirado::test::unreadableWavReasonKey));
        EXPECT_TRUE (waitUntilClosed());
        EXPECT_TRUE (library->getItemForFile (juce::URL (song)).isEmpty());
    }
}

TEST_F (FileControllerTest, WavTagsAreReadWhole)
{
    // WAV files tagged in a RIFF INFO chunk, values of odd and even lengths, some with an ID3v2 chunk
    // too: the song and its library row get the title, the artist and the album as tagged.
    start();

    for (const auto& c : lirado::test::taggedWavCases())
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (lirado::test::writeTaggedWav (songs, c));
        const auto item = openAndWait (songs.getChildFile (c.name));
        ASSERT_TRUE (item.id.isNotEmpty()) << errors().joinIntoString ("|");

        const juce::String title (c.expected.title), artist (c.expected.artist), album (c.expected.album);
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&]
                                                      { return document().metadata.trackName.get() == title && document().metadata.album.get() == album; },
                                                      5000));
        EXPECT_EQ (document().metadata.trackName.get() + "|" + document().metadata.artist.get() + "|" + document().metadata.album.get(),
                   title + "|" + artist + "|" + album);

        ASSERT_TRUE (library->saveCurrentProject());
        EXPECT_EQ (readRowColumns (item.id, { "title", "artist", "album" }).joinIntoString ("|"), title + "|" + artist + "|" + album);
    }
}

TEST_F (FileControllerTest, WavFieldsThatCannotBeTrueAreRefusedWithTheReason)
{
    start();

    // Eight seconds of 16-bit stereo whose format chunk then states what no WAV file holds: the
    // framework would read the first as 32 seconds of noise, the second as 8 seconds of silence.
    struct Case
    {
        const char* name;
        int offsetInFormat; // from the start of the format chunk's body
        juce::uint16 value;
    };

    const Case cases[] = {
        { "7 bits per sample", 14, 7 },
        { "float of 16 bits", 0, 3 },
        { "a block of 3 bytes", 12, 3 },
    };

    for (const auto& c : cases)
    {
        host.boxes.clear();
        const auto song = songs.getChildFile (juce::String (c.name).replace (" ", "_") + ".wav");
        ASSERT_TRUE (writeSong (song, 44100.0, 8.0)) << c.name;
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (song.loadFileAsData (bytes));
            auto* data = static_cast<char*> (bytes.getData());
            int body = -1;
            for (int i = 12; i + 8 < (int) bytes.getSize() && body < 0; ++i)
                if (std::memcmp (data + i, "fmt ", 4) == 0)
                    body = i + 8;
            ASSERT_GT (body, 0) << c.name;
            data[body + c.offsetInFormat] = (char) (c.value & 0xff);
            data[body + c.offsetInFormat + 1] = (char) (c.value >> 8);
            ASSERT_TRUE (song.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        files->openFile (juce::URL (song));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); })) << c.name;
        EXPECT_EQ (errors(), juce::StringArray ("Could not open file: " + song.getFullPathName()
                                                + "\nIts header states a sample format that no WAV file has (a sample size or a frame size that cannot be true): the file is damaged."))
            << c.name;
        EXPECT_EQ (document().getLoadState(), Model::File::State::closed) << c.name;
        EXPECT_TRUE (library->getItemForFile (juce::URL (song)).isEmpty()) << c.name;
    }
}

/** A second of 16-bit stereo whose format chunk then states `formatTag`, `blockSize` and
    `bitsPerSample`: a WAV file in another sample format, as far as a reader can tell. */
bool writeWavOfFormat (const juce::File& file, juce::uint16 formatTag, juce::uint16 blockSize, juce::uint16 bitsPerSample)
{
    juce::MemoryBlock bytes;
    if (! writeSong (file, 44100.0, 1.0) || ! file.loadFileAsData (bytes))
        return false;

    auto* data = static_cast<char*> (bytes.getData());
    for (int i = 12; i + 24 < (int) bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "fmt ", 4) != 0)
            continue;

        const auto put = [body = data + i + 8] (int offset, juce::uint16 value)
        {
            body[offset] = (char) (value & 0xff);
            body[offset + 1] = (char) (value >> 8);
        };
        put (0, formatTag);
        put (12, blockSize);
        put (14, bitsPerSample);
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    return false;
}

TEST_F (FileControllerTest, ASongThatDoesNotOpenIsNamedWithTheReason)
{
    start();

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make; // the file as the user finds it
        const char* reason;
    };

    const Case cases[] = {
        { "Missing.mp3", [] (const juce::File&) { return true; }, "The file was not found." },
        { "Folder.wav", [] (const juce::File& f) { return f.createDirectory().wasOk(); },
          "The file cannot be read: you have no permission to read it, or it is a folder." },
        { "Locked.wav", [] (const juce::File& f) { return f.replaceWithText ("RIFF") && f.setReadOnly (true) && ::chmod (f.getFullPathName().toRawUTF8(), 0) == 0; },
          "The file cannot be read: you have no permission to read it, or it is a folder." },
        { "Letter.flac", [] (const juce::File& f) { return f.replaceWithText ("Dear reader, this is no song."); }, "It is not an audio file that Lirado can decode." },
        // WAV files in sample formats that Lirado does not read say which.
        { "Double.wav", [] (const juce::File& f) { return writeWavOfFormat (f, 3, 16, 64); },
          "It is a WAV file in a sample format that Lirado does not read: 64-bit floating point." },
        { "ALaw.wav", [] (const juce::File& f) { return writeWavOfFormat (f, 6, 2, 8); },
          "It is a WAV file in a sample format that Lirado does not read: A-law." },
        { "MuLaw.wav", [] (const juce::File& f) { return writeWavOfFormat (f, 7, 2, 8); },
          "It is a WAV file in a sample format that Lirado does not read: \xc2\xb5-law." },
        { "Adpcm.wav", [] (const juce::File& f) { return writeWavOfFormat (f, 0x11, 2048, 4); },
          "It is a WAV file in a sample format that Lirado does not read: ADPCM." },
    };

    for (const auto& c : cases)
    {
        // The superuser reads any file: a file without read permission says nothing then.
        if (juce::String (c.name) == "Locked.wav" && ::geteuid() == 0)
            continue;

        host.boxes.clear();
        const auto song = songs.getChildFile (c.name);
        ASSERT_TRUE (c.make (song)) << c.name;
        files->openFile (juce::URL (song));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); })) << c.name;
        EXPECT_EQ (errors(), juce::StringArray ("Could not open file: " + song.getFullPathName() + "\n" + juce::String::fromUTF8 (c.reason))) << c.name;
        EXPECT_EQ (document().getLoadState(), Model::File::State::closed) << c.name;
    }
}

TEST_F (FileControllerTest, APipeOrADeviceIsRefusedAsNotARegularFileAndTheNextSongOpens)
{
    start();
    const auto good = songs.getChildFile ("Good.wav");
    ASSERT_TRUE (writeSong (good, 44100.0, 2.0));

    // Should a pipe be opened for reading after all, a writer that comes and goes lets that reader
    // go, so that a failure here ends as a failure rather than a hang.
    juce::Array<juce::File> pipes;
    const auto releasePipes = [&pipes]
    {
        for (const auto& pipe : pipes)
            if (const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
    };

    const auto makePipe = [&pipes] (const juce::File& f)
    {
        pipes.add (f);
        return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0;
    };

    const auto linkTo = [] (const char* device) { return [device] (const juce::File& f) { return juce::File (device).createSymbolicLink (f, true); }; };

    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
    } cases[] = {
        { "Pipe.wav", makePipe },
        { "Pipe.mp3", makePipe },
        { "Zero.flac", linkTo ("/dev/zero") },
        { "Random.mp3", linkTo ("/dev/urandom") },
        { "Random.ogg", linkTo ("/dev/urandom") },
    };

    for (const auto& c : cases)
    {
        host.boxes.clear();
        const auto special = songs.getChildFile (c.name);
        ASSERT_TRUE (c.make (special)) << c.name;
        // Refused before anything opens it: the song open before (the good one, after the first case) stays.
        const auto songWasOpen = document().getLoadState() == Model::File::State::opened;
        files->openFile (juce::URL (special));

        const auto told = lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); });

        if (! told)
            releasePipes();

        EXPECT_TRUE (told) << c.name;
        EXPECT_EQ (errors(), juce::StringArray ("Could not open file: " + special.getFullPathName() + "\n"
                                                + "It is not a regular file but a pipe, a device or a socket, which Lirado does not read."))
            << c.name;
        EXPECT_EQ (document().getLoadState(), songWasOpen ? Model::File::State::opened : Model::File::State::closed) << c.name;
        EXPECT_FALSE (files->isOpenGoing()) << c.name;

        // Nothing holds a pipe open: a writer finds no reader.
        if (pipes.contains (special))
        {
            const int fd = ::open (special.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            const auto error = errno;
            EXPECT_EQ (fd, -1) << c.name << " was opened";
            EXPECT_EQ (error, ENXIO) << c.name;
            if (fd >= 0)
                ::close (fd);
        }

        // The next song opens as it would have without the refusal before it.
        host.boxes.clear();
        const auto item = openAndWait (good);
        EXPECT_FALSE (item.id.isEmpty()) << "after " << c.name;
        EXPECT_TRUE (errors().isEmpty()) << c.name << " " << errors().joinIntoString ("|");
        releasePipes();
    }
}

TEST_F (FileControllerTest, EveryKindOfSongOpensAfterADecodeFailure)
{
    start();

    // A FLAC cut off after its first bytes: its header reads, none of its frames decode.
    const auto whole = songs.getChildFile ("Whole.flac");
    ASSERT_TRUE (writeSong (whole, 44100.0, 4.0));
    juce::MemoryBlock head;
    ASSERT_TRUE (whole.loadFileAsData (head));
    head.setSize (200);
    const auto truncated = songs.getChildFile ("Truncated.flac");
    ASSERT_TRUE (truncated.replaceWithData (head.getData(), head.getSize()));

    const auto stored = songs.getChildFile ("Stored.flac");
    ASSERT_TRUE (writeSong (stored, 48000.0, 3.0));
    const auto storedId = openAndWait (stored).id;
    ASSERT_FALSE (storedId.isEmpty());

    const auto newFlac = songs.getChildFile ("New.flac");
    ASSERT_TRUE (writeSong (newFlac, 44100.0, 3.0));
    const auto mp3 = songs.getChildFile ("New.mp3");
    const auto forMp3 = songs.getChildFile ("ForMp3.wav");
    ASSERT_TRUE (writeSong (forMp3, 44100.0, 3.5));
    const bool haveMp3 = encodeMp3 (forMp3, mp3);
    if (! haveMp3)
        ADD_FAILURE() << "Debian's lame is missing: the MP3 case did not run";

    const struct
    {
        const char* name;
        std::function<void()> open;
        juce::String expectedId; // empty: a new song
    } cases[] = {
        { "a new FLAC", [&] { files->openFile (juce::URL (newFlac)); }, {} },
        { "an MP3", [&] { files->openFile (juce::URL (mp3)); }, {} },
        { "a stored song handed over", [&] { files->openFile (juce::URL (stored)); }, storedId },
        { "a stored song from the library", [&] { files->openLibraryItem (library->getItem (storedId)); }, storedId },
    };

    for (const auto& c : cases)
    {
        if (juce::String (c.name) == "an MP3" && ! haveMp3)
            continue;

        host.boxes.clear();
        files->openFile (juce::URL (truncated));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); })) << c.name;
        ASSERT_TRUE (errors()[0].startsWith ("Could not decode file")) << errors().joinIntoString ("|");
        EXPECT_EQ (document().getLoadState(), Model::File::State::closed);

        host.boxes.clear();
        const auto before = counter.closings;
        c.open();
        EXPECT_TRUE (waitUntilReadyAfter (before)) << "after a decode failure, " << c.name << " did not open; "
                                                   << errors().joinIntoString ("|");
        EXPECT_TRUE (errors().isEmpty()) << c.name << ": " << errors().joinIntoString ("|");

        if (c.expectedId.isNotEmpty())
        {
            EXPECT_EQ (document().libraryId.get(), c.expectedId) << c.name;
        }
    }
}

TEST_F (FileControllerTest, AMovedSongIsAskedForAndAStoredCopyOpensSilently)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Moving.wav");
    const auto other = songs.getChildFile ("Other.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    ASSERT_TRUE (writeSong (other, 44100.0, 2.5));
    const auto item = openAndWait (song);

    const auto moved = home.getChildFile ("elsewhere/Moved.wav");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (song.moveFileTo (moved));

    juce::StringArray asked;
    juce::URL answer (other);
    files->setMissingFileChooser ([&] (const juce::String& name, std::function<void (juce::URL)> onChosen)
                                  {
                                      asked.add (name);
                                      onChosen (answer);
                                  });

    // The wrong file: asked about (the answer is Cancel), nothing opens.
    host.boxes.clear();
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
    EXPECT_EQ (asked, juce::StringArray ("Moving.wav"));
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "choice");
    EXPECT_EQ (host.boxes[0].title, "Located file differs");
    EXPECT_TRUE (files->waitUntilIdle());
    EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
    EXPECT_EQ (library->getItem (item.id).fileChecksum, item.fileChecksum);

    // Cancelled: nothing opens and nothing is said (TheMissingFileDialogsCancelIsNoError).
    host.boxes.clear();
    answer = juce::URL();
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! files->isOpenGoing(); }));
    EXPECT_TRUE (host.boxes.empty());

    // The moved file: it opens and its location joins the item.
    host.boxes.clear();
    answer = juce::URL (moved);
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
    EXPECT_TRUE (library->getItem (item.id).originalURLs.contains (juce::URL (moved).toString (true)));
    EXPECT_EQ (fake.calls.load(), 1);

    // With a stored copy nothing is asked when the original is gone.
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    ASSERT_TRUE (library->saveCurrentProject());
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    ASSERT_TRUE (library->getStoredAudioFile (item).existsAsFile());
    ASSERT_TRUE (moved.deleteFile());
    asked.clear();
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (waitUntilReady());
    EXPECT_TRUE (asked.isEmpty());
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

TEST_F (FileControllerTest, TheMissingFileDialogsCancelIsNoError)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Moving.wav");
    const auto other = songs.getChildFile ("Other.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    ASSERT_TRUE (writeSong (other, 44100.0, 2.5));
    const auto item = openAndWait (song);
    const auto moved = home.getChildFile ("elsewhere/Moved.wav");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (song.moveFileTo (moved));

    int asked = 0;
    files->setMissingFileChooser ([&asked] (const juce::String&, std::function<void (juce::URL)> onChosen)
                                  {
                                      ++asked;
                                      onChosen ({});
                                  });

    // From another song and with none open: the dialog is cancelled, no song opens, no message is
    // shown, the open is over and the song keeps its places in the library.
    for (const bool anotherSongOpen : { true, false })
    {
        SCOPED_TRACE (anotherSongOpen ? "another song open" : "no song open");

        if (anotherSongOpen)
        {
            ASSERT_FALSE (openAndWait (other).id.isEmpty());
        }

        host.boxes.clear();
        asked = 0;
        files->openLibraryItem (library->getItem (item.id));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return asked == 1 && ! files->isOpenGoing(); }));
        EXPECT_TRUE (files->waitUntilIdle());
        lirado::test::pumpMessagesFor (50);
        EXPECT_TRUE (host.boxes.empty()) << errors().joinIntoString ("|");
        EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
        EXPECT_EQ (library->getItem (item.id).originalURLs, item.originalURLs);
    }

    // The song found again opens as before.
    files->setMissingFileChooser ([&moved] (const juce::String&, std::function<void (juce::URL)> onChosen) { onChosen (juce::URL (moved)); });
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

/** Writes the audio of `source` from `fromSeconds` to `toSeconds` into `target`, as WAV or FLAC by
    its extension, 16 bits: the song cut short, the samples kept. */
bool writeExcerpt (const juce::File& source, double fromSeconds, double toSeconds, const juce::File& target)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (reader == nullptr)
        return false;

    const auto start = (juce::int64) (fromSeconds * reader->sampleRate);
    const auto length = (int) ((toSeconds - fromSeconds) * reader->sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);

    if (! reader->read (&buffer, 0, length, start, true, true))
        return false;

    std::unique_ptr<juce::AudioFormat> format;

    if (target.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    target.deleteFile();
    auto out = target.createOutputStream();

    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), reader->sampleRate, reader->numChannels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

/** The length of the audio in `file` as its reader gives it, in seconds (0 when unreadable). */
double lengthOfAudioInSeconds (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

/** What a song document (its "FILE" node) places on the time line: each list's items as
    (start, end) pairs (the end is the start for items without a length), and the loop and view
    ranges, named. */
struct TimeLine
{
    std::map<juce::String, std::vector<std::pair<double, double>>> lists;
    std::map<juce::String, std::pair<double, double>> ranges;

    static TimeLine of (const juce::ValueTree& fileNode)
    {
        TimeLine line;
        const auto analysis = fileNode.getChildWithName (Model::AnalysisIDs::ANALYSIS);
        const std::pair<const char*, juce::ValueTree> lists[] = {
            { "beats", analysis.getChildWithName (Model::IDs::BEATS) },
            { "sections", analysis.getChildWithName (Model::AnalysisIDs::PARTS) },
            { "chords", analysis.getChildWithName (Model::AnalysisIDs::CHORDS) },
            { "notes", analysis.getChildWithName (Model::AnalysisIDs::NOTES) },
            { "bookmarks", fileNode.getChildWithName (Model::StateIDs::BOOKMARKS) },
        };

        for (const auto& [name, list] : lists)
        {
            auto& items = line.lists[name];

            for (const auto& item : list)
            {
                const auto start = (double) item[Model::IDs::timestamp];
                items.emplace_back (start, start + (double) item.getProperty (Model::StateIDs::length, 0.0));
            }
        }

        const auto addRange = [&line] (const juce::String& name, const juce::var& stored)
        {
            if (stored.isArray() && stored.size() == 2)
                line.ranges[name] = { (double) stored[0], (double) stored[1] };
        };

        addRange ("loop", fileNode.getChildWithName (Model::StateIDs::ENGINESTATE)[Model::StateIDs::loopBounds]);
        addRange ("selected loop", fileNode.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::selectedLoopBounds]);
        addRange ("zoom", fileNode.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::zoomBounds]);

        for (const auto& bookmark : fileNode.getChildWithName (Model::StateIDs::BOOKMARKS))
            addRange ("loop of bookmark " + bookmark[Model::StateIDs::label].toString(), bookmark[Model::StateIDs::selectedLoopBounds]);

        return line;
    }

    /** This time line as a song of `endInSeconds` keeps it: items that start at or after the end
        left out, every item and range ending at the end at the latest. */
    TimeLine endingAt (double endInSeconds) const
    {
        TimeLine cut;

        for (const auto& [name, items] : lists)
        {
            auto& kept = cut.lists[name];

            for (const auto& [start, end] : items)
                if (start < endInSeconds)
                    kept.emplace_back (start, std::min (end, endInSeconds));
        }

        for (const auto& [name, range] : ranges)
            cut.ranges[name] = { range.first, std::min (range.second, endInSeconds) };

        return cut;
    }

    /** Every item, range and range end that lies past `endInSeconds`, and every two items of a list
        at the same time (as items moved onto the end would be), as text. */
    juce::StringArray findWhatLiesPast (double endInSeconds) const
    {
        juce::StringArray found;

        for (const auto& [name, items] : lists)
        {
            for (size_t i = 0; i < items.size(); ++i)
            {
                if (items[i].first >= endInSeconds || items[i].second > endInSeconds)
                    found.add (name + " item from " + juce::String (items[i].first) + " to " + juce::String (items[i].second));

                if (i > 0 && items[i].first == items[i - 1].first)
                    found.add (name + ": two at " + juce::String (items[i].first));
            }
        }

        for (const auto& [name, range] : ranges)
            if (range.second > endInSeconds)
                found.add (name + " ends at " + juce::String (range.second));

        return found;
    }
};

/** Compares two time lines to a microsecond. */
void expectSameTimeLine (const TimeLine& actual, const TimeLine& expected)
{
    for (const auto& [name, items] : expected.lists)
    {
        SCOPED_TRACE (name);
        const auto& found = actual.lists.at (name);
        ASSERT_EQ (found.size(), items.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_NEAR (found[i].first, items[i].first, 1e-6) << "item " << i;
            EXPECT_NEAR (found[i].second, items[i].second, 1e-6) << "item " << i;
        }
    }

    for (const auto& [name, range] : expected.ranges)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (actual.ranges.count (name), 1u);
        EXPECT_NEAR (actual.ranges.at (name).first, range.first, 1e-6);
        EXPECT_NEAR (actual.ranges.at (name).second, range.second, 1e-6);
    }
}

// A song whose audio was cut short, at its end or at its start, and opened with its corrections keeps
// nothing past the new end: the beats, bars, sections, chords and notes after it are left out (not
// moved onto the end), notes, bookmarks and loops that run past it end there, a bookmark wholly past
// it is left out; on screen (the document the views draw) and in the project saved to disk. A song
// whose audio did not change keeps all of it.
TEST_F (FileControllerTest, ShorterAudioKeepsNothingPastItsEnd)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto haveMp3 = juce::File ("/usr/bin/lame").existsAsFile();

    const struct
    {
        const char* what;
        const char* extension;
        double cutAtStartInSeconds, cutAtEndInSeconds;
    } cases[] = {
        { "WAV cut at its end", "wav", 0.0, 3.0 },
        { "FLAC cut at its start", "flac", 3.0, 0.0 },
        { "MP3 cut at its end", "mp3", 0.0, 3.0 },
        { "WAV unchanged", "wav", 0.0, 0.0 },
    };

    const auto corrected = MT::Key (MT::PitchClass::D, MT::KeyType::minor);
    using RT = juce::RelativeTime;
    using TimeRange = juce::Range<RT>;

    const auto runCase = [&] (size_t i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const auto isMp3 = juce::String (c.extension) == "mp3";

        if (isMp3 && ! haveMp3)
        {
            ADD_FAILURE() << "Debian's lame is missing: the MP3 case did not run";
            return;
        }

        // 12 s of audio (a quarter of a second more for each case, so that each is a song of its own).
        const auto seconds = 12.0 + 0.25 * (double) i;
        const auto folder = songs.getChildFile ("Cut" + juce::String ((int) i));
        const auto song = folder.getChildFile (juce::String ("Song.") + c.extension);
        const auto whole = folder.getChildFile ("Whole.wav");
        ASSERT_TRUE (writeSong (whole, 44100.0, seconds, "Take"));

        if (isMp3)
            ASSERT_TRUE (encodeMp3 (whole, song));
        else
            ASSERT_TRUE (writeExcerpt (whole, 0.0, seconds, song));

        const auto item = openAndWait (song);
        ASSERT_FALSE (item.isEmpty());
        const auto length = document().length.get().inSeconds();

        // The user's corrections, bookmarks and loop, near the song's end.
        auto& analysis = document().analysis;
        analysis.key = corrected;
        analysis.sections.addSection (RT (length - 4.0), 1, "Outro");
        analysis.sections.addSection (RT (length - 2.0), 2, "Coda");
        analysis.chords.addChord (RT (length - 3.5), MT::Chord (MT::PitchClass::G, MT::ChordType::major));
        analysis.chords.addChord (RT (length - 1.5), MT::Chord (MT::PitchClass::F, MT::ChordType::major));
        analysis.notes.addNote (RT (length - 3.5), MT::Pitch (MT::PitchClass::E, 4), RT (1.0), false);
        analysis.notes.addNote (RT (length - 2.0), MT::Pitch (MT::PitchClass::A, 4), RT (0.5), false);
        document().bookmarks.addBookmark (RT (1.0), RT (1.0), "Start");
        auto* across = document().bookmarks.addBookmark (RT (length - 4.0), RT (2.0), "Across");
        ASSERT_NE (across, nullptr);
        across->selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (RT (length - 4.0), RT (length - 2.0)));
        document().bookmarks.addBookmark (RT (length - 2.0), RT (1.5), "Past");
        document().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (RT (length - 4.0), RT (length - 1.0)));
        document().engineState.loopBounds = TimeRange (RT (length - 4.0), RT (length - 1.0));
        ASSERT_TRUE (library->saveCurrentProject());
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        const auto before = TimeLine::of (host.model.getValueTree().getChildWithName (Model::DocumentIDs::FILE));
        document().clear();

        // The file is cut short while the program is not running.
        const auto changed = c.cutAtStartInSeconds > 0.0 || c.cutAtEndInSeconds > 0.0;

        if (changed)
        {
            if (isMp3)
            {
                const auto excerpt = folder.getChildFile ("Excerpt.wav");
                ASSERT_TRUE (writeExcerpt (whole, c.cutAtStartInSeconds, seconds - c.cutAtEndInSeconds, excerpt));
                ASSERT_TRUE (encodeMp3 (excerpt, song));
            }
            else
            {
                ASSERT_TRUE (writeExcerpt (whole, c.cutAtStartInSeconds, seconds - c.cutAtEndInSeconds, song));
            }
        }

        const auto newLength = lengthOfAudioInSeconds (song);
        ASSERT_GT (newLength, 0.0);

        if (changed)
        {
            ASSERT_LT (newLength, length - 2.5);
        }

        host.boxes.clear();
        host.choices.clear();
        host.choices.push_back (1); // "Open with corrections", when asked
        const auto closings = counter.closings;
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReadyAfter (closings)) << errors().joinIntoString ("|");
        EXPECT_EQ (host.boxes.size(), changed ? 1u : 0u) << "asked about the changed file";
        EXPECT_EQ (document().libraryId.get(), item.id);
        EXPECT_EQ (document().analysis.key.get(), corrected);

        const auto end = document().length.get().inSeconds();
        EXPECT_NEAR (end, newLength, 0.05);
        const auto expected = before.endingAt (end);

        // On screen: what the views draw from.
        {
            SCOPED_TRACE ("on screen");
            const auto shown = TimeLine::of (host.model.getValueTree().getChildWithName (Model::DocumentIDs::FILE));
            EXPECT_EQ (shown.findWhatLiesPast (end), juce::StringArray()) << shown.findWhatLiesPast (end).joinIntoString ("\n");
            expectSameTimeLine (shown, expected);

            // The bars, as the bar numbers are drawn: one number for each downbeat before the end,
            // counted on without a jump.
            const auto& bars = document().grids.getGrid (Model::Grid::Resolution::bar, Model::Grid::TupletMode::straight, 0, 1);
            std::vector<double> downbeats;

            for (const auto& point : bars.getPoints())
                if (point.getType() == Model::Grid::Point::Type::downbeat)
                    downbeats.push_back (point.timestamp.inSeconds());

            const auto numBarsBefore = (size_t) std::count_if (before.lists.at ("beats").begin(), before.lists.at ("beats").end(),
                                                               [] (const auto& beat) { return std::fmod (beat.first, 2.0) < 1e-9; });
            const auto numBarsKept = (size_t) std::ceil (end / 2.0);
            EXPECT_EQ (downbeats.size(), changed ? numBarsKept : numBarsBefore);

            for (size_t b = 0; b < downbeats.size(); ++b)
            {
                EXPECT_LT (downbeats[b], end) << "bar " << b + 1;
                EXPECT_NEAR (downbeats[b], 2.0 * (double) b, 1e-6) << "bar " << b + 1;
            }

            // Each pass of the loop ends with the audio.
            EXPECT_LE (document().engineState.loopBounds.get().getEnd().inSeconds(), end);
        }

        // In the project as saved, read back from disk.
        {
            SCOPED_TRACE ("saved");
            ASSERT_TRUE (library->waitForPendingWrites (10000));
            juce::FileInputStream in (library->getProjectDocumentFile (item));
            ASSERT_TRUE (in.openedOk());
            const auto read = Model::File::readFromStream (in);
            ASSERT_EQ (read.status, 0);
            EXPECT_NEAR ((double) read.tree[Model::DocumentIDs::length], end, 1e-9);
            const auto saved = TimeLine::of (read.tree);
            EXPECT_EQ (saved.findWhatLiesPast (end), juce::StringArray()) << saved.findWhatLiesPast (end).joinIntoString ("\n");
            expectSameTimeLine (saved, expected);
        }

        document().clear();
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        runCase (i);
}

/** The application as the playback engine sees it, over the controllers' host: its model, its commands
    and its audio formats. */
class EngineOverHost final : public velmora::Lirado::EngineHost
{
public:
    EngineOverHost (velmora::Lirado::Engine& engineToUse, FakeHost& hostToUse) : engine (engineToUse), host (hostToUse) {}

    void addListener (velmora::ApplicationContext::Listener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (velmora::ApplicationContext::Listener* listener) override { listeners.removeFirstMatchingValue (listener); }
    juce::AudioDeviceManager& getAudioDeviceManager() override { return engine.getDeviceManager(); }
    std::unique_ptr<velmora::Lirado::AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) override
    {
        return velmora::Lirado::LocalAudioFormatReaderFactory::create (host.formats, location);
    }
    Model::Model& getModel() override { return host.model; }
    juce::ApplicationCommandManager& getCommandManager() override { return host.commands; }
    void showErrorMessage (const juce::String& message) override { errors.add (message); }
    void reportUnusableAudioDevice() override {}
    void audioDevicePlaysAgain() override {}

    /** Tells the engine that the program ends. */
    void quit()
    {
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners[i]->applicationQuitRequested();
    }

    juce::StringArray errors;

private:
    velmora::Lirado::Engine& engine;
    FakeHost& host;
    juce::Array<velmora::ApplicationContext::Listener*> listeners;
};

/** The frequency of the strongest tone between `lowestHz` and `highestHz` in the last `numSamples` of
    `output`: the peak of a Hann-windowed Goertzel scan in steps of 0.25 Hz. */
double strongestToneHz (const std::vector<float>& output, std::size_t numSamples, double rate, double lowestHz, double highestHz)
{
    const auto count = std::min (numSamples, output.size());
    const auto* samples = output.data() + (output.size() - count);
    double best = 0.0, bestPower = -1.0;

    for (auto frequency = lowestHz; frequency <= highestHz; frequency += 0.25)
    {
        const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
        double previous = 0.0, beforePrevious = 0.0;

        for (std::size_t i = 0; i < count; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (count - 1));
            const auto current = window * samples[i] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }

        const auto power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;

        if (power > bestPower)
        {
            bestPower = power;
            best = frequency;
        }
    }

    return best;
}

/** A Lirado settings file as stored, holding only `tuning` as its tuning reference. */
juce::MemoryBlock settingsWithTuning (const juce::var& tuning)
{
    juce::ValueTree stored (Model::SettingsIDs::SETTINGS);
    stored.setProperty (Model::SettingsIDs::app, Model::Settings::applicationName, nullptr);
    stored.setProperty (Model::SettingsIDs::appVersion, Model::Settings::currentApplicationVersion, nullptr);
    stored.setProperty (Model::SettingsIDs::tuningFrequency, tuning, nullptr);
    juce::MemoryOutputStream raw;
    stored.writeToStream (raw);
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, -1);
        gzip.write (raw.getData(), raw.getDataSize());
    }
    return compressed.getMemoryBlock();
}

// A song of the library whose stored document holds values the program never sets, opened again: a
// view and playing loop without length ([50, 50] past the end, [0, 0], [10, 10], every view number at
// -1), a reversed view, and the song transposed up a semitone while the settings hold a tuning of
// 2^31-1 Hz, 1e308, 0 or -1 Hz; and ten chords of 1 MB of intervals each. Each opens without holding the
// window for a second; the view shows a loop of the song, the values lie within the table's ranges,
// and Play is heard, at the pitch the play bar's key says: a semitone above the song's 220 Hz tone (a
// tuning the preferences give, 450 Hz, is heard as chosen).
TEST_F (FileControllerTest, StoredValuesTheProgramNeverSetsKeepTheSongHeardAsShown)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;

    velmora::Lirado::Engine engine;
    EngineOverHost engineHost (engine, host);
    ASSERT_EQ (lirado::test::openOfflineDevice (engine.getDeviceManager(), 44100.0, 512), "");
    auto* device = lirado::test::getOfflineDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);
    engine.initialise (engineHost);
    host.model.getMixer().chordEnable = false;
    host.model.getMixer().synthEnable = false;

    const auto song = songs.getChildFile ("Tone.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 12.0, "Tone"));
    const auto item = openAndWait (song);
    ASSERT_FALSE (item.isEmpty());
    document().analysis.tuningFrequency = MT::Frequency (440.0);
    const auto songKey = document().analysis.key.get();
    const auto songLength = document().length.get().inSeconds();
    const auto stamped = document().writeVersionStamp().createCopy();
    document().clear();
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    const auto documentFile = library->getProjectDocumentFile (item);

    const juce::var none;
    const auto range = [] (double start, double end) { return juce::var (juce::Array<juce::var> { start, end }); };
    std::string intervals = "C|huge";

    for (int semitones = 0; intervals.size() < 1024 * 1024; ++semitones)
        intervals += "|" + std::to_string (semitones % 13 + 1) + "," + std::to_string (semitones);

    const juce::String hugeChord (intervals);

    const struct
    {
        const char* what;
        juce::var zoom, loop;
        bool everyViewNumberAtMinusOne;
        int transpose;
        juce::var tuning;
        double heardTuningHz;
        int hugeChords;
    } cases[] = {
        { "view [50, 50]", range (50, 50), range (50, 50), false, 0, none, 440.0, 0 },
        { "view [0, 0]", range (0, 0), range (0, 0), false, 0, none, 440.0, 0 },
        { "view [10, 10]", range (10, 10), range (10, 10), false, 0, none, 440.0, 0 },
        { "every view number at -1", range (-1, -1), range (-1, -1), true, 0, none, 440.0, 0 },
        { "view reversed", range (8, 2), range (8, 2), false, 0, none, 440.0, 0 },
        { "tuning 2^31-1", range (0, 8), range (0, 8), false, 1, std::numeric_limits<int>::max(), 440.0, 0 },
        { "tuning 1e308", range (0, 8), range (0, 8), false, 1, 1.0e308, 440.0, 0 },
        { "tuning 0", range (0, 8), range (0, 8), false, 1, 0, 440.0, 0 },
        { "tuning -1", range (0, 8), range (0, 8), false, 1, -1, 440.0, 0 },
        { "tuning 450, as the preferences give", range (0, 8), range (0, 8), false, 1, 450.0, 450.0, 0 },
        { "ten chords of 1 MB", range (0, 8), range (0, 8), false, 0, none, 440.0, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const auto settingsFile = settingsWithTuning (c.tuning.isVoid() ? juce::var (440.0) : c.tuning);
            juce::MemoryInputStream settingsIn (settingsFile, false);
            ASSERT_TRUE (host.model.getSettings().load (settingsIn, host.model.getMixer()));
        }

        auto stored = stamped.createCopy();
        auto view = stored.getChildWithName (Model::StateIDs::VIEWSTATE);
        auto engineNode = stored.getChildWithName (Model::StateIDs::ENGINESTATE);
        view.setProperty (Model::StateIDs::zoomBounds, c.zoom, nullptr);
        view.removeProperty (Model::StateIDs::selectedLoopBounds, nullptr);
        engineNode.setProperty (Model::StateIDs::loopBounds, c.loop, nullptr);
        engineNode.setProperty (Model::StateIDs::isLooping, true, nullptr);
        engineNode.setProperty (Model::StateIDs::startPosition, 0.0, nullptr);
        engineNode.setProperty (Model::StateIDs::transpose, c.transpose, nullptr);
        engineNode.setProperty (Model::StateIDs::isMetronomeEnabled, false, nullptr);

        if (c.everyViewNumberAtMinusOne)
            for (const auto& name : { Model::StateIDs::selectedLoopBounds, Model::StateIDs::spectrogramRange })
                view.setProperty (name, range (-1, -1), nullptr);

        if (c.everyViewNumberAtMinusOne)
            for (const auto& name : { Model::StateIDs::pauseAfterLoop, Model::StateIDs::loopViewContent, Model::StateIDs::zoomStepSize })
                view.setProperty (name, -1, nullptr);

        auto chords = stored.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::CHORDS);

        for (int i = 0; i < c.hugeChords; ++i)
            chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, 0.5 + i * 0.5 }, { Model::AnalysisIDs::chord, hugeChord } }),
                                nullptr);

        {
            documentFile.deleteFile();
            juce::FileOutputStream out (documentFile);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (Model::writeStampedProjectDocument (stored, out));
        }

        // The longest the message thread is held while the song opens.
        struct GapWatch final : juce::Timer
        {
            void timerCallback() override
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                longestGapMs = std::max (longestGapMs, now - last);
                last = now;
            }

            double last = juce::Time::getMillisecondCounterHiRes();
            double longestGapMs = 0.0;
        } watch;

        watch.startTimer (10);
        const auto closings = counter.closings;
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReadyAfter (closings)) << errors().joinIntoString ("|");
        watch.stopTimer();
        EXPECT_LT (watch.longestGapMs, 1000.0) << "the window was held while the song opened";
        EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");

        // The view shows a loop of the song, and what is stored lies within the table's ranges.
        const auto shown = document().viewState.zoomBounds.get();
        const auto playing = document().engineState.loopBounds.get();
        EXPECT_GT (shown.getLength().inSeconds(), 0.5) << "the view shows no loop";
        EXPECT_GE (shown.getStart().inSeconds(), 0.0);
        EXPECT_LE (shown.getEnd().inSeconds(), songLength + 1e-6);
        EXPECT_GT (playing.getLength().inSeconds(), 0.5) << "the loop played is empty";

        for (const auto& row : Model::StoredDocumentCheck::getStoredRanges (songLength))
        {
            if (row.kind != Model::StoredDocumentCheck::StoredRange::Kind::textLength)
                continue;

            for (auto* chord : document().analysis.chords)
                EXPECT_LE (velmora::StoredForm<MT::Chord>::toVar (chord->chord.get()).toString().length(), row.maximum);
        }

        const auto tuning = host.model.getSettings().tuningFrequency.get().getHz();
        EXPECT_GE (tuning, Model::Settings::lowestTuningFrequencyInHz);
        EXPECT_LE (tuning, Model::Settings::highestTuningFrequencyInHz);

        // The play bar's key: the song's, moved by the transposition it shows.
        const auto transpose = document().engineState.transpose.get();
        EXPECT_EQ (transpose, c.transpose);
        EXPECT_EQ (document().getTransposedKey(), MT::transposeKey (songKey, c.transpose));

        // Play: heard at the pitch the key says, in the loop shown.
        auto& engineState = document().engineState;
        device->clearRecording();
        engineState.setPlaying (true);
        const auto heardPeak = [device]
        {
            const auto output = device->getRecordedChannel (0);
            float peak = 0.0f;

            for (auto n = output.size() > 4410 ? output.size() - 4410 : 0; n < output.size(); ++n)
                peak = std::max (peak, std::abs (output[n]));

            return peak;
        };

        // At least 2 s of device time, up to 10 s: the read-ahead may hold the first blocks silent.
        for (int block = 0; block < 860 && ! (block > 172 && heardPeak() > 0.1f); ++block)
        {
            device->renderBlocks (1);
            lirado::test::pumpMessagesFor (1);
        }

        EXPECT_TRUE (engineState.isPlaying());
        EXPECT_GT (heardPeak(), 0.1f) << "Play is not heard";
        // Played from the stored start (0 s) into the loop and round it, never past its end.
        EXPECT_LE (engineState.getPlayPosition(), playing.getEnd());

        const auto expectedHz = 220.0 * std::pow (2.0, transpose / 12.0) * c.heardTuningHz / 440.0;
        const auto heardHz = strongestToneHz (device->getRecordedChannel (0), 16384, 44100.0, 150.0, 320.0);
        EXPECT_NEAR (heardHz, expectedHz, expectedHz * 0.01) << "heard a tone of " << heardHz << " Hz";

        engineState.setPlaying (false);
        lirado::test::pumpMessagesFor (20);
        document().clear();
        ASSERT_TRUE (library->waitForPendingWrites (10000));
    }

    EXPECT_TRUE (engineHost.errors.isEmpty()) << engineHost.errors.joinIntoString ("|");
}

// A song whose file was replaced by a longer one (the same audio with 10 s more) or by the same audio
// resampled, in place or located through the missing-file dialog, and opened with its corrections: the
// song takes the new audio's length and sample rate, in the document the views draw from and in the
// project saved to disk, and a loop in the added 10 s plays through the engine.
TEST_F (FileControllerTest, LongerAudioKeepsItsWholeLength)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;

    velmora::Lirado::Engine engine;
    EngineOverHost engineHost (engine, host);
    ASSERT_EQ (lirado::test::openOfflineDevice (engine.getDeviceManager(), 44100.0, 512), "");
    auto* device = lirado::test::getOfflineDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);
    engine.initialise (engineHost);

    const struct
    {
        const char* what;
        bool located;
        double newRate, addedSeconds;
    } cases[] = {
        { "10 s longer, in place", false, 44100.0, 10.0 },
        { "10 s longer, located", true, 44100.0, 10.0 },
        { "resampled to 48 kHz, in place", false, 48000.0, 0.0 },
        { "resampled to 48 kHz and 10 s longer, located", true, 48000.0, 10.0 },
    };

    const auto corrected = MT::Key (MT::PitchClass::D, MT::KeyType::minor);
    using RT = juce::RelativeTime;
    using TimeRange = juce::Range<RT>;

    const auto runCase = [&] (size_t i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        // 12 s of audio (a quarter of a second more for each case, so that each is a song of its own).
        const auto seconds = 12.0 + 0.25 * (double) i;
        const auto folder = songs.getChildFile ("Longer" + juce::String ((int) i));
        const auto song = folder.getChildFile ("Song.wav");
        ASSERT_TRUE (writeSong (song, 44100.0, seconds, "Take"));
        const auto item = openAndWait (song);
        ASSERT_FALSE (item.isEmpty());
        EXPECT_NEAR (document().length.get().inSeconds(), seconds, 1e-3);

        document().analysis.key = corrected;
        document().bookmarks.addBookmark (RT (1.0), RT (1.0), "Start");
        ASSERT_TRUE (library->saveCurrentProject());
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        document().clear();

        // The new audio: the same signal, at the new rate, with the added seconds, in the song's place
        // or in another folder that the user locates.
        const auto changed = c.located ? folder.getChildFile ("Elsewhere").getChildFile ("Moved.wav") : song;

        if (c.located)
        {
            ASSERT_TRUE (song.deleteFile());
        }

        ASSERT_TRUE (writeSong (changed, c.newRate, seconds + c.addedSeconds, "Take"));
        const auto newLength = lengthOfAudioInSeconds (changed);
        ASSERT_NEAR (newLength, seconds + c.addedSeconds, 1e-3);

        files->setMissingFileChooser ([changed] (const juce::String&, std::function<void (juce::URL)> onChosen)
                                      { onChosen (juce::URL (changed)); });
        host.boxes.clear();
        host.choices.clear();
        host.choices.push_back (1); // "Open with corrections"
        const auto closings = counter.closings;
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReadyAfter (closings)) << errors().joinIntoString ("|");
        ASSERT_EQ (host.boxes.size(), 1u) << "asked about the changed file";
        EXPECT_EQ (document().libraryId.get(), item.id);
        EXPECT_EQ (document().analysis.key.get(), corrected) << "the corrections are kept";

        // In the document the views draw from.
        {
            SCOPED_TRACE ("on screen");
            EXPECT_NEAR (document().length.get().inSeconds(), newLength, 1e-6);
            EXPECT_EQ (document().sampleRate.get().getHz(), c.newRate);
        }

        // In the project as saved, read back from disk.
        {
            SCOPED_TRACE ("saved");
            ASSERT_TRUE (library->waitForPendingWrites (10000));
            juce::FileInputStream in (library->getProjectDocumentFile (item));
            ASSERT_TRUE (in.openedOk());
            const auto read = Model::File::readFromStream (in);
            ASSERT_EQ (read.status, 0);
            EXPECT_NEAR ((double) read.tree[Model::DocumentIDs::length], newLength, 1e-6);
            EXPECT_EQ ((double) read.tree[Model::DocumentIDs::sampleRate], c.newRate);
        }

        // A loop near the end of the new audio (in the added seconds when there are any) plays: the
        // play position stays inside it and the song's tone is heard.
        const auto loop = TimeRange (RT (newLength - 5.0), RT (newLength - 1.0));
        auto& engineState = document().engineState;
        document().viewState.zoomBounds = TimeRange (RT (0.0), RT (newLength));
        engineState.isLooping = true;
        engineState.loopBounds = loop;
        engineState.startPosition = loop.getStart();
        device->clearRecording();
        engineState.setPlaying (true);

        const auto heardPeak = [device]
        {
            const auto output = device->getRecordedChannel (0);
            float peak = 0.0f;

            for (auto n = output.size() > 4410 ? output.size() - 4410 : 0; n < output.size(); ++n)
                peak = std::max (peak, std::abs (output[n]));

            return peak;
        };

        const auto isInTheLoop = [&engineState, loop]
        {
            const auto position = engineState.getPlayPosition();
            return position >= loop.getStart() && position <= loop.getEnd();
        };

        // At least 2 s of device time, up to 10 s: the read-ahead may hold the first blocks silent.
        for (int block = 0; block < 860 && ! (block > 172 && isInTheLoop() && heardPeak() > 0.1f); ++block)
        {
            device->renderBlocks (1);
            lirado::test::pumpMessagesFor (1);
        }

        EXPECT_GT (heardPeak(), 0.1f) << "the loop is not heard";
        const auto position = engineState.getPlayPosition().inSeconds();
        EXPECT_GE (position, loop.getStart().inSeconds());
        EXPECT_LE (position, loop.getEnd().inSeconds());
        engineState.setPlaying (false);
        lirado::test::pumpMessagesFor (20);
        EXPECT_TRUE (engineHost.errors.isEmpty()) << engineHost.errors.joinIntoString ("|");
        document().clear();
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        runCase (i);

    engineHost.quit();
}

/** Adds a LIST chunk of type INFO with the title `title` at the end of the WAV file `wav`, as a tag
    editor does: the samples stay as they are. */
bool addInfoChunk (const juce::File& wav, const juce::String& title)
{
    juce::MemoryBlock bytes;

    if (! wav.loadFileAsData (bytes) || bytes.getSize() < 12 || bytes.getSize() % 2 != 0)
        return false;

    juce::MemoryOutputStream info;
    info.write ("INFO", 4);
    const auto text = title.toStdString();
    const auto textSize = (juce::uint32) text.size() + 1;
    info.write ("INAM", 4);
    info.writeInt ((int) textSize);
    info.write (text.c_str(), textSize);

    if (textSize % 2 != 0)
        info.writeByte (0);

    juce::MemoryOutputStream out;
    out.write (bytes.getData(), bytes.getSize());
    out.write ("LIST", 4);
    out.writeInt ((int) info.getDataSize());
    out.write (info.getData(), info.getDataSize());
    auto whole = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) whole.getSize() - 8;
    const juce::uint8 sizeBytes[] { (juce::uint8) riffSize, (juce::uint8) (riffSize >> 8), (juce::uint8) (riffSize >> 16), (juce::uint8) (riffSize >> 24) };
    whole.copyFrom (sizeBytes, 4, 4);
    return wav.replaceWithData (whole.getData(), whole.getSize());
}

/** The samples of the audio in `file`, all channels one after the other (empty when unreadable). */
std::vector<float> decodedAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> samples;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        samples.insert (samples.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());

    return samples;
}

// A song whose file was moved and retagged on the way (its decoded audio the same) is located through
// the missing-file dialog: the located file is not the song's file byte for byte, so the user gets the
// choice a changed file at the song's own place gets, with a text about the located file. "Open with
// corrections" opens the song with its corrections from the located file, which is the song's audio
// from then on; "Open as new song" opens it as a new song, the song staying in the library as it was;
// Cancel opens nothing and changes nothing.
TEST_F (FileControllerTest, LocatedRetaggedFileKeepsTheCorrections)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;

    enum Answer
    {
        cancel = 0,
        withCorrections = 1,
        asNewSong = 2
    };

    const struct
    {
        const char* what;
        const char* extension;
        Answer answer;
    } cases[] = {
        { "WAV given an INFO chunk, opened with corrections", "wav", withCorrections },
        { "Ogg retagged, opened with corrections", "ogg", withCorrections },
        { "WAV given an INFO chunk, opened as new song", "wav", asNewSong },
        { "WAV given an INFO chunk, cancelled", "wav", cancel },
    };

    const auto corrected = MT::Key (MT::PitchClass::D, MT::KeyType::minor);
    const auto correctedTempo = 97.0;

    const auto runCase = [&] (size_t i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const auto folder = songs.getChildFile ("Located" + juce::String ((int) i));
        const auto song = folder.getChildFile (juce::String ("Song.") + c.extension);
        const auto moved = folder.getChildFile ("Elsewhere").getChildFile (juce::String ("Moved.") + c.extension);
        ASSERT_TRUE (writeSong (song, 44100.0, 2.0 + 0.25 * (double) i, "Take"));
        const auto item = openAndWait (song);
        ASSERT_FALSE (item.isEmpty());

        // The user's corrections and a bookmark, saved; the song closed.
        document().analysis.key = corrected;
        document().analysis.tempo = Model::Tempo (correctedTempo);
        document().bookmarks.addBookmark (juce::RelativeTime (0.5), juce::RelativeTime (1.0), "Riff");
        ASSERT_TRUE (library->saveCurrentProject());
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        document().clear();

        // The file moved, and retagged on the way: other bytes, the same audio.
        const auto audioBefore = decodedAudio (song);
        ASSERT_TRUE (moved.getParentDirectory().createDirectory());
        ASSERT_TRUE (song.moveFileTo (moved));

        if (moved.hasFileExtension ("wav"))
        {
            ASSERT_TRUE (addInfoChunk (moved, "Retagged"));
        }
        else
        {
            TagLib::FileRef ref (moved.getFullPathName().toRawUTF8());
            ASSERT_FALSE (ref.isNull());
            ref.tag()->setTitle ("Retagged");
            ASSERT_TRUE (ref.save());
        }

        const auto movedChecksum = Model::getChecksumOfFileUnlessStopped (moved, [] { return false; });
        ASSERT_NE (movedChecksum, item.fileChecksum);
        ASSERT_FALSE (audioBefore.empty());
        ASSERT_TRUE (decodedAudio (moved) == audioBefore) << "the retag changed the audio";

        juce::StringArray asked;
        files->setMissingFileChooser ([&asked, moved] (const juce::String& name, std::function<void (juce::URL)> onChosen)
                                      {
                                          asked.add (name);
                                          onChosen (juce::URL (moved));
                                      });

        host.boxes.clear();
        host.choiceTexts.clear();
        host.choices.clear();
        host.choices.push_back (c.answer);
        const auto callsBefore = fake.calls.load();
        const auto closings = counter.closings;
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); })) << "nothing was asked";
        EXPECT_EQ (asked, juce::StringArray (song.getFileName()));

        // The choice, about the located file.
        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "choice");
        EXPECT_EQ (host.boxes[0].title, "Located file differs");
        EXPECT_EQ (host.boxes[0].message, "\"" + item.title + "\": the file you located is not the audio file this song was analysed from (it was "
                                          "edited, retagged or holds other audio):\n\"" + moved.getFullPathName()
                                          + "\"\n\nOpen it with the song's corrections if only its tags were rewritten, or as a new song if it "
                                            "holds other audio (the song then stays in the library, with its audio still missing).");
        ASSERT_EQ (host.choiceTexts.size(), 1u);
        EXPECT_EQ (host.choiceTexts[0], juce::StringArray ("Open with corrections", "Open as new song", "Cancel"));

        const auto playsFrom = [this]
        {
            auto* factory = document().getReaderFactory();
            return factory != nullptr ? factory->getFile().getLocalFile() : juce::File();
        };

        if (c.answer == cancel)
        {
            ASSERT_TRUE (files->waitUntilIdle());
            lirado::test::pumpMessagesFor (50);
            EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
            EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
            EXPECT_EQ (library->getItem (item.id).fileChecksum, item.fileChecksum);
            EXPECT_EQ (library->getItem (item.id).originalURLs, item.originalURLs);
            EXPECT_EQ (fake.calls.load(), callsBefore);
            return;
        }

        ASSERT_TRUE (waitUntilReadyAfter (closings)) << errors().joinIntoString ("|");
        EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
        EXPECT_EQ (playsFrom(), moved);

        if (c.answer == asNewSong)
        {
            // A new song, analysed; the song stays in the library with its corrections and its
            // audio still missing.
            EXPECT_NE (document().libraryId.get(), item.id);
            EXPECT_EQ (fake.calls.load(), callsBefore + 1);
            EXPECT_EQ (document().analysis.key.get(), MT::Key (MT::PitchClass::C, MT::KeyType::major));
            EXPECT_EQ (document().bookmarks.size(), 0);
            EXPECT_EQ (library->getItem (document().libraryId.get()).fileChecksum, movedChecksum);
            EXPECT_EQ (library->getItem (item.id).fileChecksum, item.fileChecksum);
            EXPECT_EQ (library->getItem (item.id).originalURLs, item.originalURLs);
            Model::File stored (juce::ValueTree (Model::DocumentIDs::FILE), nullptr);
            ASSERT_TRUE (library->waitForPendingWrites (10000));
            juce::FileInputStream in (library->getProjectDocumentFile (item));
            ASSERT_TRUE (in.openedOk());
            auto read = Model::File::readFromStream (in);
            ASSERT_EQ (stored.restore (read), 0);
            EXPECT_EQ (stored.analysis.key.get(), corrected);
            return;
        }

        // The song, with its corrections, from the located file, which is its audio from then on.
        const auto withTheCorrections = [&] (const char* when)
        {
            SCOPED_TRACE (when);
            EXPECT_EQ (document().libraryId.get(), item.id);
            EXPECT_EQ (document().analysis.key.get(), corrected);
            EXPECT_NEAR (document().analysis.tempo.get().getBpm(), correctedTempo, 1e-9);
            ASSERT_EQ (document().bookmarks.size(), 1);
            EXPECT_EQ (document().bookmarks[0]->label.get(), "Riff");
            EXPECT_EQ (playsFrom(), moved);
        };

        withTheCorrections ("as the choice opened it");
        EXPECT_EQ (fake.calls.load(), callsBefore) << "the song is not analysed again";
        EXPECT_EQ (library->getItem (item.id).fileChecksum, movedChecksum);
        EXPECT_TRUE (library->getItem (item.id).originalURLs.contains (juce::URL (moved).toString (true)));

        // Nothing is asked again, whether the song is opened from the library or its file handed over.
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        host.boxes.clear();
        asked.clear();
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReady());
        withTheCorrections ("opened from the library again");
        EXPECT_EQ (fake.calls.load(), callsBefore) << "the song is not analysed again";
        // (A WAV handed over is analysed where it lies while it is hashed: what counts is the song
        // it opens as.)
        EXPECT_EQ (openAndWait (moved).id, item.id);
        withTheCorrections ("its file handed over");
        EXPECT_TRUE (host.boxes.empty()) << host.boxes.front().message;
        EXPECT_TRUE (asked.isEmpty());
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        runCase (i);
}

TEST_F (FileControllerTest, ASongWhoseOpenEndedTheProgramIsNotReopenedAndTheUserIsTold)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Crashing.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0, "Crashing Song"));
    const auto item = openAndWait (song);
    const auto record = FileController::getOpeningRecordFile();
    const auto recordText = [&record] { return record.loadFileAsString().trim(); };
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return recordText() == "opened " + item.id; })) << recordText();

    // The program ends during the next open of the song, here where it asks for the moved audio: the
    // next start finds the record as it is on disk at that moment, and nothing of this process runs
    // after it (the dialog is never answered). No fork stands for the end: the child of a process
    // whose threads wait on locks and condition variables can itself end in the C library before the
    // open begins, and the song would then seem to have opened.
    ASSERT_TRUE (song.deleteFile());
    std::optional<juce::String> recordWhenItEnded;
    files->setMissingFileChooser ([&] (const juce::String&, std::function<void (juce::URL)>)
                                  {
                                      // What the record's writer was handed before this moment reaches the
                                      // disk moments later, whatever follows.
                                      if (! recordWhenItEnded.has_value() && files->waitForOpeningRecord (10000))
                                          recordWhenItEnded = recordText();
                                  });
    files->openLibraryItem (library->getItem (item.id));
    // The song open until then stays while the open looks at the stored song on the pool.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return recordWhenItEnded.has_value(); })) << "the open did not ask for the moved audio";
    ASSERT_EQ (*recordWhenItEnded, "opening " + item.id);
    ASSERT_EQ (recordText(), *recordWhenItEnded);

    // The next start leaves the song closed, says why, and forgets it as the last song.
    host.model.getSettings().lastOpenedProjectLibraryId = item.id;
    host.boxes.clear();
    const auto overlaysBefore = host.loadingOverlays;
    files->reopenLastSong();
    // The record is read where it is written, off the message thread.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! errors().isEmpty(); }));
    EXPECT_EQ (errors(), juce::StringArray ("\"Crashing Song\" was not opened again: the program ended while it was opening this song last time."));
    EXPECT_EQ (host.loadingOverlays, overlaysBefore) << "no open began";
    EXPECT_TRUE (host.model.getSettings().lastOpenedProjectLibraryId.get().isEmpty());
    EXPECT_FALSE (record.exists());

    // The start after that opens the last song as usual.
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0, "Crashing Song"));
    host.boxes.clear();
    host.model.getSettings().lastOpenedProjectLibraryId = item.id;
    files->reopenLastSong();
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");

    // Quitting during an open is no fault of the song.
    files->setMissingFileChooser ([] (const juce::String&, std::function<void (juce::URL)>) {});
    ASSERT_TRUE (song.deleteFile());
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return recordText() == "opening " + item.id; })) << recordText();
    host.quit();
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! record.exists(); })) << "a quit is no crash";
}

TEST_F (FileControllerTest, AnOpenCutShortByAQuitOrTheProgramsEndLeavesTheSongTheNextStartOpens)
{
    start();
    const auto earlier = songs.getChildFile ("Earlier.wav");
    const auto stored = songs.getChildFile ("Stored.wav");
    const auto fresh = songs.getChildFile ("Fresh.wav");
    const auto notAudio = songs.getChildFile ("Notes.wav");
    const auto shown = songs.getChildFile ("Shown.wav");
    ASSERT_TRUE (writeSong (earlier, 44100.0, 2.0));
    ASSERT_TRUE (writeSong (stored, 44100.0, 2.5, "Stored Song"));
    ASSERT_TRUE (writeSong (fresh, 44100.0, 3.0));
    ASSERT_TRUE (writeSong (shown, 44100.0, 3.5, "Shown Song"));
    ASSERT_TRUE (notAudio.replaceWithText ("no audio"));
    const auto storedItem = openAndWait (stored);
    ASSERT_TRUE (storedItem.id.isNotEmpty());

    // Each begins an open and returns while it is still going (or once it has failed).
    const std::function<bool()> analyseNewSong = [&]
    {
        fake.hold = true;
        const auto callsBefore = fake.calls.load();
        files->openFile (juce::URL (fresh));
        return lirado::test::pumpMessagesUntil ([&] { return fake.calls.load() > callsBefore; })
               && document().getLoadState() == Model::File::State::opening;
    };
    // The read of the stored song's document waits in the middle until the case lets it go (or a long
    // bound passes, so that a controller that waits for it cannot hang the test): the end comes while
    // the song is read, however fast the read would be.
    struct ReadGate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false, released = false;
    };
    const auto gate = std::make_shared<ReadGate>();
    const auto releaseRead = [gate]
    {
        FileController::setDocumentReadHookForTests ({});
        const std::lock_guard<std::mutex> guard (gate->lock);
        gate->released = true;
        gate->changed.notify_all();
    };
    const std::function<bool()> readStoredSong = [&]
    {
        {
            const std::lock_guard<std::mutex> guard (gate->lock);
            gate->inside = gate->released = false;
        }
        FileController::setDocumentReadHookForTests ([gate]
                                                     {
                                                         std::unique_lock<std::mutex> guard (gate->lock);
                                                         gate->inside = true;
                                                         gate->changed.notify_all();
                                                         gate->changed.wait_for (guard, std::chrono::seconds (60), [&gate] { return gate->released; });
                                                     });
        files->openLibraryItem (library->getItem (storedItem.id));
        // The song before it stays until the stored song has been looked at on the pool.
        return lirado::test::pumpMessagesUntil ([&]
                                                {
                                                    const std::lock_guard<std::mutex> guard (gate->lock);
                                                    return gate->inside;
                                                })
               && document().libraryId.get() == storedItem.id && files->isOpenGoing();
    };
    const std::function<bool()> failOnNoAudio = [&]
    {
        files->openFile (juce::URL (notAudio));
        return lirado::test::pumpMessagesUntil ([&] { return ! errors().isEmpty(); });
    };
    // A new song is saved (and becomes the last song) before it is drawn for the first time.
    juce::String newSongId;
    const std::function<bool()> saveNewSong = [&]
    {
        const auto callsBefore = fake.calls.load();
        files->openFile (juce::URL (shown));
        // The song before it stays the document until the checksum is known: first the analysis, then the save.
        const auto saved = lirado::test::pumpMessagesUntil ([&] { return fake.calls.load() > callsBefore; })
                           && lirado::test::pumpMessagesUntil ([&] { return document().libraryId.get().isNotEmpty(); });
        newSongId = document().libraryId.get();
        // Written, it is the song the next start opens; the program ends before it has been shown.
        return saved
               && lirado::test::pumpMessagesUntil ([&] { return host.model.getSettings().lastOpenedProjectLibraryId.get() == newSongId; });
    };

    struct Case
    {
        const char* what;
        const std::function<bool()>& beginOpen;
        /** False: the program ends without a quit (a crash) while the open goes on. */
        bool quits;
        /** The last song the next start finds: "earlier", "stored", "new" or none. */
        juce::String lastSong;
        bool reopened;
        /** The title of the song the user is told was not opened again; empty when nothing is told. */
        juce::String toldNotReopened;
    };

    const Case cases[] {
        // The new song never became the last song: the one before it still is.
        { "quit while a new song is analysed", analyseNewSong, true, "earlier", true, {} },
        { "crash while a new song is analysed", analyseNewSong, false, "earlier", true, {} },
        // A stored song is whole in the library: the one the user chose comes back, unless its open
        // ended the program.
        { "quit while a stored song is read", readStoredSong, true, "stored", true, {} },
        { "crash while a stored song is read", readStoredSong, false, "stored", false, "Stored Song" },
        // A file that is no audio is refused before the song open then closes: it stays the last song.
        { "quit after a file that is no audio was refused", failOnNoAudio, true, "earlier", true, {} },
        // Once saved, a new song is the last song; an end before it was shown is held against it
        // as against a stored song.
        { "crash after a new song was saved, before it was shown", saveNewSong, false, "new", false, "Shown Song" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The user had the earlier song open, saved and shown.
        fake.hold = false;
        host.boxes.clear();
        const auto earlierItem = openAndWait (earlier);
        // It becomes the song the next start opens once its save has been written.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.model.getSettings().lastOpenedProjectLibraryId.get() == earlierItem.id; }))
            << host.model.getSettings().lastOpenedProjectLibraryId.get();

        {
            // Let go before the controller goes, which waits for the read.
            const juce::ScopeGuard letTheReadGo { releaseRead };
            ASSERT_TRUE (c.beginOpen());

            if (c.quits)
            {
                host.quit();
                EXPECT_TRUE (lirado::test::pumpMessagesUntil ([] { return ! FileController::getOpeningRecordFile().exists(); })) << "a quit is no crash";
            }
        }

        // The next start: the library as the end left it, an empty document, a new file controller
        // (the old one goes without a word, as with a crash, and stops its jobs as it goes).
        host.controllers.removeObject (files);
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        document().clear();
        files = new FileController (host, fake.function());
        host.controllers.add (files);
        fake.hold = false;
        host.boxes.clear();
        const auto overlaysBefore = host.loadingOverlays;
        const auto expected = c.lastSong == "earlier"  ? earlierItem.id
                              : c.lastSong == "stored" ? storedItem.id
                              : c.lastSong == "new"    ? newSongId
                                                       : juce::String();
        // A crash leaves the settings as written so far, and the record of the open.
        const auto settingAtStart = host.model.getSettings().lastOpenedProjectLibraryId.get();
        EXPECT_EQ (settingAtStart, expected);
        files->reopenLastSong();

        if (c.reopened)
        {
            EXPECT_TRUE (waitUntilReady());
            EXPECT_EQ (document().libraryId.get(), expected);
        }
        else
        {
            // The record is read where it is written, off the message thread.
            if (c.toldNotReopened.isNotEmpty())
            {
                EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! errors().isEmpty(); }));
            }

            EXPECT_EQ (host.loadingOverlays, overlaysBefore) << "no open began";
            EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
            EXPECT_TRUE (host.model.getSettings().lastOpenedProjectLibraryId.get().isEmpty());
        }

        if (c.toldNotReopened.isNotEmpty())
            EXPECT_EQ (errors(), juce::StringArray ("\"" + c.toldNotReopened + "\" was not opened again: the program ended while it was opening this song last time.")) << errors().joinIntoString ("|");
        else
            EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
    }
}

TEST_F (FileControllerTest, TheMissingFileDialogNamesTheSongAndClosesWhenTheUserQuits)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Imported.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0, "Imported Song"));
    auto item = openAndWait (song);
    // The row is changed behind the writer's back: its queued save of the song goes first.
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    // As an imported project without audio: its only location is a stored copy's name, and it is gone.
    item.originalURLs = juce::StringArray (juce::URL (home.getChildFile ("elsewhere/audio.wav")).toString (true));
    ASSERT_TRUE (library->getLibrary().saveItem (item));
    ASSERT_TRUE (song.deleteFile());

    // The application's own dialog, not a stand-in.
    files->openLibraryItem (library->getItem (item.id));
    const auto findDialog = []() -> juce::FileChooserDialogBox*
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return box;
        return nullptr;
    };

    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return findDialog() != nullptr; }));
    EXPECT_EQ (findDialog()->getName(), FileController::getMissingFileTitle ("Imported Song"));
    EXPECT_TRUE (findDialog()->getName().contains ("\"Imported Song\"")) << findDialog()->getName();

    // Quitting with the dialog open closes it while the application still exists.
    host.quit();
    EXPECT_EQ (findDialog(), nullptr);
}

using lirado::test::MountedDisk;

TEST_F (FileControllerTest, OnA64MegabyteDiskThatFillsEverySongNotSavedIsToldAndFreeingSpaceSavesAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";

    MountedDisk disk (home.getChildFile ("Library"), 64);
    if (! disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;

    juce::Array<juce::File> songFiles;
    for (int i = 1; i <= 5; ++i)
    {
        songFiles.add (songs.getChildFile ("Song" + juce::String (i) + ".wav"));
        ASSERT_TRUE (writeSong (songFiles.getLast(), 44100.0, 20.0, "Song " + juce::String (i)));
    }

    // Opens a song; true when it ended saved (row, document) or told (a new error naming it, title marked).
    std::map<juce::String, juce::String> savedDocuments; // id -> MD5 of its document when saved
    const auto openSong = [&] (const juce::File& file, const juce::String& title) -> juce::String
    {
        const auto errorsBefore = errors().size();
        const auto closingsBefore = counter.closings;
        files->openFile (juce::URL (file));
        const auto ended = lirado::test::pumpMessagesUntil (
            [&]
            {
                const auto& doc = document();
                return counter.closings > closingsBefore && doc.isReady() && library->waitForPendingWrites (0)
                       && ((doc.libraryId.get().isNotEmpty() && doc.viewState.getSelectedLibraryItem().id == doc.libraryId.get())
                           || doc.notSaved.get());
            });
        EXPECT_TRUE (ended) << title;
        // The writer has finished: what it reported is delivered by the next rounds of the loop.
        lirado::test::pumpMessagesFor (100);

        if (document().notSaved.get())
        {
            bool named = false;
            for (int i = errorsBefore; i < errors().size(); ++i)
                named = named || errors()[i].startsWith ("\"" + title + "\" was not saved.");
            EXPECT_TRUE (named) << title << ": " << errors().joinIntoString ("|");
            return "told";
        }

        const auto item = library->getItem (document().libraryId.get());
        EXPECT_EQ (item.title, title);
        EXPECT_EQ (readDocumentStatus (item), 0) << title;
        savedDocuments[item.id] = AudioFormatReaderFactory::getChecksumOfFile (juce::URL (library->getProjectDocumentFile (item)));
        return "saved";
    };

    // Two songs with room, then the disk fills: the three that follow are each told.
    EXPECT_EQ (openSong (songFiles[0], "Song 1"), "saved");
    EXPECT_EQ (openSong (songFiles[1], "Song 2"), "saved");
    const auto lastSaved = host.model.getSettings().lastOpenedProjectLibraryId.get();
    EXPECT_EQ (library->getItem (lastSaved).title, "Song 2");
    disk.fill();

    for (int i = 2; i < 5; ++i)
        EXPECT_EQ (openSong (songFiles[i], "Song " + juce::String (i + 1)), "told");

    // Song 2's save as it closed could not be written either, and is told as well.
    ASSERT_EQ (errors().size(), 4) << errors().joinIntoString ("|");
    EXPECT_TRUE (errors()[0].startsWith ("\"Song 2\" was not saved.")) << errors()[0];
    EXPECT_TRUE (document().notSaved.get());

    // The earlier songs are as they were saved.
    for (const auto& [id, checksum] : savedDocuments)
    {
        EXPECT_EQ (AudioFormatReaderFactory::getChecksumOfFile (juce::URL (library->getProjectDocumentFile (library->getItem (id)))), checksum);
        EXPECT_EQ (readDocumentStatus (library->getItem (id)), 0);
    }

    EXPECT_EQ (library->findOrphanFolders().size(), 0);
    EXPECT_EQ (host.model.getSettings().lastOpenedProjectLibraryId.get(), lastSaved) << "the next start reopens the last song that was saved";

    // Room again: the next save of the open song works and its title is no longer marked.
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    ASSERT_TRUE (disk.folder.getChildFile ("filler").deleteFile());
    EXPECT_TRUE (library->saveCurrentProject());
    EXPECT_TRUE (library->waitForPendingWrites (10000));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! document().notSaved.get(); }));
    EXPECT_EQ (library->getItem (document().libraryId.get()).title, "Song 5");
    EXPECT_EQ (host.model.getSettings().lastOpenedProjectLibraryId.get(), document().libraryId.get());
    EXPECT_EQ (errors().size(), 4);

    files = nullptr;
    library = nullptr;
    host.controllers.clear();
}

/** The file controller as an ordinary user meets it: the superuser reads a file without read
    permission, and enters a folder without it. */
class FileControllerAsOrdinaryUser : private lirado::test::OrdinaryUser,
                                     public FileControllerTest
{
protected:
    void SetUp() override { ASSERT_TRUE (isOrdinary()) << "the test runs as root and could not become an ordinary user"; }
};

// While a song plays, a file handed over that is refused before its audio is decoded (missing, a
// folder, unreadable, not audio) and a stored song whose project cannot be read or reads but is
// refused (not a project, cut short, a newer format, a value the reader refuses; opened from the
// library, or by its own file) are each told with the file and the reason, and the song plays on: the
// engine still playing, its position advancing, its document as it was, no open going.
TEST_F (FileControllerAsOrdinaryUser, RefusedFileKeepsTheSongPlaying)
{
    start();
    velmora::Lirado::Engine engine;
    EngineOverHost engineHost (engine, host);
    ASSERT_EQ (lirado::test::openOfflineDevice (engine.getDeviceManager(), 44100.0, 512), "");
    auto* device = lirado::test::getOfflineDevice (engine.getDeviceManager());
    ASSERT_NE (device, nullptr);
    engine.initialise (engineHost);

    // A stored song whose project is made unreadable below (its own file is no WAV, so that it is
    // known by its checksum before anything opens it), and the song that plays.
    const auto other = songs.getChildFile ("Other.flac");
    ASSERT_TRUE (writeSong (other, 44100.0, 4.0));
    const auto stored = openAndWait (other);
    ASSERT_FALSE (stored.isEmpty());
    // A stored song whose project reads but is refused, its document written anew by each case.
    const auto damaged = songs.getChildFile ("Damaged.flac");
    ASSERT_TRUE (writeSong (damaged, 44100.0, 5.0, "Damaged"));
    const auto damagedItem = openAndWait (damaged);
    ASSERT_FALSE (damagedItem.isEmpty());
    ASSERT_NE (damagedItem.id, stored.id);
    const auto playing = songs.getChildFile ("Playing.wav");
    ASSERT_TRUE (writeSong (playing, 44100.0, 60.0, "Playing"));
    const auto item = openAndWait (playing);
    ASSERT_FALSE (item.isEmpty());
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    const auto missing = songs.getChildFile ("Missing.mp3");
    const auto folder = songs.getChildFile ("Folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto locked = songs.getChildFile ("Locked.ogg");
    ASSERT_TRUE (writeSong (locked, 44100.0, 2.0));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    const auto letter = songs.getChildFile ("Letter.flac");
    ASSERT_TRUE (letter.replaceWithText ("Dear reader, this is no song."));
    const auto storedFolder = library->getItemFolder (stored);
    const auto storedDocument = library->getProjectDocumentFile (stored);
    ASSERT_TRUE (storedDocument.existsAsFile());
    ASSERT_EQ (::chmod (storedFolder.getFullPathName().toRawUTF8(), 0), 0);

    const auto couldNotOpen = [] (const juce::File& f) { return "Could not open file: " + f.getFullPathName() + "\n"; };
    const juce::String notReadable ("The file cannot be read: you have no permission to read it, or it is a folder.");
    // The song by its title, or by its file's name when its file has no title tag.
    const auto storedName = stored.title.isNotEmpty() ? stored.title : other.getFileName();
    const auto storedTold = couldNotOpen (storedDocument) + juce::String (std::strerror (EACCES)) + "\nSong: \"" + storedName + "\"";

    const auto damagedDocument = library->getProjectDocumentFile (damagedItem);
    juce::MemoryBlock damagedBytes;
    ASSERT_TRUE (damagedDocument.loadFileAsData (damagedBytes));
    const auto damagedTree = juce::ValueTree::readFromGZIPData (damagedBytes.getData(), damagedBytes.getSize());
    ASSERT_TRUE (damagedTree.hasType (Model::DocumentIDs::FILE));
    /** The song's document as stored, with `property` set to `value`. */
    const auto storedWith = [&damagedTree] (const juce::Identifier& property, const juce::var& value)
    {
        auto tree = damagedTree.createCopy();
        tree.setProperty (property, value, nullptr);
        juce::MemoryOutputStream out;
        EXPECT_TRUE (Model::writeStampedProjectDocument (tree, out));
        return out.getMemoryBlock();
    };
    const auto openDamaged = [&] (const juce::MemoryBlock& bytes, bool byItsFile)
    {
        return [&, bytes, byItsFile]
        {
            ASSERT_TRUE (damagedDocument.replaceWithData (bytes.getData(), bytes.getSize()));
            if (byItsFile)
                files->openFile (juce::URL (damaged));
            else
                files->openLibraryItem (library->getItem (damagedItem.id));
        };
    };
    const auto damagedName = damagedItem.title.isNotEmpty() ? damagedItem.title : damaged.getFileName();
    const auto damagedTold = [&] (const juce::String& reason) { return couldNotOpen (damagedDocument) + reason + "\nSong: \"" + damagedName + "\""; };
    const juce::String notAProject ("Its project document (project.vvt) cannot be read: it is damaged or not a Lirado project.");
    const juce::String newerFormat ("Could not open project because it was written by a\ndifferent version of Lirado with an incompatible project file format.");
    const juce::String letterText ("Dear reader, this is no project.");

    // A package whose project reads, with audio at a sample rate below what a song may have.
    const auto package = songs.getChildFile ("Low.Lirado");
    const auto lowAudio = songs.getChildFile ("Low.wav");
    ASSERT_TRUE (writeSong (lowAudio, 8000.0, 3.0));
    ASSERT_TRUE (lirado::test::writeProjectPackage (package, damagedTree, AudioFormatReaderFactory::getChecksumOfFile (juce::URL (lowAudio)), lowAudio));

    const struct
    {
        const char* what;
        std::function<void()> open;
        juce::String told;
    } cases[] = {
        { "a missing file", [&] { files->openFile (juce::URL (missing)); }, couldNotOpen (missing) + "The file was not found." },
        { "a folder", [&] { files->openFile (juce::URL (folder)); }, couldNotOpen (folder) + notReadable },
        { "an unreadable file", [&] { files->openFile (juce::URL (locked)); }, couldNotOpen (locked) + notReadable },
        { "a file that is not audio", [&] { files->openFile (juce::URL (letter)); }, couldNotOpen (letter) + "It is not an audio file that Lirado can decode." },
        { "a stored song opened from the library", [&] { files->openLibraryItem (library->getItem (stored.id)); }, storedTold },
        { "a stored song opened by its own file", [&] { files->openFile (juce::URL (other)); }, storedTold },
        { "a stored song whose project is no project", openDamaged ({ letterText.toRawUTF8(), letterText.getNumBytesAsUTF8() }, false), damagedTold (notAProject) },
        { "a stored song whose project is cut short, opened by its own file", openDamaged ({ damagedBytes.getData(), damagedBytes.getSize() / 2 }, true),
          damagedTold (notAProject) },
        { "a stored song whose project has a newer format", openDamaged (storedWith (Model::DocumentIDs::fileVersion, "2.0.0"), false),
          damagedTold (newerFormat) },
        { "a stored song whose project holds a length the reader refuses", openDamaged (storedWith (Model::DocumentIDs::length, -1.0), false),
          damagedTold (notAProject) },
        { "a package whose audio is refused", [&] { files->openFile (juce::URL (package)); }, "Could not open file. Its sample rate is less than 11025 Hz." },
    };

    auto& engineState = document().engineState;
    engineState.isLooping = false;
    engineState.startPosition = juce::RelativeTime (0.0);
    engineState.setPlaying (true);

    const auto snapshot = [this]
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (document().writeToStream (out));
        return out.getMemoryBlock();
    };

    /** Renders the device's blocks (as its audio thread would) while the messages are pumped, until
        `isDone` or 20 s of device time. */
    const auto playUntil = [device] (const std::function<bool()>& isDone)
    {
        for (int block = 0; block < 1723; ++block)
        {
            if (isDone())
                return true;

            device->renderBlocks (1);
            lirado::test::pumpMessagesFor (1);
        }

        return isDone();
    };

    // The song plays before anything is handed over.
    ASSERT_TRUE (playUntil ([&] { return engineState.getPlayPosition().inSeconds() > 0.5; }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = snapshot();
        const auto closings = counter.closings;
        host.boxes.clear();
        c.open();
        ASSERT_TRUE (playUntil ([this] { return ! errors().isEmpty() && ! files->isOpenGoing(); })) << errors().joinIntoString ("|");
        EXPECT_EQ (errors(), juce::StringArray (c.told));
        EXPECT_EQ (counter.closings, closings) << "the song was closed";
        EXPECT_TRUE (document().isReady());
        EXPECT_EQ (document().libraryId.get(), item.id);
        EXPECT_TRUE (snapshot() == before) << "the document changed";

        // It plays on.
        EXPECT_TRUE (engineState.isPlaying());
        const auto position = engineState.getPlayPosition().inSeconds();
        EXPECT_TRUE (playUntil ([&] { return engineState.getPlayPosition().inSeconds() > position + 0.5; })) << "stays at " << position;
        EXPECT_TRUE (engineState.isPlaying());
    }

    engineState.setPlaying (false);
    lirado::test::pumpMessagesFor (20);
    ::chmod (storedFolder.getFullPathName().toRawUTF8(), 0755);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
    EXPECT_TRUE (engineHost.errors.isEmpty()) << engineHost.errors.joinIntoString ("|");
    engineHost.quit();
}

TEST_F (FileControllerTest, ARefusedOpenLeavesTheOpenSongsWorkingCopyAndItReopensFromIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";

    // The work folder, where a compressed song is decoded into its working copy, on a disk of 150 MB.
    const auto workFolder = Model::Settings::getTempDirectory();
    ASSERT_TRUE (workFolder.isAChildOf (home));
    MountedDisk disk (workFolder, 150);
    if (! disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    start();
    const auto songB = songs.getChildFile ("B.ogg"), songA = songs.getChildFile ("A.flac");
    ASSERT_TRUE (writeSong (songB, 44100.0, 20.0, "B"));
    ASSERT_TRUE (writeSong (songA, 44100.0, 20.0, "A"));

    /** Opens with `open`; the error shown (empty when none) once the open has ended. */
    const auto errorOf = [&] (const std::function<void()>& open) -> juce::String
    {
        const auto errorsBefore = errors().size();
        const auto closingsBefore = counter.closings;
        open();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] {
            return errors().size() > errorsBefore || (counter.closings > closingsBefore && document().isReady() && document().libraryId.get().isNotEmpty());
        }, 30000));
        EXPECT_TRUE (files->waitUntilIdle());
        return errors().size() > errorsBefore ? errors()[errorsBefore] : juce::String();
    };

    /** The inode and modification time (ns) of `file`: a file written again, or renamed into place, has
        other ones. */
    const auto stampOf = [] (const juce::File& file)
    {
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return std::pair<long long, long long> { -1, -1 };
        return std::pair<long long, long long> { (long long) info.st_ino, (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
    };

    // A FLAC song whose stream information reads but whose frames are noise from the first on: its
    // decode begins, and fails.
    const auto damaged = songs.getChildFile ("Damaged.flac");
    ASSERT_TRUE (writeSong (damaged, 44100.0, 20.0, "Damaged"));
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (damaged.loadFileAsData (bytes));
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        // The first frame's sync code (0xfff8 or 0xfff9) follows "fLaC" and the metadata blocks, the
        // first of which is the 38 bytes of the stream information.
        size_t firstFrame = 42;
        while (firstFrame + 1 < bytes.getSize() && ! (data[firstFrame] == 0xff && (data[firstFrame + 1] & 0xfe) == 0xf8))
            ++firstFrame;
        juce::Random noise (130);
        for (auto i = firstFrame + 2; i < bytes.getSize(); ++i)
            data[i] = (juce::uint8) noise.nextInt (256);
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const auto copy = workFolder.getChildFile ("audio.wav");
    const auto note = velmora::Lirado::LocalAudioFormatReaderFactory::getSourceNoteOf (copy);

    // Less room than A needs (its copy and the 100 MB an open leaves free), or a decode that fails.
    struct Case
    {
        const char* what;
        juce::File song;
        int diskMegabytes;
        juce::String refusal;
    };

    for (const auto& c : { Case { "too little room", songA, 90, "Opening this song needs 104 MB of free space on that disk." },
                           Case { "a decode that fails", damaged, 150, "Could not decode file: '" + damaged.getFullPathName() + "'" } })
    {
        SCOPED_TRACE (c.what);

        // B is open: its working copy (3.5 MB) and the note naming its source are in the work folder.
        ASSERT_TRUE (disk.resize (150));
        ASSERT_EQ (errorOf ([&] { files->openFile (juce::URL (songB)); }), juce::String());
        const auto itemB = library->getItem (document().libraryId.get());
        ASSERT_EQ (itemB.title, "B");
        ASSERT_TRUE (copy.existsAsFile());
        ASSERT_TRUE (note.existsAsFile());
        const auto copyBefore = stampOf (copy), noteBefore = stampOf (note);
        const auto noteText = note.loadFileAsString();

        // The other song is refused, and B closes.
        ASSERT_TRUE (disk.resize (c.diskMegabytes));
        const auto refusal = errorOf ([&] { files->openFile (juce::URL (c.song)); });
        EXPECT_TRUE (refusal.contains (c.refusal)) << refusal;
        EXPECT_FALSE (document().isReady()) << "the song that was open closes";

        // B, chosen again in the library, opens from the copy it left: nothing written, no room asked for.
        EXPECT_EQ (errorOf ([&] { files->openLibraryItem (itemB); }), juce::String());
        EXPECT_TRUE (document().isReady());
        EXPECT_EQ (document().libraryId.get(), itemB.id);
        EXPECT_EQ (stampOf (copy), copyBefore) << "the working copy is not written again";
        EXPECT_EQ (stampOf (note), noteBefore) << "the note is not written again";
        EXPECT_EQ (note.loadFileAsString(), noteText);
    }

    files = nullptr;
    library = nullptr;
    host.controllers.clear();
}

TEST_F (FileControllerTest, CancelReturnsToThePreviousSongOrAnEmptyDocument)
{
    start();
    const auto first = songs.getChildFile ("First.wav");
    const auto second = songs.getChildFile ("Second.wav");
    ASSERT_TRUE (writeSong (first, 44100.0, 2.0));
    ASSERT_TRUE (writeSong (second, 44100.0, 2.5));

    // No song before: the document is left empty.
    fake.hold = true;
    files->openFile (juce::URL (first));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return fake.calls.load() == 1; }));
    files->cancelLoading();
    EXPECT_TRUE (waitUntilClosed());
    EXPECT_TRUE (document().libraryId.get().isEmpty());
    EXPECT_TRUE (host.model.getSettings().lastOpenedProjectLibraryId.get().isEmpty());

    // A song before: it comes back.
    fake.hold = false;
    const auto item = openAndWait (first);
    fake.hold = true;
    files->openFile (juce::URL (second));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return fake.calls.load() == 3; }));
    EXPECT_EQ (document().getLoadState(), Model::File::State::opening);
    files->cancelLoading();
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
    EXPECT_EQ (fake.calls.load(), 3);
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

TEST_F (FileControllerTest, CancelWhileAClaimedLengthDocumentIsReadAnswersAtOnce)
{
    start();
    const auto first = songs.getChildFile ("First.wav");
    const auto second = songs.getChildFile ("Second.wav");
    ASSERT_TRUE (writeSong (first, 44100.0, 2.0));
    ASSERT_TRUE (writeSong (second, 44100.0, 2.5));
    const auto firstItem = openAndWait (first);
    const auto secondItem = openAndWait (second);
    ASSERT_FALSE (firstItem.id.isEmpty());

    // The first read of a stored document stops in the middle (its audio measured, its document not
    // yet read) until the test lets it go, or gives up after a long bound so that a controller that
    // waits for it cannot hang the test.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        int reads = 0;
        bool inside = false, released = false, gaveUp = false;
    };
    auto gate = std::make_shared<Gate>();
    FileController::setDocumentReadHookForTests ([gate]
                                                 {
                                                     std::unique_lock<std::mutex> guard (gate->lock);
                                                     if (++gate->reads > 1)
                                                         return;
                                                     gate->inside = true;
                                                     gate->changed.notify_all();
                                                     gate->gaveUp = ! gate->changed.wait_for (guard, std::chrono::seconds (60),
                                                                                              [&gate] { return gate->released; });
                                                     gate->inside = false;
                                                 });
    const auto release = [gate]
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        gate->released = true;
        gate->changed.notify_all();
    };

    files->openLibraryItem (firstItem);
    // The open looks at the stored song on the pool first, and goes on from the message loop once the
    // record names the song.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&gate]
                                                  {
                                                      const std::lock_guard<std::mutex> guard (gate->lock);
                                                      return gate->inside;
                                                  },
                                                  20000));

    // Cancel returns while the read is still held, and the song before comes back without it.
    files->cancelLoading();
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        EXPECT_TRUE (gate->inside) << "Cancel waited for the read";
        EXPECT_FALSE (gate->gaveUp);
    }
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), secondItem.id);
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        EXPECT_TRUE (gate->inside) << "the song before came back while the cancelled read was held";
    }

    // Let go, the cancelled read ends and what it read is dropped.
    release();
    ASSERT_TRUE (files->waitUntilIdle());
    EXPECT_EQ (document().libraryId.get(), secondItem.id);
    EXPECT_TRUE (document().isReady());
    EXPECT_FALSE (files->isOpenGoing());
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");

    // The next open works as ever.
    FileController::setDocumentReadHookForTests ({});
    files->openLibraryItem (firstItem);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this, &firstItem] { return document().isReady() && document().libraryId.get() == firstItem.id; }));
}

TEST_F (FileControllerTest, CancellingStopsTheChecksumOfAFileThatIsStillBeingRead)
{
    start();

    // The "audio file" is a sparse file of a terabyte, whose checksum reads for the better part of
    // an hour unless it stops when asked. (A pipe fed by the test would be refused before any read.)
    const auto endless = songs.getChildFile ("Endless.mp3");
    {
        const int fd = ::open (endless.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE (fd, 0);
        const auto sized = ::ftruncate (fd, (off_t) (juce::int64 (1) << 40));
        ::close (fd);
        ASSERT_EQ (sized, 0);
    }

    // How far this process has read the file: the position of a descriptor open on it, -1 when none is.
    const auto readPosition = [path = endless.getFullPathName()]
    {
        juce::int64 position = -1;

        for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles | juce::File::findDirectories, false))
        {
            if (entry.getLinkedTarget().getFullPathName() != path)
                continue;

            const auto info = juce::File ("/proc/self/fdinfo").getChildFile (entry.getFileName()).loadFileAsString();
            position = juce::jmax (position, info.fromFirstOccurrenceOf ("pos:", false, false).trim().getLargeIntValue());
        }

        return position;
    };

    files->openFile (juce::URL (endless));
    const auto reading = lirado::test::pumpMessagesUntil ([&readPosition] { return readPosition() > (juce::int64 (8) << 20); });
    files->cancelLoading(); // waits until every job of the open has let go of its token

    ASSERT_TRUE (reading);
    EXPECT_EQ (readPosition(), -1) << "the checksum still reads after it was cancelled";
    EXPECT_TRUE (waitUntilClosed());
    EXPECT_EQ (fake.calls.load(), 0);
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

TEST_F (FileControllerTest, TheAnalysisSetsTimeSignatureZoomAndSpectrogramRange)
{
    start();

    struct Case
    {
        int eighths, sections;
        MT::TimeSignature expected;
    };

    const Case cases[] = {
        { 8, 3, MT::TimeSignature (4, MT::NoteValue::quarter) },
        { 6, 1, MT::TimeSignature (3, MT::NoteValue::quarter) },
        { 7, 0, MT::TimeSignature (7, MT::NoteValue::eighth) },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        fake.eighthsPerBar = c.eighths;
        fake.numSections = c.sections;
        // Each case its own song, so that each is analysed.
        const auto song = songs.getChildFile ("Meter" + juce::String (index) + ".wav");
        ASSERT_TRUE (writeSong (song, 44100.0, 5.0 + 0.5 * index++));
        openAndWait (song);

        const auto& analysis = document().analysis;
        EXPECT_EQ (analysis.timeSignature.get().getNumerator(), c.expected.getNumerator()) << c.eighths;
        EXPECT_EQ (analysis.timeSignature.get().getDenominator(), c.expected.getDenominator()) << c.eighths;

        // Two or more sections: up to the second; fewer: the whole song.
        const auto zoom = document().viewState.zoomBounds.get();
        const auto expectedEnd = c.sections >= 2 ? 2.0 : document().length.get().inSeconds();
        EXPECT_DOUBLE_EQ (zoom.getStart().inSeconds(), 0.0);
        EXPECT_NEAR (zoom.getEnd().inSeconds(), expectedEnd, 1e-9) << c.eighths;
        EXPECT_EQ (document().viewState.zoomStepSize.get(), Model::ViewState::ZoomStepSize::part);
        EXPECT_EQ (document().viewState.loopViewContent.get(), Model::ViewState::LoopViewContent::waveform);
        EXPECT_DOUBLE_EQ (document().engineState.tempo.get().getBpm(), 120.0);
    }

    const auto range = document().viewState.spectrogramRange.get();
    EXPECT_NEAR (range.getStart().getHz(), 63.54, 0.05);
    EXPECT_NEAR (range.getEnd().getHz(), 538.58, 0.05);
}

TEST_F (FileControllerTest, TheTagsOfAReplacedOpenNeverReachTheNextSong)
{
    start();
    const auto a = songs.getChildFile ("A.wav");
    const auto b = songs.getChildFile ("B.wav");
    ASSERT_TRUE (writeSong (a, 44100.0, 2.0, "Title A", "Artist A"));
    ASSERT_TRUE (writeSong (b, 44100.0, 2.5, "Title B", "Artist B"));

    for (int round = 0; round < 5; ++round)
    {
        const auto before = counter.closings;
        files->openFile (juce::URL (a));
        files->openFile (juce::URL (b));
        ASSERT_TRUE (waitUntilReadyAfter (before)) << round;
        // The tag job of B may still deliver after the open is finished.
        lirado::test::pumpMessagesUntil ([this] { return document().metadata.artist.get().isNotEmpty(); }, 2000);
        EXPECT_EQ (document().metadata.trackName.get(), "Title B") << round;
        EXPECT_EQ (document().metadata.artist.get(), "Artist B") << round;
        EXPECT_EQ (library->getItem (document().libraryId.get()).fileChecksum, AudioFormatReaderFactory::getChecksumOfFile (b));
    }
}

TEST_F (FileControllerTest, CancellingTheViewAnalysisAHundredTimesNeverHangs)
{
    start();
    const auto song = songs.getChildFile ("Often.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 6.0));
    const auto item = openAndWait (song);

    for (int i = 0; i < 100; ++i)
    {
        files->openLibraryItem (library->getItem (item.id));
        // Let some of the jobs start before the cancel.
        lirado::test::pumpMessagesFor (i % 4);
        files->cancelLoading();
    }

    // A cancel ends in the song before the cancelled open or in an empty document; either way the
    // controller still opens.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return document().isReady() || document().getLoadState() == Model::File::State::closed; }));
    files->openLibraryItem (library->getItem (item.id));
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
    EXPECT_EQ (fake.calls.load(), 1);
}
TEST_F (FileControllerTest, AnUnchangedSongIsNotWrittenAgainButItsRowIsAndAnyChangeOrFailureWritesIt)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Kept.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    const auto item = openAndWait (song);
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    const auto stored = library->getProjectDocumentFile (item);
    const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
    const auto rewritten = [&]
    {
        EXPECT_TRUE (library->waitForPendingWrites (10000));
        return stored.getLastModificationTime() != longAgo;
    };
    const auto reopen = [&]
    {
        files->openLibraryItem (library->getItem (item.id));
        EXPECT_TRUE (waitUntilReady());
    };

    // Reopened, and closed by the next open, without a change: only the row is written.
    ASSERT_TRUE (stored.setLastModificationTime (longAgo));
    const auto openedBefore = library->getItem (item.id).lastOpened;
    juce::Thread::sleep (20);
    reopen();
    reopen();
    EXPECT_FALSE (rewritten());
    EXPECT_GT (library->getItem (item.id).lastOpened, openedBefore);

    // Any change of the document is written, by the next save or the close.
    for (const auto& change : std::vector<std::function<void()>> { [this] { document().metadata.trackName = "Renamed"; },
                                                                   [this] { document().viewState.zoomBounds = { juce::RelativeTime (0.5), juce::RelativeTime (1.5) }; } })
    {
        ASSERT_TRUE (stored.setLastModificationTime (longAgo));
        change();
        reopen();
        EXPECT_TRUE (rewritten());
    }

    EXPECT_EQ (document().metadata.trackName.get(), "Renamed");

    // A failed write is written again by the next save, changed or not.
    ASSERT_TRUE (stored.setLastModificationTime (longAgo));
    library->getWriter().setFaultInjection ([] (const juce::File&) { return true; });
    document().metadata.artist = "Someone";
    ASSERT_TRUE (library->saveCurrentProject());
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    library->getWriter().setFaultInjection ({});
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return document().notSaved.get(); }));
    EXPECT_FALSE (rewritten());
    ASSERT_TRUE (library->saveCurrentProject());
    EXPECT_TRUE (rewritten());
    juce::FileInputStream in (stored);
    EXPECT_TRUE (Model::File::readFromStream (in).tree.toXmlString().contains ("Someone"));
}

TEST_F (FileControllerTest, AProjectSavedInCorrectionModeReopensWithoutIt)
{
    start();
    const auto song = songs.getChildFile ("Corrected.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    const auto item = openAndWait (song);

    document().editState.isInCorrectionMode = true;
    ASSERT_TRUE (library->saveCurrentProject());
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    {
        juce::FileInputStream in (library->getProjectDocumentFile (item));
        ASSERT_TRUE (Model::File::readFromStream (in).tree.toXmlString().contains ("isInCorrectionMode"));
    }

    files->openLibraryItem (library->getItem (item.id));
    ASSERT_TRUE (waitUntilReady());
    EXPECT_FALSE (document().editState.isInCorrectionMode.get());
}

// Whoever waits for the opens to end (the start-up sequence, before its next overlay) is told once the
// open has shown its song, failed and said so, or been cancelled, and not while the open goes on.
TEST_F (FileControllerTest, TheEndOfEachOpenIsToldOnceItHasShownItsSongOrFailed)
{
    start();
    const auto song = songs.getChildFile ("Song.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    const auto text = songs.getChildFile ("Notes.wav");
    ASSERT_TRUE (text.replaceWithText ("no audio"));
    const auto package = songs.getChildFile ("Broken.Lirado");
    ASSERT_TRUE (package.replaceWithText ("no package"));

    // Nothing going: at once.
    bool told = false;
    files->callWhenNoOpenIsGoing ([&told] { told = true; });
    EXPECT_TRUE (told);

    struct Case
    {
        const char* what;
        juce::File file;
        bool cancel;
        Model::File::State stateWhenTold;
        bool errorWhenTold;
    };

    const Case cases[] {
        { "a new song", song, false, Model::File::State::opened, false },
        { "a file that is no audio", text, false, Model::File::State::closed, true },
        { "a package that is no package", package, false, Model::File::State::closed, true },
        { "a song whose analysis is cancelled", songs.getChildFile ("Other.wav"), true, Model::File::State::closed, false },
    };
    ASSERT_TRUE (writeSong (cases[3].file, 44100.0, 3.0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts from an empty document, so that a cancel leaves it empty.
        files->cancelLoading();
        ASSERT_TRUE (waitUntilClosed());
        fake.hold = c.cancel;
        const auto callsBefore = fake.calls.load();
        const auto errorsBefore = errors().size();

        int timesTold = 0;
        std::optional<Model::File::State> state;
        bool error = false;
        files->openFile (juce::URL (c.file));
        files->callWhenNoOpenIsGoing ([&]
                                      {
                                          ++timesTold;
                                          state = document().getLoadState();
                                          error = errors().size() > errorsBefore;
                                      });

        if (c.cancel)
        {
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return fake.calls.load() > callsBefore; }));
            EXPECT_EQ (timesTold, 0) << "while the analysis runs";
            files->cancelLoading();
        }

        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return timesTold > 0; }, 10000));
        EXPECT_TRUE (state == c.stateWhenTold);
        EXPECT_EQ (error, c.errorWhenTold) << errors().joinIntoString ("|");
        ASSERT_TRUE (files->waitUntilIdle());
        lirado::test::pumpMessagesFor (100);
        EXPECT_EQ (timesTold, 1);
    }
}
TEST_F (FileControllerTest, AReplacedSongFileIsToldAndOpensAsANewSongOnlyWhenAsked)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;

    struct Case
    {
        const char* what;
        bool storedBeforeSizesWereKept; // the document has no size and time of its audio
        bool otherAudio;
        std::function<bool (const juce::File&, double seconds)> change;
    };

    // Each original has a length of its own, so that every case is a song of its own.
    const auto later = [] (const juce::File& file) { return file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime (5.0)); };
    const Case cases[] {
        { "another recording", false, true,
          [&] (const juce::File& file, double seconds) { return writeSong (file, 44100.0, seconds + 0.1, "Take") && later (file); } },
        { "another recording of the same size", false, true,
          [&] (const juce::File& file, double seconds) { return writeSong (file, 44100.0, seconds, "Tale") && later (file); } },
        { "the same recording touched", false, false, [&] (const juce::File& file, double) { return later (file); } },
        { "the same recording, document stored before", true, false, [] (const juce::File&, double) { return true; } },
        { "another recording, document stored before", true, true,
          [&] (const juce::File& file, double seconds) { return writeSong (file, 44100.0, seconds + 0.1, "Take") && later (file); } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const auto seconds = 2.0 + 0.25 * (double) i;
        const auto song = songs.getChildFile ("Song" + juce::String ((int) i) + ".wav");
        const auto location = juce::URL (song).toString (true);
        ASSERT_TRUE (writeSong (song, 44100.0, seconds, "Take"));
        const auto item = openAndWait (song);
        ASSERT_FALSE (item.isEmpty());

        if (c.storedBeforeSizesWereKept)
        {
            document().audioFileSize.resetToDefault();
            document().audioFileModified.resetToDefault();
            ASSERT_TRUE (library->saveCurrentProject());
        }

        // The program ends with the song open; the file changes; the next start reopens the song.
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        document().clear();
        ASSERT_TRUE (c.change (song, seconds));
        const auto callsBefore = fake.calls.load();
        host.boxes.clear();
        host.model.getSettings().lastOpenedProjectLibraryId = item.id;
        files->reopenLastSong();

        if (! c.otherAudio)
        {
            ASSERT_TRUE (waitUntilReady());
            EXPECT_TRUE (host.boxes.empty()) << host.boxes.front().message;
            EXPECT_EQ (document().libraryId.get(), item.id);
            EXPECT_EQ (fake.calls.load(), callsBefore);

            // The size and time the file has now are kept with the song from its next save on.
            ASSERT_TRUE (library->saveCurrentProject());
            ASSERT_TRUE (library->waitForPendingWrites (10000));
            juce::FileInputStream in (library->getProjectDocumentFile (item));
            const auto stored = Model::File::readFromStream (in);
            ASSERT_EQ (stored.status, 0);
            EXPECT_EQ ((juce::int64) stored.tree["audioFileSize"], song.getSize());
            EXPECT_EQ ((juce::int64) stored.tree["audioFileModified"], song.getLastModificationTime().toMilliseconds());
            continue;
        }

        // Declined: nothing opens and nothing changes.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "choice");
        EXPECT_EQ (host.boxes[0].title, "Audio file changed");
        EXPECT_EQ (host.boxes[0].message, "\"Take\": the audio file has changed since this song was analysed (it was edited or replaced):\n\""
                                              + song.getFullPathName()
                                              + "\"\n\nOpen it with the song's corrections if only its tags were rewritten, or as a new song if it "
                                                "holds other audio now (the song then stays in the library, with its audio missing at this place).");
        EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
        EXPECT_TRUE (document().libraryId.get().isEmpty());
        EXPECT_EQ (fake.calls.load(), callsBefore);
        EXPECT_TRUE (library->getItem (item.id).originalURLs.contains (location));

        // Opened as a new song: the old one stays, its audio missing there.
        host.boxes.clear();
        host.choices.push_back (2);
        const auto closings = counter.closings;
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReadyAfter (closings)) << errors().joinIntoString ("|");
        EXPECT_EQ (host.boxes.size(), 1u);
        EXPECT_NE (document().libraryId.get(), item.id);
        EXPECT_EQ (fake.calls.load(), callsBefore + 1) << "the new song is analysed";
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        const auto old = library->getItem (item.id);
        EXPECT_FALSE (old.isEmpty());
        EXPECT_FALSE (old.originalURLs.contains (location));
        EXPECT_TRUE (library->getItem (document().libraryId.get()).originalURLs.contains (location));
        EXPECT_EQ (library->getLibrary().getItemsWithLocation (location).size(), 1u);

        // The old song now asks for its audio, as a moved song does.
        juce::StringArray asked;
        files->setMissingFileChooser ([&asked] (const juce::String& name, std::function<void (juce::URL)> onChosen)
                                      {
                                          asked.add (name);
                                          onChosen ({});
                                      });
        files->openLibraryItem (old);
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this, &asked] { return asked.size() == 1 && ! files->isOpenGoing(); }));
        EXPECT_EQ (asked.size(), 1);
        files->setMissingFileChooser ([] (const juce::String&, std::function<void (juce::URL)> onChosen) { onChosen ({}); });
    }
}

TEST_F (FileControllerTest, AReplacedSongFileHandedOverAgainIsANewSongThatAloneHoldsItsPlace)
{
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    const auto song = songs.getChildFile ("Song.wav");
    const auto location = juce::URL (song).toString (true);
    const auto copy = songs.getChildFile ("Copy.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 2.0));
    ASSERT_TRUE (song.copyFileTo (copy));
    const auto first = openAndWait (song);
    ASSERT_EQ (openAndWait (copy).id, first.id);

    ASSERT_TRUE (writeSong (song, 44100.0, 2.5));
    const auto second = openAndWait (song);
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    EXPECT_NE (second.id, first.id);
    const auto holders = library->getLibrary().getItemsWithLocation (location);
    ASSERT_EQ (holders.size(), 1u);
    EXPECT_EQ (holders[0].id, second.id);
    const auto old = library->getItem (first.id);
    EXPECT_FALSE (old.originalURLs.contains (location)) << "only the place that holds other audio now is let go";
    EXPECT_TRUE (old.originalURLs.contains (juce::URL (copy).toString (true)));
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

// Opening is no edit. By whichever way a song opens, once it is ready there is nothing to undo and an
// undo changes nothing: no undo can take away the song's tags, its audio's fields, its library id or
// the plug-in state the open stored, for the next save to keep the song so. A song already saved
// without its tags and fields gets them again from its audio.
TEST_F (FileControllerTest, OpeningIsNoEditByAnyWayAndTheSavedSongKeepsItsTagsAndAudioFields)
{
    start();
    host.storesPluginState = true;
    const auto wav = songs.getChildFile ("Tagged.wav");
    ASSERT_TRUE (writeSong (wav, 44100.0, 3.0, "Tagged Title", "Tagged Artist"));
    const auto flac = songs.getChildFile ("Compressed.flac");
    ASSERT_TRUE (writeSong (flac, 48000.0, 2.5, {}, {}, 1));
    const auto package = songs.getChildFile ("Exported.Lirado");

    struct Song
    {
        juce::String title, artist;
        double sampleRate;
        double seconds;
        int channels;
    };

    const Song tagged { "Tagged Title", "Tagged Artist", 44100.0, 3.0, 2 };
    // No tags: the title is the file's name.
    const Song untagged { "Compressed", {}, 48000.0, 2.5, 1 };

    const auto itemOf = [this] (const juce::File& song) { return library->getItemForFile (juce::URL (song)); };

    /** The document as the library stores it, read into a model of its own. */
    const auto readStored = [this] (const juce::String& id, Model::File& into)
    {
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        juce::FileInputStream in (library->getProjectDocumentFile (library->getItem (id)));
        auto read = Model::File::readFromStream (in);
        ASSERT_EQ (read.status, 0);
        ASSERT_EQ (into.restore (read), 0);
    };

    const auto expectSong = [] (Model::File& song, const Song& expected)
    {
        EXPECT_EQ (song.metadata.trackName.get(), expected.title);
        EXPECT_EQ (song.metadata.artist.get(), expected.artist);
        EXPECT_EQ (song.sampleRate.get().getHz(), expected.sampleRate);
        EXPECT_NEAR (song.length.get().inSeconds(), expected.seconds, 0.001);
        EXPECT_EQ (song.numChannels.get(), expected.channels);
    };

    /** Saves the open song as a quit does; its stored document and row must be whole. */
    const auto expectKeptAfterAQuit = [&] (const Song& expected)
    {
        const auto id = document().libraryId.get();
        ASSERT_TRUE (library->saveCurrentProject());
        Model::File stored (juce::ValueTree (Model::DocumentIDs::FILE), nullptr);
        readStored (id, stored);
        expectSong (stored, expected);
        EXPECT_TRUE (stored.engineState.pluginState.get().hasValue()) << "the plug-in state stored by the open";
        EXPECT_EQ (readRowColumns (id, { "title", "artist", "album" }).joinIntoString ("|"), expected.title + "|" + expected.artist + "|");
    };

    struct Case
    {
        const char* way;
        std::function<void()> open;
        const Song& song;
    };

    const Case cases[] {
        { "a new WAV file", [&] { files->openFile (juce::URL (wav)); }, tagged },
        { "a new compressed file", [&] { files->openFile (juce::URL (flac)); }, untagged },
        { "a stored song from the library", [&] { files->openLibraryItem (itemOf (wav)); }, tagged },
        { "the file of a stored song handed over again", [&] { files->openFile (juce::URL (flac)); }, untagged },
        { "a package that replaces its song",
          [&]
          {
              std::atomic<bool> exported { false };
              library->exportProject (itemOf (wav), package, [&exported] (juce::Result result) { exported = result.wasOk(); });
              ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&exported] { return exported.load(); }, 10000));
              host.answers.push_back (true);
              files->openFile (juce::URL (package));
          },
          tagged },
        { "a package filed as it is and then opened, as the demo song",
          [&]
          {
              library->importProject (package, [this] (LibraryItem item, const juce::String&) { files->openLibraryItem (item); },
                                      LibraryController::useExisting);
          },
          tagged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        const auto before = counter.closings;
        c.open();
        ASSERT_TRUE (waitUntilReadyAfter (before)) << errors().joinIntoString ("|");
        // The first save's answer comes back from the writer, with the song the next start opens.
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this]
                                                      { return host.model.getSettings().lastOpenedProjectLibraryId.get() == document().libraryId.get(); }));

        EXPECT_FALSE (host.undo.canUndo()) << host.undo.getUndoDescription();
        const auto id = document().libraryId.get();
        const auto opened = document().writeVersionStamp();

        for (int i = 0; i < 3; ++i)
            host.undo.undo();

        EXPECT_TRUE (document().writeVersionStamp().isEquivalentTo (opened)) << "an undo changed the song";
        EXPECT_EQ (document().libraryId.get(), id);
        expectSong (document(), c.song);
        expectKeptAfterAQuit (c.song);
    }

    // A song saved without its audio's fields and its tags (as that undo left it) opens with them
    // read again from its audio, and keeps them from its next save on.
    {
        const auto id = itemOf (wav).id;
        ASSERT_TRUE (openAndWait (flac).id.isNotEmpty());
        ASSERT_NE (document().libraryId.get(), id);

        Model::File damaged (juce::ValueTree (Model::DocumentIDs::FILE), nullptr);
        readStored (id, damaged);
        damaged.sampleRate.resetToDefault();
        damaged.length.resetToDefault();
        damaged.numChannels.resetToDefault();
        damaged.metadata.clear();
        const auto documentFile = library->getProjectDocumentFile (library->getItem (id));
        ASSERT_TRUE (documentFile.deleteFile());
        {
            juce::FileOutputStream out (documentFile);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (damaged.writeToStream (out));
        }

        files->openLibraryItem (library->getItem (id));
        ASSERT_TRUE (waitUntilReady()) << errors().joinIntoString ("|");
        ASSERT_EQ (document().libraryId.get(), id);
        expectSong (document(), tagged);
        EXPECT_FALSE (host.undo.canUndo()) << host.undo.getUndoDescription();
        expectKeptAfterAQuit (tagged);
    }

    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("|");
}

// A song opens with its corrections from whichever of its places holds its audio: a location it knows
// besides the first, or the library's stored copy, without a question. When none does (the file was
// retagged, or swapped for another of the same size and time), the question says the file changed and
// lets the user open it with the corrections; the song's own analysis never shows over other audio
// unasked.
TEST_F (FileControllerTest, ChangedFileKeepsTheCorrectionsFromAnyPlaceThatHoldsItsAudioOrAsks)
{
    start();

    enum class Change
    {
        replaced,              // other audio written under the same name
        retagged,              // the tags rewritten, the audio untouched
        swappedSameSizeAndTime // another file of the same size and modification time renamed over it
    };

    enum class Expect
    {
        fromSecondLocation,
        fromStoredCopy,
        askedAndOpenedWithTheCorrections,
        askedAndNothingOpened
    };

    const struct
    {
        const char* what;
        const char* extension;
        bool storedCopy;
        bool secondLocation;
        Change change;
        Expect expect;
    } cases[] = {
        { "first location replaced, a second one holds the audio", "wav", true, true, Change::replaced, Expect::fromSecondLocation },
        { "first location replaced, the stored copy holds the audio", "wav", true, false, Change::replaced, Expect::fromStoredCopy },
        { "FLAC retagged, no stored copy", "flac", false, false, Change::retagged, Expect::askedAndOpenedWithTheCorrections },
        { "swapped for a file of the same size and time", "wav", false, false, Change::swappedSameSizeAndTime, Expect::askedAndNothingOpened },
    };

    const auto corrected = MT::Key (MT::PitchClass::D, MT::KeyType::minor);
    const auto correctedTempo = 97.0;

    // Each case runs on its own: a failed one does not end the others.
    const auto runCase = [&] (size_t i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        host.model.getSettings().storeOriginalAudioFileInLibrary = c.storedCopy;
        const auto folder = songs.getChildFile ("Case" + juce::String ((int) i));
        const auto song = folder.getChildFile (juce::String ("Song.") + c.extension);
        const auto second = folder.getChildFile ("Copy").getChildFile (song.getFileName());
        // Each case's audio has a length of its own, so that every case is a song of its own.
        const auto seconds = 2.0 + 0.25 * (double) i;
        ASSERT_TRUE (writeSong (song, 44100.0, seconds, "Take"));
        const auto item = openAndWait (song);
        ASSERT_FALSE (item.isEmpty());

        if (c.secondLocation)
        {
            ASSERT_TRUE (second.getParentDirectory().createDirectory());
            ASSERT_TRUE (song.copyFileTo (second));
            ASSERT_EQ (openAndWait (second).id, item.id);
            // Played from its first location again, which its document records.
            ASSERT_EQ (openAndWait (song).id, item.id);
            ASSERT_EQ (library->getItem (item.id).originalURLs,
                       juce::StringArray (juce::URL (song).toString (true), juce::URL (second).toString (true)));
        }

        // The user's corrections, saved; then the program ends with the song open.
        document().analysis.key = corrected;
        document().analysis.tempo = Model::Tempo (correctedTempo);
        ASSERT_TRUE (library->saveCurrentProject());
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        const auto stored = library->getStoredAudioFile (item);
        ASSERT_EQ (stored.existsAsFile(), c.storedCopy);
        document().clear();

        // The file changes while the program is not running.
        if (c.change == Change::replaced)
        {
            ASSERT_TRUE (writeSong (song, 44100.0, seconds + 0.1, "Other"));
        }
        else if (c.change == Change::retagged)
        {
            TagLib::FileRef ref (song.getFullPathName().toRawUTF8());
            ASSERT_FALSE (ref.isNull());
            ref.tag()->setTitle ("Retagged");
            ASSERT_TRUE (ref.save());
        }
        else
        {
            // The same size and modification time, other samples, renamed over the song's file.
            const auto size = song.getSize();
            const auto modified = song.getLastModificationTime();
            juce::MemoryBlock bytes;
            ASSERT_TRUE (song.loadFileAsData (bytes));

            for (size_t b = bytes.getSize() / 2; b < bytes.getSize() / 2 + 4096; ++b)
                bytes[b] = (char) (bytes[b] ^ 0x5a);

            const auto other = folder.getChildFile ("Other.wav");
            ASSERT_TRUE (other.replaceWithData (bytes.getData(), bytes.getSize()));
            ASSERT_TRUE (other.setLastModificationTime (modified));
            ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), song.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (song.getSize(), size);
            ASSERT_EQ (song.getLastModificationTime(), modified);
        }

        ASSERT_NE (Model::getChecksumOfFileUnlessStopped (song, [] { return false; }), item.fileChecksum);

        const auto callsBefore = fake.calls.load();
        const auto withTheCorrections = [&]
        {
            EXPECT_EQ (document().libraryId.get(), item.id);
            EXPECT_EQ (document().analysis.key.get(), corrected);
            EXPECT_NEAR (document().analysis.tempo.get().getBpm(), correctedTempo, 1e-9);
            EXPECT_EQ (fake.calls.load(), callsBefore) << "the song is not analysed again";
        };
        const auto playsFrom = [this]
        {
            auto* factory = document().getReaderFactory();
            return factory != nullptr ? factory->getFile().getLocalFile() : juce::File();
        };

        host.boxes.clear();
        host.choiceTexts.clear();
        const auto closings = counter.closings;

        if (c.expect == Expect::fromSecondLocation || c.expect == Expect::fromStoredCopy)
        {
            files->openLibraryItem (library->getItem (item.id));
            ASSERT_TRUE (waitUntilReadyAfter (closings)) << (host.boxes.empty() ? juce::String() : host.boxes.front().message);
            EXPECT_TRUE (host.boxes.empty()) << host.boxes.front().message;
            withTheCorrections();
            EXPECT_EQ (playsFrom(), c.expect == Expect::fromSecondLocation ? second : stored);
            return;
        }

        // No place holds the song's audio: the question, saying that the file changed.
        const auto expectedMessage = "\"" + item.title + "\": the audio file has changed since this song was analysed (it was edited or replaced):\n\""
                                     + song.getFullPathName()
                                     + "\"\n\nOpen it with the song's corrections if only its tags were rewritten, or as a new song if it holds "
                                       "other audio now (the song then stays in the library, with its audio missing at this place).";
        const auto checkQuestion = [&]
        {
            ASSERT_EQ (host.boxes.size(), 1u);
            EXPECT_EQ (host.boxes[0].kind, "choice");
            EXPECT_EQ (host.boxes[0].title, "Audio file changed");
            EXPECT_EQ (host.boxes[0].message, expectedMessage);
            ASSERT_EQ (host.choiceTexts.size(), 1u);
            EXPECT_EQ (host.choiceTexts[0], juce::StringArray ("Open with corrections", "Open as new song", "Cancel"));
        };

        if (c.expect == Expect::askedAndNothingOpened)
        {
            files->openLibraryItem (library->getItem (item.id));
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }))
                << "the song opened with its own analysis over other audio";
            checkQuestion();
            ASSERT_TRUE (files->waitUntilIdle());
            lirado::test::pumpMessagesFor (50);
            EXPECT_EQ (document().getLoadState(), Model::File::State::closed);
            EXPECT_TRUE (document().libraryId.get().isEmpty());
            EXPECT_EQ (fake.calls.load(), callsBefore);
            return;
        }

        // Opened with the corrections, from the changed file, which is the song's audio from then on.
        host.choices.push_back (1);
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReadyAfter (closings)) << (host.boxes.empty() ? juce::String() : host.boxes.front().message);
        checkQuestion();
        withTheCorrections();
        EXPECT_EQ (playsFrom(), song);

        // Nothing is asked again, whether the song is opened from the library or its file handed over.
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        host.boxes.clear();
        files->openLibraryItem (library->getItem (item.id));
        ASSERT_TRUE (waitUntilReady());
        withTheCorrections();
        EXPECT_EQ (openAndWait (song).id, item.id);
        withTheCorrections();
        EXPECT_TRUE (host.boxes.empty()) << host.boxes.front().message;
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        runCase (i);
}

} // namespace
} // namespace controllers_test
