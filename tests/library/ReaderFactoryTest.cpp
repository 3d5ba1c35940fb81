// The local audio-file reader factory on real WAV and FLAC files written by the framework: which file
// is the working copy, the checksum against the system's md5sum, and files that cannot be read.
#include "LibraryTestSupport.h"

#include "kit/CancellationTokenSource.h"
#include "kit/EnglishTranslations.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "MessagePump.h"
#include "MountedDisk.h"
#include "processors/PlausibleLength.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

using velmora::Lirado::AudioFormatReaderFactory;
using velmora::Lirado::LocalAudioFormatReaderFactory;

namespace
{
constexpr int sampleRate = 44100;
// At 44100 Hz this is half a second of sound.
constexpr int numSamples = 22050;

/** A stereo sine of `numSamples` frames, 16 bits, written through the framework's writer for `format`. */
void writeSine (juce::AudioFormat& format, const juce::File& file)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The right channel is the left one negated, so swapping or mixing the channels would
        // change the samples.
        const auto value = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / (float) sampleRate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, -value);
    }

    // JUCE's output stream appends to a file that is already there, and some tests write the same
    // song twice. Without the deletion the second recording would follow the first in one file.
    file.deleteFile();
    auto out = file.createOutputStream();
    // A failed ASSERT leaves this helper, not the test that called it. The test is marked as
    // failed but goes on with whatever file there is.
    ASSERT_NE (out, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), sampleRate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from the moment it is created and deletes it with itself.
    // Releasing earlier would leak the stream when no writer is made; not releasing would delete
    // it twice.
    out.release();
    // The writer is destroyed on return, which completes the header and closes the file. Callers
    // can therefore read the song at once.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, numSamples));
}

juce::String runMd5sum (const juce::File& file)
{
    juce::ChildProcess process;

    // The path is an argument of its own, so spaces in it do not split it. The text returned on
    // failure is 20 characters long and can never equal a 32-digit checksum.
    if (! process.start (juce::StringArray { "md5sum", file.getFullPathName() }))
        return "md5sum did not start";

    // md5sum prints the digest, then a space, then the file name; the part before the first space
    // is the digest. Reading all output waits until the process has finished.
    return process.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false);
}

/** Files whose names the work folder holds, hidden ones included. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // One pass lists the visible entries and the next one the names that begin with a dot. An
    // entry found by both is kept once, and a folder that does not exist gives an empty list.
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (entry.getFileName());

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (entry.getFileName());

    // The sort is case-sensitive and by character, so a leading dot comes before letters:
    // ".audio.wav.source" precedes "audio.wav". The expected lists in the tests rely on this
    // order.
    names.sort (false);
    return names;
}

/** Every sample of channel 0 as the reader delivers it. */
std::vector<float> readAll (juce::AudioFormatReader& reader)
{
    // The whole file is held in memory and its length is cut to an int, which suits the short
    // songs written here but not a reader whose header claims billions of frames.
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, (int) reader.lengthInSamples, 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// GoogleTest builds a new fixture for each test, so no song, working copy or note passes from one
// test to the next. Within a test the factories share one work folder, which several tests use on
// purpose.
class ReaderFactoryTest : public ::testing::Test
{
protected:
    ReaderFactoryTest()
    {
        formats.registerBasicFormats();
        // The work folder is deliberately not created here: the WAV test checks that it still does
        // not exist after preparation.
        songs.createDirectory();
    }

    std::unique_ptr<LocalAudioFormatReaderFactory> makeFactory (const juce::File& file)
    {
        // Each call gives a new factory with an empty checksum cache on the same work folder, much
        // like opening the song again.
        return std::make_unique<LocalAudioFormatReaderFactory> (formats, juce::URL (file), work);
    }

    // This must stay above the two paths below, because members are initialised in the order of
    // declaration and both paths are derived from it.
    lirado::test::TemporaryFolder folder;
    juce::File songs = folder.getChildFile ("songs");
    juce::File work = folder.getChildFile ("Temp");
    juce::AudioFormatManager formats;
    // These two formats write the test songs; reading goes through the formats registered with the
    // manager above.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
};
} // namespace

TEST_F (ReaderFactoryTest, WavOriginalIsItsOwnWorkingCopy)
{
    const auto song = songs.getChildFile ("song.wav");
    writeSine (wav, song);
    auto factory = makeFactory (song);

    EXPECT_EQ (factory->createWorkingCopyReader(), nullptr) << "no working copy before it is prepared";
    ASSERT_TRUE (factory->prepareWorkingCopyNow ({}).wasOk());
    EXPECT_EQ (factory->getWorkingCopy(), juce::URL (song));
    EXPECT_FALSE (work.exists()) << "nothing is written for a WAV original";

    auto original = factory->createOriginalReader();
    auto copy = factory->createWorkingCopyReader();
    ASSERT_NE (original, nullptr);
    ASSERT_NE (copy, nullptr);
    // Both readers open the same file here, so this shows that the working-copy reader leads to
    // the original's samples.
    EXPECT_EQ (readAll (*original), readAll (*copy));
    EXPECT_TRUE (factory->isLocal());
    EXPECT_EQ (factory->getFile(), juce::URL (song));
}

TEST_F (ReaderFactoryTest, OtherExtensionsAreDecodedIntoTheWorkFolder)
{
    // Upper-case ".WAV" is not ".wav": it is decoded like any other format.
    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
    };

    // The three songs share the work folder, so from the second one on the preparation meets the
    // copy and the note of another song and has to replace them.
    for (const auto& c : { Case { "X.FLAC", &flac }, Case { "X.WAV", &wav }, Case { "y.flac", &flac } })
    {
        SCOPED_TRACE (c.name);
        const auto song = songs.getChildFile (c.name);
        writeSine (*c.format, song);
        auto factory = makeFactory (song);

        ASSERT_TRUE (factory->prepareWorkingCopyNow ({}).wasOk());
        EXPECT_EQ (factory->getWorkingCopy(), juce::URL (work.getChildFile ("audio.wav")));
        EXPECT_EQ (namesIn (work), (juce::StringArray { ".audio.wav.source", "audio.wav" })) << "no temporary file is left";

        auto original = factory->createOriginalReader();
        auto copy = factory->createWorkingCopyReader();
        ASSERT_NE (original, nullptr);
        ASSERT_NE (copy, nullptr);
        // The format name proves that the copy really is a WAV and not the FLAC data under a new
        // name.
        EXPECT_EQ (copy->getFormatName(), wav.getFormatName());
        EXPECT_EQ (copy->lengthInSamples, numSamples);
        EXPECT_EQ (copy->sampleRate, (double) sampleRate);
        // The floats are compared exactly: a decode that resampled, dithered or dropped bits would
        // fail here.
        EXPECT_EQ (readAll (*original), readAll (*copy));
    }
}

TEST_F (ReaderFactoryTest, AWorkingCopyOfTheSameSourceIsUsedAgainAnythingElseIsDecoded)
{
    const auto song = songs.getChildFile ("again.flac");
    writeSine (flac, song);
    const auto copy = work.getChildFile ("audio.wav");
    const auto note = work.getChildFile (".audio.wav.source");

    /** The inode of the working copy: a decode renames a new file into place. */
    const auto inodeOfCopy = [&copy]
    {
        struct stat info {};
        // A missing copy gives -1, which no real inode number equals, so a copy that vanished also
        // counts as a change.
        return ::stat (copy.getFullPathName().toRawUTF8(), &info) == 0 ? (long long) info.st_ino : -1LL;
    };

    ASSERT_TRUE (makeFactory (song)->prepareWorkingCopyNow ({}).wasOk());
    ASSERT_TRUE (note.existsAsFile());
    const auto first = inodeOfCopy();

    // The cases run in order on the same files, and each change starts from the state the previous
    // preparation left. `decodes` says whether the preparation must write a new copy.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool decodes;
    };

    // The notes are altered by keeping everything up to and including the last space and putting
    // another number behind it: a note ending in " 7" would end in " 0". The checksum at the start
    // stays right, so the last field alone must cause the decode.
    const Case cases[] = {
        { "the same file again", [] {}, false },
        { "a copy without its note (an older program's)", [&note] { note.deleteFile(); }, true },
        { "a note of another decoder version", [&note] { note.replaceWithText (note.loadFileAsString().upToLastOccurrenceOf (" ", true, false) + "0"); }, true },
        // That decoder wrote silence past a FLAC header that counted fewer frames than its stream holds.
        { "a note of the decoder before the last", [&note] { note.replaceWithText (note.loadFileAsString().upToLastOccurrenceOf (" ", true, false) + "1"); }, true },
        { "another source of the same length", [&song] { writeSine (*std::make_unique<juce::FlacAudioFormat>(), song);
                                                         // Flipping the lowest bit of the last byte keeps the
                                                         // file's length but changes its checksum, so
                                                         // comparing sizes would not notice the new source.
                                                         juce::MemoryBlock b; song.loadFileAsData (b); static_cast<char*> (b.getData())[b.getSize() - 1] ^= 1;
                                                         song.replaceWithData (b.getData(), b.getSize()); }, true },
    };

    auto previous = first;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        auto factory = makeFactory (song);
        ASSERT_TRUE (factory->prepareWorkingCopyNow ({}).wasOk());
        // The old copy still exists while its replacement is written, so the two cannot share an
        // inode number. An unchanged number therefore means that the copy was used again.
        EXPECT_EQ (inodeOfCopy() != previous, c.decodes);
        EXPECT_EQ (factory->getWorkingCopy(), juce::URL (copy));
        EXPECT_NE (factory->createWorkingCopyReader(), nullptr);
        // After a decode, as after reuse, the note has to begin with the checksum of the song as
        // it is now.
        EXPECT_TRUE (note.loadFileAsString().startsWith (runMd5sum (song))) << note.loadFileAsString();
        previous = inodeOfCopy();
    }
}

TEST_F (ReaderFactoryTest, ChecksumEqualsMd5sumAndIsSharedByTwoFactories)
{
    for (auto* name : { "a.wav", "b.flac" })
    {
        SCOPED_TRACE (name);
        const auto song = songs.getChildFile (name);
        // The casts give both branches the common base type, which the conditional operator needs.
        writeSine (juce::String (name).endsWith ("wav") ? (juce::AudioFormat&) wav : (juce::AudioFormat&) flac, song);

        const auto expected = runMd5sum (song);
        // This also stops the test when md5sum could not be started, since the text returned then
        // is not 32 characters long.
        ASSERT_EQ (expected.length(), 32);
        // Two separate factories are asked, so the second answer cannot come from the first one's
        // cache. The static function has to agree with both.
        EXPECT_EQ (makeFactory (song)->getFileChecksum(), expected);
        EXPECT_EQ (makeFactory (song)->getFileChecksum(), expected);
        EXPECT_EQ (AudioFormatReaderFactory::getChecksumOfFile (juce::URL (song)), expected);
    }
}

TEST_F (ReaderFactoryTest, ChecksumIsCachedOnceComputed)
{
    const auto song = songs.getChildFile ("song.wav");
    writeSine (wav, song);
    auto factory = makeFactory (song);
    const auto first = factory->getFileChecksum();

    // The file changes after the digest was taken. The same factory must keep its first answer,
    // while a new factory on the same path must see the new content.
    song.appendText ("more");
    EXPECT_EQ (factory->getFileChecksum(), first);
    EXPECT_NE (makeFactory (song)->getFileChecksum(), first);
}

// The file controller hands over the digest it computed on the pool; the factory must take it as its
// cache without reading the file, and must never let it replace a digest it already holds.
TEST_F (ReaderFactoryTest, GivenChecksumFillsOnlyAnEmptyCache)
{
    const auto song = songs.getChildFile ("song.wav");
    writeSine (wav, song);
    // Sixteen times "ab" makes 32 characters, the shape of a real digest but not that of this
    // song, so the checks can tell which of the two is returned.
    const auto given = juce::String::repeatedString ("ab", 16);

    auto seeded = makeFactory (song);
    seeded->setFileChecksum (given);
    EXPECT_EQ (seeded->getFileChecksum(), given) << "taken as it stands: the file is not read again";

    auto computed = makeFactory (song);
    const auto real = computed->getFileChecksum();
    computed->setFileChecksum (given);
    EXPECT_EQ (computed->getFileChecksum(), real);

    auto empty = makeFactory (song);
    // An empty string does not count as a digest: the cache stays empty and the file is read after
    // all.
    empty->setFileChecksum ({});
    EXPECT_EQ (empty->getFileChecksum(), runMd5sum (song));
}

TEST_F (ReaderFactoryTest, UnreadableOriginalHasNoChecksumReadersOrCopy)
{
    // Mode 000 does not stop root; a folder in the song's place is unreadable for everyone.
    const auto asRoot = ::geteuid() == 0;
    const auto song = songs.getChildFile ("locked.flac");

    if (asRoot)
        ASSERT_TRUE (song.createDirectory());
    else
    {
        writeSine (flac, song);
        ASSERT_EQ (::chmod (song.getFullPathName().toRawUTF8(), 0), 0);
    }

    auto factory = makeFactory (song);

    EXPECT_EQ (factory->getFileChecksum(), juce::String()) << "never 32 zeros: unreadable files must not share an item";
    EXPECT_EQ (factory->createOriginalReader(), nullptr);
    EXPECT_TRUE (factory->prepareWorkingCopyNow ({}).failed());
    // A readable song without tags gets its file name as title; an unreadable one must not.
    EXPECT_TRUE (factory->readMetadataNow().title.isEmpty());
    EXPECT_FALSE (work.getChildFile ("audio.wav").exists());

    // The empty checksum is not cached: once readable, the file gets its real one.
    if (asRoot)
    {
        // The folder has to go before a song can be written at the same path. The factory stays
        // the same object, so the last check really tests its cache.
        ASSERT_TRUE (song.deleteRecursively());
        writeSine (flac, song);
    }
    else
    {
        ASSERT_EQ (::chmod (song.getFullPathName().toRawUTF8(), 0644), 0);
    }

    EXPECT_EQ (factory->getFileChecksum(), runMd5sum (song));
}

TEST_F (ReaderFactoryTest, TextFileNamedAsAudio)
{
    const auto asWav = songs.getChildFile ("notes.wav");
    const auto asFlac = songs.getChildFile ("notes.flac");
    asWav.replaceWithText ("these are not samples\n");
    asFlac.replaceWithText ("these are not samples\n");

    // A ".wav" is its own working copy even when nothing reads it; no reader is made of it.
    auto wavFactory = makeFactory (asWav);
    EXPECT_TRUE (wavFactory->prepareWorkingCopyNow ({}).wasOk());
    EXPECT_EQ (wavFactory->createWorkingCopyReader(), nullptr);
    EXPECT_EQ (wavFactory->createOriginalReader(), nullptr);
    EXPECT_EQ (wavFactory->getFileChecksum(), runMd5sum (asWav));

    auto flacFactory = makeFactory (asFlac);
    const auto result = flacFactory->prepareWorkingCopyNow ({});
    EXPECT_TRUE (result.failed());
    // The message has to name the file, so that the user can tell which song failed.
    EXPECT_TRUE (result.getErrorMessage().contains (asFlac.getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ (flacFactory->createWorkingCopyReader(), nullptr);
    EXPECT_TRUE (namesIn (work).isEmpty()) << namesIn (work).joinIntoString (", ");

    // Where no reader can be made, the record stays empty and the title does not fall back to the
    // file name.
    const auto record = flacFactory->readMetadataNow();
    EXPECT_TRUE (record.title.isEmpty() && record.artist.isEmpty() && record.album.isEmpty() && record.cover.isEmpty());
}

TEST_F (ReaderFactoryTest, NonFileUrlGivesNoFactoryAndNoChecksum)
{
    const juce::URL remote ("http://127.0.0.1:9/song.wav");
    // The factory is refused by the kind of URL, so callers must be ready for a null pointer here.
    EXPECT_EQ (LocalAudioFormatReaderFactory::create (formats, remote), nullptr);
    EXPECT_EQ (AudioFormatReaderFactory::getChecksumOfFile (remote), juce::String());

    const auto local = songs.getChildFile ("missing.wav");
    auto factory = LocalAudioFormatReaderFactory::create (formats, juce::URL (local));
    ASSERT_NE (factory, nullptr) << "existence is not tested when creating";
    EXPECT_EQ (factory->getFileChecksum(), juce::String());
    // A text file named ".wav" is prepared successfully in the test above, but a file that is not
    // there has to be reported as a failure.
    EXPECT_TRUE (factory->prepareWorkingCopyNow ({}).failed());
}

TEST_F (ReaderFactoryTest, CancelledDecodeLeavesNoPartialCopy)
{
    const auto song = songs.getChildFile ("song.flac");
    writeSine (flac, song);
    velmora::CancellationTokenSource source;
    auto token = source.getToken();
    // The token is taken before the cancellation and still sees it, so the preparation starts with
    // a token that is already cancelled.
    source.cancel();

    auto factory = makeFactory (song);
    // Cancelling is not an error: the result is ok although no copy exists. A caller cannot
    // conclude from ok alone that there is a working copy.
    EXPECT_TRUE (factory->prepareWorkingCopyNow (token).wasOk());
    EXPECT_FALSE (work.getChildFile ("audio.wav").exists());
    EXPECT_TRUE (namesIn (work).isEmpty()) << namesIn (work).joinIntoString (", ");
}

TEST_F (ReaderFactoryTest, FailedDecodeKeepsThePreviousWorkingCopy)
{
    const auto good = songs.getChildFile ("good.flac");
    writeSine (flac, good);
    ASSERT_TRUE (makeFactory (good)->prepareWorkingCopyNow ({}).wasOk());
    juce::MemoryBlock before;
    ASSERT_TRUE (work.getChildFile ("audio.wav").loadFileAsData (before));
    const auto note = work.getChildFile (".audio.wav.source").loadFileAsString();

    // A FLAC whose header announces about 68 billion frames: decoding it would fill the disk.
    const auto huge = songs.getChildFile ("huge.flac");
    writeSine (flac, huge);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (huge.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // The offsets below count from the start of the stream, so the marker has to be the file's
    // first four bytes.
    ASSERT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "fLaC");
    // STREAMINFO starts at byte 8, after the marker and a block header of four bytes each. Its
    // 36-bit frame count is the low half of byte 21 and bytes 22 to 25; all ones make 2^36 - 1, or
    // 68,719,476,735. The OR keeps the upper half of byte 21, which belongs to the bit depth.
    data[21] |= 0x0f;
    data[22] = data[23] = data[24] = data[25] = 0xff;
    ASSERT_TRUE (huge.replaceWithData (bytes.getData(), bytes.getSize()));

    auto factory = makeFactory (huge);
    const auto result = factory->prepareWorkingCopyNow ({});
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (juce::translate ("errorCouldNotDecodeFile"))) << result.getErrorMessage();

    juce::MemoryBlock after;
    ASSERT_TRUE (work.getChildFile ("audio.wav").loadFileAsData (after));
    // The old copy is compared byte for byte, so a decode that began to overwrite it before
    // failing would show.
    EXPECT_EQ (after, before);
    // The note stays too: the previous song reopens from its copy.
    EXPECT_EQ (namesIn (work), (juce::StringArray { ".audio.wav.source", "audio.wav" }));
    EXPECT_EQ (work.getChildFile (".audio.wav.source").loadFileAsString(), note);
}

TEST_F (ReaderFactoryTest, ALengthTheFileCannotHoldIsNamedAsTheCauseNotTheDisk)
{
    // Half a second of FLAC whose header claims 2^36 - 1 frames: measured against the free space it
    // reads as a full disk on any disk below some 270 GB free, but it is the header that is wrong.
    const auto claiming = songs.getChildFile ("claiming.flac");
    writeSine (flac, claiming);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (claiming.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    ASSERT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "fLaC");
    // As 16-bit stereo a frame takes 4 bytes, so the claimed count comes to about 275 GB, while
    // the file holds 22050 frames.
    data[21] |= 0x0f;
    data[22] = data[23] = data[24] = data[25] = 0xff;
    ASSERT_TRUE (claiming.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto result = makeFactory (claiming)->prepareWorkingCopyNow ({});
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (juce::translate ("errorCouldNotDecodeFile") + ": '" + claiming.getFullPathName() + "'"))
        << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (juce::translate ("errorImplausibleLength"))) << result.getErrorMessage();
    EXPECT_FALSE (result.getErrorMessage().contains (juce::translate ("errorDiskFull"))) << result.getErrorMessage();
    EXPECT_TRUE (namesIn (work).isEmpty()) << namesIn (work).joinIntoString (", ");
}

TEST_F (ReaderFactoryTest, ClaimedLengthIsNotAFullDisk)
{
    // Eight seconds of 24-bit stereo noise at 192 kHz: some 9 MB of FLAC, enough for a header that
    // claims 2^36 - 1 frames (a copy of 412 GB) to pass the check against the file's size.
    constexpr int rate = 192000, frames = 8 * rate;
    const auto honest = songs.getChildFile ("honest.flac");
    {
        // Noise hardly compresses, so the FLAC stays near its raw size of 1,536,000 frames times 6
        // bytes. A sine would shrink too far for the size check below. The fixed seed gives the
        // same noise on each run.
        juce::AudioBuffer<float> noise (2, frames);
        juce::Random random (36);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                noise.setSample (channel, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));

        // The writer ends with this block, which completes the file before it is loaded again
        // below.
        auto out = honest.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, frames));
    }

    const auto claiming = songs.getChildFile ("claiming.flac");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (honest.loadFileAsData (bytes));
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        ASSERT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "fLaC");
        data[21] |= 0x0f;
        data[22] = data[23] = data[24] = data[25] = 0xff;
        ASSERT_TRUE (claiming.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    // With some 9 MB this asks for a limit of roughly 7,500 frames per byte or more. If the limit
    // is lowered or the noise shortened, the test stops here and not with a misleading message
    // further down.
    ASSERT_GE (claiming.getSize() * velmora::Lirado::maximumFramesPerCompressedByte, (juce::int64 (1) << 36) - 1);

    // Disks of the test's own (tmpfs, which needs root), and the system's temporary folder as it is.
    // The copy needs its 9 MB beside the space the decode leaves free (100 MB): on 105 MB it is a
    // full disk, on 120 MB it is not.
    const struct
    {
        int diskMegabytes; // 0: no disk of its own
        bool fits;
    } cases[] = { { 2048, true }, { 120, true }, { 105, false }, { 0, true } };

    bool unmounted = false;

    // The message in the words the user reads, for this test alone.
    struct EnglishTexts
    {
        EnglishTexts() { velmora::Lirado::installEnglishTranslations(); }
        // The destructor also runs when an ASSERT leaves the test early, so the English texts do
        // not reach tests that run later in the same process.
        ~EnglishTexts() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    } english;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.diskMegabytes) + " MB");
        // Each case has a folder of its own, so no copy from an earlier case can be used again.
        const auto workFolder = folder.getChildFile ("work" + juce::String (c.diskMegabytes));
        // Declared ahead of the factory and the reader, the disk object is destroyed after them,
        // when the reader no longer holds a file open on it.
        std::unique_ptr<lirado::test::MountedDisk> disk;

        if (c.diskMegabytes > 0)
        {
            disk = std::make_unique<lirado::test::MountedDisk> (workFolder, c.diskMegabytes);

            if (! disk->mounted)
            {
                // The loop goes on without this disk, so the case that needs no mount is still
                // tried; the flag is reported at the end.
                unmounted = true;
                continue;
            }
        }

        LocalAudioFormatReaderFactory factory (formats, juce::URL (claiming), workFolder);
        const auto result = factory.prepareWorkingCopyNow ({});
        const auto copy = workFolder.getChildFile ("audio.wav");

        if (! c.fits)
        {
            // The copy of the frames the stream holds (8 s of 24-bit stereo at 192 kHz, 8.8 MB) beside the
            // 100 MB left free: 109 MB, on a disk with its own 105 MB free.
            EXPECT_EQ (result.getErrorMessage(), "Could not decode file: '" + claiming.getFullPathName() + "'\n"
                                                     + "The disk at \"" + workFolder.getFullPathName() + "\" is too full.\n"
                                                     + "Opening this song needs 109 MB of free space on that disk. It has 105 MB free.");
            EXPECT_FALSE (copy.exists());
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // This reader comes straight from the format manager, so the check of the copy does not
        // depend on the factory under test.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (copy));
        ASSERT_NE (reader, nullptr);
        // The copy has the frames the stream really holds, 1,536,000, and not the number its
        // header claims.
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (reader->numChannels, 2u);
    }

    if (unmounted)
        GTEST_SKIP() << "the disks of the test's own could not be mounted (that needs root); only the system's temporary folder was tried";
}

TEST_F (ReaderFactoryTest, JobsPostTheirResultsToTheMessageThread)
{
    const auto song = songs.getChildFile ("Song Title.flac");
    writeSine (flac, song);
    auto factory = makeFactory (song);
    juce::ThreadPool pool (2);
    velmora::CancellationTokenSource source;

    // An empty optional means that the result has not arrived yet, which the wait below tests for.
    // The callbacks write to these locals by reference, so the test must not end before both have
    // run.
    std::optional<juce::Result> prepared;
    std::optional<AudioFormatReaderFactory::FileMetadata> metadata;
    factory->prepareWorkingCopy (pool, source.getToken(), [&] (juce::Result r)
                                 {
                                     EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                                     prepared = r;
                                 });
    factory->readMetadata (pool, source.getToken(), [&] (AudioFormatReaderFactory::FileMetadata m)
                           {
                               EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                               metadata = m;
                           });

    // The callbacks run on this very thread, so it has to keep handling messages; simply blocking
    // here would keep them from ever arriving.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return prepared.has_value() && metadata.has_value(); }));
    EXPECT_TRUE (prepared->wasOk()) << prepared->getErrorMessage();
    EXPECT_EQ (metadata->title, "Song Title") << "without tags the title is the file name";
    EXPECT_TRUE (source.waitUntilTokensReleased (5000)) << "the jobs let go of their tokens";

    // A cancelled preparation posts nothing.
    bool posted = false;
    source.cancel();
    factory->prepareWorkingCopy (pool, source.getToken(), [&] (juce::Result) { posted = true; });
    // Jobs that have not started are dropped and a running one gets up to five seconds to finish
    // without being interrupted. After that no job is left to post, and the short pumping that
    // follows would deliver a message already in the queue.
    ASSERT_TRUE (pool.removeAllJobs (false, 5000));
    lirado::test::pumpMessagesFor (50);
    EXPECT_FALSE (posted);
}
