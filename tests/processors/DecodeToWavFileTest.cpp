#include "TestReaders.h"

#include "kit/CancellationTokenSource.h"
#include "processors/DecodeToWavFile.h"
#include "processors/SongReader.h"
#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace processors_test;
using velmora::Lirado::decodeToWavFile;

const juce::File fixtures (LIRADO_PROCESSORS_FIXTURES);

juce::String expectedMessage (const char* key, const juce::File& file)
{
    return juce::translate (key) + ": '" + file.getFullPathName() + "'";
}

std::vector<float> makeTone (int length, float amplitude)
{
    std::vector<float> values (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        values[static_cast<std::size_t> (i)] = amplitude * std::sin (0.031f * static_cast<float> (i));
    return values;
}

class DecodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = lirado::test::createUniqueTemporaryFolder ("lirado-decode-test");
        ASSERT_TRUE (folder.isDirectory());
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** All samples of an audio file as floats, [channel][frame]. */
    std::vector<std::vector<float>> readAll (const juce::File& file, double* sampleRate = nullptr, unsigned int* bits = nullptr)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            return {};
        }
        if (sampleRate != nullptr)
            *sampleRate = reader->sampleRate;
        if (bits != nullptr)
            *bits = reader->bitsPerSample;

        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return channels;
    }

    juce::File folder;
    juce::AudioFormatManager formats;
    const juce::File source = juce::File ("/music/source song.flac");
};

TEST_F (DecodeTest, WritesEverySampleIntoANewFolder)
{
    const std::vector<std::vector<float>> channels { makeTone (40000, 0.5f), makeTone (40000, -0.25f) };
    MemoryReader reader (channels, 48000.0);
    const auto target = folder.getChildFile ("new/deeper/working copy.wav");

    const auto result = decodeToWavFile (&reader, source, target, {});
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    double rate = 0.0;
    unsigned int bits = 0;
    EXPECT_EQ (readAll (target, &rate, &bits), channels) << "32-bit float is written bit for bit";
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (bits, 32u);
}

TEST_F (DecodeTest, DecodesTheFixturesToTheSamplesTheirReadersDeliver)
{
    struct Case
    {
        const char* name;
        unsigned int expectedBits;
        float tolerance; // a 16-bit target rounds a float reader's samples
    };
    const Case cases[] = { { "tone.flac", 16, 0.0f }, { "tone.ogg", 16, 1.0f / 32768.0f }, { "tone.mp3", 32, 0.0f } };

    for (const auto& c : cases)
    {
        const auto encoded = fixtures.getChildFile (c.name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (encoded));
        ASSERT_NE (reader, nullptr) << c.name;
        const auto target = folder.getChildFile (juce::String (c.name) + ".wav");

        const auto result = decodeToWavFile (reader.get(), encoded, target, {});
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();

        unsigned int bits = 0;
        const auto decoded = readAll (target, nullptr, &bits);
        const auto expected = readAll (encoded);
        EXPECT_EQ (bits, c.expectedBits) << c.name;
        ASSERT_EQ (decoded.size(), expected.size()) << c.name;
        ASSERT_EQ (decoded.at (0).size(), expected.at (0).size()) << c.name;
        EXPECT_GT (decoded.at (0).size(), 3000u) << c.name;
        for (std::size_t channel = 0; channel < decoded.size(); ++channel)
            for (std::size_t i = 0; i < decoded[channel].size(); ++i)
                ASSERT_NEAR (decoded[channel][i], expected[channel][i], c.tolerance) << c.name << " sample " << i;
    }
}

TEST_F (DecodeTest, ReplacesAnExistingTarget)
{
    const auto target = folder.getChildFile ("old.wav");
    target.replaceWithText (juce::String::repeatedString ("old content ", 10000));
    MemoryReader reader ({ makeTone (100, 0.1f) }, 44100.0, 16);

    ASSERT_TRUE (decodeToWavFile (&reader, source, target, {}).wasOk());
    EXPECT_EQ (readAll (target).at (0).size(), 100u);
}

TEST_F (DecodeTest, FailuresNameTheirKeyAndPath)
{
    const auto nonEmptyFolder = folder.getChildFile ("occupied.wav");
    ASSERT_TRUE (nonEmptyFolder.getChildFile ("inside.txt").create());

    const auto target = folder.getChildFile ("target.wav");
    MemoryReader good ({ makeTone (100, 0.1f) }, 44100.0, 16);
    MemoryReader badBitDepth ({ makeTone (100, 0.1f) }, 44100.0, 12);
    MemoryReader tooManyChannels (std::vector<std::vector<float>> (200, makeTone (10, 0.1f)), 44100.0);
    MemoryReader noSampleRate ({ makeTone (100, 0.1f) }, 0.0);

    struct Case
    {
        const char* name;
        juce::AudioFormatReader* reader;
        juce::File sourceFile, targetFile;
        juce::String expected;
    };
    const juce::File unwritable ("/proc/lirado-cannot-write-here/target.wav");
    const Case cases[] = {
        { "no reader", nullptr, source, target, expectedMessage ("errorCouldNotOpenFile", source) },
        { "target cannot be deleted", &good, source, nonEmptyFolder, expectedMessage ("errorCouldNotDeleteFile", nonEmptyFolder) },
        { "target cannot be created", &good, source, unwritable, expectedMessage ("errorCouldNotOpenFile", unwritable) },
        { "bit depth WAV does not write", &badBitDepth, source, target, expectedMessage ("errorCouldNotOpenFile", target) },
        { "more channels than the writer takes", &tooManyChannels, source, target, expectedMessage ("errorCouldNotOpenFile", source) },
        { "no sample rate", &noSampleRate, source, target, expectedMessage ("errorCouldNotOpenFile", source) },
    };

    for (const auto& c : cases)
    {
        const auto result = decodeToWavFile (c.reader, c.sourceFile, c.targetFile, {});
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), c.expected) << c.name;
    }

    EXPECT_TRUE (nonEmptyFolder.getChildFile ("inside.txt").existsAsFile()) << "the occupied target is left as it was";
    EXPECT_FALSE (target.exists());
}

TEST_F (DecodeTest, AReaderFailingHalfWayGivesADecodeErrorAndNoTarget)
{
    MemoryReader reader ({ makeTone (100000, 0.3f) }, 44100.0);
    reader.failFromRead = 3;
    const auto target = folder.getChildFile ("half.wav");

    const auto result = decodeToWavFile (&reader, source, target, {});
    EXPECT_EQ (result.getErrorMessage(), expectedMessage ("errorCouldNotDecodeFile", source));
    EXPECT_FALSE (target.exists()) << "an incomplete working copy is removed";
}

TEST_F (DecodeTest, AThrowingReaderGivesTheExceptionText)
{
    MemoryReader reader ({ makeTone (100000, 0.3f) }, 44100.0);
    reader.throwFromRead = 1;

    const auto result = decodeToWavFile (&reader, source, folder.getChildFile ("thrown.wav"), {});
    EXPECT_EQ (result.getErrorMessage(), "The memory reader was told to throw.");
}

TEST_F (DecodeTest, CancelledOrEmptyGivesOkAndAWavWithoutSamples)
{
    MemoryReader long1 ({ makeTone (5000, 0.3f) }, 44100.0);
    MemoryReader empty ({ std::vector<float> {} }, 44100.0);
    velmora::CancellationTokenSource cancelled;
    auto cancelledToken = cancelled.getToken();
    cancelled.cancel();

    struct Case
    {
        const char* name;
        juce::AudioFormatReader* reader;
        velmora::CancellationToken token;
    };
    const Case cases[] = { { "cancelled before the call", &long1, cancelledToken }, { "reader of 0 samples", &empty, {} } };

    for (const auto& c : cases)
    {
        const auto target = folder.getChildFile (juce::String (c.name) + ".wav");
        const auto result = decodeToWavFile (c.reader, source, target, c.token);
        EXPECT_TRUE (result.wasOk()) << c.name;
        ASSERT_TRUE (target.existsAsFile()) << c.name;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->lengthInSamples, 0) << c.name;
    }
}

/** Copies `fixture` to `target` with `patch` applied to its bytes. */
void writePatchedCopy (const juce::File& fixture, const juce::File& target, const std::function<void (juce::MemoryBlock&)>& patch)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fixture.loadFileAsData (bytes));
    patch (bytes);
    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
}

TEST_F (DecodeTest, HeadersAnnouncingMoreThanTheFileHoldsAreLimitedOrRefused)
{
    // A WAV file whose data chunk claims 2 GB: the 4000 frames it holds are decoded.
    const auto wavSource = folder.getChildFile ("claims 2 GB.wav");
    {
        MemoryReader tone ({ makeTone (4000, 0.4f) }, 16000.0, 16);
        ASSERT_TRUE (decodeToWavFile (&tone, source, folder.getChildFile ("plain.wav"), {}).wasOk());
    }
    writePatchedCopy (folder.getChildFile ("plain.wav"), wavSource, [] (juce::MemoryBlock& bytes) {
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto* end = begin + bytes.getSize();
        const char chunkName[] = { 'd', 'a', 't', 'a' };
        const auto data = std::search (begin, end, std::begin (chunkName), std::end (chunkName)) - begin;
        ASSERT_LT (data + 8, end - begin);
        const juce::uint8 size[] = { 0xf0, 0xff, 0xff, 0x7f };
        bytes.copyFrom (size, data + 4, 4);
    });

    // A FLAC file whose stream header claims 2^36 - 1 frames.
    const auto flacSource = folder.getChildFile ("claims forever.flac");
    writePatchedCopy (fixtures.getChildFile ("tone.flac"), flacSource, [] (juce::MemoryBlock& bytes) {
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        constexpr int totalSamplesOffset = 8 + 13; // "fLaC", the block header, then 13 bytes into STREAMINFO
        data[totalSamplesOffset] |= 0x0f;
        for (int i = 1; i <= 4; ++i)
            data[totalSamplesOffset + i] = 0xff;
    });

    const auto wavTarget = folder.getChildFile ("from wav.wav");
    std::unique_ptr<juce::AudioFormatReader> wavReader (formats.createReaderFor (wavSource));
    ASSERT_NE (wavReader, nullptr);
    ASSERT_GT (wavReader->lengthInSamples, 1000000000);
    const auto wavResult = decodeToWavFile (wavReader.get(), wavSource, wavTarget, {});
    ASSERT_TRUE (wavResult.wasOk()) << wavResult.getErrorMessage();
    EXPECT_LT (readAll (wavTarget).at (0).size(), 4100u) << "what the file holds, nothing more";

    const auto flacTarget = folder.getChildFile ("from flac.wav");
    std::unique_ptr<juce::AudioFormatReader> flacReader (formats.createReaderFor (flacSource));
    ASSERT_NE (flacReader, nullptr);
    ASSERT_GT (flacReader->lengthInSamples, 1000000000);
    const auto flacResult = decodeToWavFile (flacReader.get(), flacSource, flacTarget, {});
    // Refused with the cause: the file's size cannot hold what its header claims.
    EXPECT_EQ (flacResult.getErrorMessage(), expectedMessage ("errorCouldNotDecodeFile", flacSource) + "\n" + juce::translate ("errorImplausibleLength"));
    EXPECT_FALSE (flacTarget.exists());
}

/** The offset of the first chunk named `name` in the RIFF file `bytes`, found by name. */
size_t findChunk (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    return static_cast<size_t> (std::search (begin, end, name, name + 4) - begin);
}

void writeLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (bytes.getData())[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
}

/** The FLAC file's stream header made to state `numFrames` frames. */
void setFlacTotalSamples (juce::MemoryBlock& bytes, juce::uint64 numFrames)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    constexpr int offset = 8 + 13; // "fLaC", the block header, then 13 bytes into the stream information
    data[offset] = (juce::uint8) ((data[offset] & 0xf0) | ((numFrames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        data[offset + 1 + i] = (juce::uint8) (numFrames >> (24 - 8 * i));
}

/** The last Ogg page of `bytes` made to end `extraFrames` later, its checksum made to match. */
void moveLastOggPageOn (juce::MemoryBlock& bytes, juce::int64 extraFrames)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    size_t page = 0;
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "OggS", 4) == 0)
            page = i;

    juce::int64 granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = (granule << 8) | data[page + 6 + (size_t) i];
    granule += extraFrames;
    for (int i = 0; i < 8; ++i)
        data[page + 6 + (size_t) i] = (juce::uint8) (granule >> (8 * i));

    writeLittleEndian32 (bytes, page + 22, 0);
    juce::uint32 crc = 0;
    for (size_t i = page; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint32) data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    writeLittleEndian32 (bytes, page + 22, crc);
}

TEST_F (DecodeTest, HeadersTheRestOfTheFileBeliesAreRefusedNotPadded)
{
    // Each header below states more (or other) than the file holds; decoded as it stands, each gave
    // "ok" and a working copy of silence or of nothing. A FLAC file gives the frames that decode (no
    // expected key below), never more than the undamaged file holds; the fixture's single frame cut
    // off decodes to nothing.
    const auto plainWav = folder.getChildFile ("plain.wav");
    {
        MemoryReader tone ({ makeTone (4000, 0.4f) }, 16000.0, 16);
        ASSERT_TRUE (decodeToWavFile (&tone, source, plainWav, {}).wasOk());
    }

    // Two seconds of Ogg Vorbis, so that the audio spans several pages.
    const auto longerOgg = folder.getChildFile ("longer.ogg");
    {
        MemoryReader tone ({ makeTone (32000, 0.4f) }, 16000.0, 16);
        auto out = longerOgg.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (out.get(), 16000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioReader (tone, 0, 32000));
    }

    struct Case
    {
        const char* name;
        juce::File fixture;
        std::function<void (juce::MemoryBlock&)> patch;
        const char* expectedKey;
    };

    const Case cases[] {
        { "flac stating 100 times its frames", fixtures.getChildFile ("tone.flac"),
          [] (juce::MemoryBlock& b) { setFlacTotalSamples (b, 400000); }, nullptr },
        { "flac cut off in its last frame", fixtures.getChildFile ("tone.flac"),
          [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 40); }, "errorCouldNotDecodeFile" },
        // What a program writing to a pipe leaves: the frames follow, and they are what it holds.
        { "wav with a data chunk of 0 bytes", plainWav,
          [] (juce::MemoryBlock& b) { writeLittleEndian32 (b, findChunk (b, "data") + 4, 0); }, nullptr },
        { "wav with a format chunk of 0xffff bytes", plainWav,
          [] (juce::MemoryBlock& b) { writeLittleEndian32 (b, findChunk (b, "fmt ") + 4, 0xffff); }, "errorCouldNotOpenFile" },
        { "wav with a format chunk larger than the file", plainWav,
          [] (juce::MemoryBlock& b) { writeLittleEndian32 (b, findChunk (b, "fmt ") + 4, 0x7ffffff0); }, "errorCouldNotOpenFile" },
        { "wav with a format chunk of 8 bytes", plainWav,
          [] (juce::MemoryBlock& b) { writeLittleEndian32 (b, findChunk (b, "fmt ") + 4, 8); }, "errorCouldNotOpenFile" },
        // One bit of the page holding the Vorbis setup header changed: the page's checksum fails, the
        // framework's Ogg reader refuses the file and its MP3 reader takes it, having found in the
        // codebooks two bytes that look like the start of a layer I frame (where no second frame
        // follows).
        { "ogg whose setup page is damaged", fixtures.getChildFile ("tone.ogg"),
          [] (juce::MemoryBlock& b) { static_cast<juce::uint8*> (b.getData())[80] ^= 0x04; }, "errorCouldNotDecodeFile" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto damaged = folder.getChildFile (juce::String (c.name) + "." + c.fixture.getFileExtension().substring (1));
        writePatchedCopy (c.fixture, damaged, c.patch);
        const auto target = folder.getChildFile (juce::String (c.name) + " decoded.wav");

        // As the song library opens a file: from a stream, every format tried whatever the file's name.
        const auto reader = velmora::Lirado::createSongReader (formats, damaged.createInputStream());
        if (reader == nullptr)
            continue; // the framework's readers already refuse it: nothing to decode

        const auto result = decodeToWavFile (reader.get(), damaged, target, {});

        if (c.expectedKey == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            std::unique_ptr<juce::AudioFormatReader> undamaged (formats.createReaderFor (c.fixture));
            ASSERT_NE (undamaged, nullptr);
            const auto copied = readAll (target).at (0).size();
            EXPECT_GT (copied, 0u);
            EXPECT_LE ((juce::int64) copied, undamaged->lengthInSamples);
            continue;
        }

        EXPECT_EQ (result.getErrorMessage(), expectedMessage (c.expectedKey, damaged));
        EXPECT_FALSE (target.exists());
    }

    // An Ogg file whose last page claims to end a million frames later: the Vorbis library does not
    // take the claim either. Whatever the outcome, a success holds no more than the file's frames
    // and one Vorbis block.
    const auto movedOgg = folder.getChildFile ("moved.ogg");
    writePatchedCopy (longerOgg, movedOgg, [] (juce::MemoryBlock& b) { moveLastOggPageOn (b, 1000000); });
    std::unique_ptr<juce::AudioFormatReader> oggReader (formats.createReaderFor (movedOgg));
    ASSERT_NE (oggReader, nullptr);
    const auto oggTarget = folder.getChildFile ("moved decoded.wav");
    if (decodeToWavFile (oggReader.get(), movedOgg, oggTarget, {}).wasOk())
    {
        EXPECT_LE (readAll (oggTarget).at (0).size(), 32000u + 4096u);
    }
}

TEST_F (DecodeTest, LowRateMp3sDecodeToTheirTrueLength)
{
    // MPEG-2 and 2.5 layer III frames hold 576 samples; the framework's reader counts 1152 and so
    // announces twice the length, then fails half-way. The frames really there set the length.
    struct Case
    {
        const char* name;
        juce::int64 frames; // what sox reports for the file, plus the 576 of the leading tag frame
    };

    for (const auto& c : { Case { "tone-mpeg2.mp3", 4608 + 576 }, Case { "tone-mpeg25.mp3", 2880 + 576 } })
    {
        SCOPED_TRACE (c.name);
        const auto encoded = fixtures.getChildFile (c.name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (encoded));
        ASSERT_NE (reader, nullptr);
        const auto target = folder.getChildFile (juce::String (c.name) + ".wav");

        const auto result = decodeToWavFile (reader.get(), encoded, target, {});
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto decoded = readAll (target);
        ASSERT_EQ (decoded.size(), 1u);
        EXPECT_EQ ((juce::int64) decoded[0].size(), c.frames);

        // The tone runs to the end: nothing of it is padding.
        const auto& samples = decoded[0];
        double energy = 0.0;
        const auto lastQuarter = samples.size() * 3 / 4;
        for (auto i = lastQuarter; i < samples.size() * 7 / 8; ++i)
            energy += samples[i] * samples[i];
        EXPECT_GT (energy / (double) (samples.size() / 8), 0.01);
    }
}

TEST_F (DecodeTest, ACutLyingOrGarbledFlacGivesWhatDecodesNeverPaddedSilence)
{
    // Three seconds of a noisy tone (so that the frames do not shrink to nothing), 16-bit mono.
    constexpr int frames = 3 * 44100;
    const auto whole = folder.getChildFile ("whole.flac");
    {
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i) + 0.1f * (random.nextFloat() - 0.5f));

        auto out = whole.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }

    const auto original = readAll (whole).at (0);
    ASSERT_EQ (original.size(), (size_t) frames);

    const auto cut = folder.getChildFile ("cut.flac");
    writePatchedCopy (whole, cut, [] (juce::MemoryBlock& bytes) { bytes.setSize (bytes.getSize() / 2); });

    // The stream header claims ten times its frames (still within what such a file could hold).
    const auto lying = folder.getChildFile ("lying.flac");
    writePatchedCopy (whole, lying, [] (juce::MemoryBlock& bytes) {
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        constexpr int totalSamplesOffset = 8 + 13;
        const juce::uint64 claimed = juce::uint64 (frames) * 10;
        data[totalSamplesOffset] = (juce::uint8) ((data[totalSamplesOffset] & 0xf0) | ((claimed >> 32) & 0x0f));
        for (int i = 1; i <= 4; ++i)
            data[totalSamplesOffset + i] = (juce::uint8) (claimed >> (8 * (4 - i)));
    });

    // The stream header, then bytes that are no frames.
    const auto garbled = folder.getChildFile ("garbled.flac");
    writePatchedCopy (whole, garbled, [] (juce::MemoryBlock& bytes) {
        juce::Random random (11);
        for (size_t i = 42; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);
    });

    struct Case
    {
        juce::File file;
        bool decodes;
        size_t minFrames, maxFrames;
    };

    const Case cases[] = {
        { cut, true, frames / 5, frames * 6 / 10 },
        { lying, true, (size_t) frames, (size_t) frames },
        { garbled, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (c.file));
        ASSERT_NE (reader, nullptr);
        const auto target = folder.getChildFile ("copy of " + c.file.getFileNameWithoutExtension() + ".wav");
        const auto result = decodeToWavFile (reader.get(), c.file, target, {});

        if (! c.decodes)
        {
            EXPECT_EQ (result.getErrorMessage(), expectedMessage ("errorCouldNotDecodeFile", c.file));
            EXPECT_FALSE (target.exists());
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        const auto copy = readAll (target).at (0);
        EXPECT_GE (copy.size(), c.minFrames);
        EXPECT_LE (copy.size(), c.maxFrames);

        // What is there is the song itself, sample for sample.
        for (size_t i = 0; i < std::min (copy.size(), original.size()); i += 997)
            ASSERT_FLOAT_EQ (copy[i], original[i]) << i;
    }
}

/** Bytes this process has read through read calls so far (rchar of /proc/self/io), or -1. */
juce::int64 bytesReadByThisProcess()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    const auto line = io.fromFirstOccurrenceOf ("rchar:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    return line.isEmpty() ? -1 : line.getLargeIntValue();
}

TEST_F (DecodeTest, AFlacFileIsReadThroughOnce)
{
    // A minute of noise, 16-bit stereo: a file of megabytes, whose frames hardly compress.
    constexpr int frames = 60 * 44100;
    const auto flac = folder.getChildFile ("minute.flac");
    {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
        auto out = flac.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }
    const auto fileSize = flac.getSize();
    ASSERT_GT (fileSize, 4 * 1024 * 1024);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flac));
    ASSERT_NE (reader, nullptr);
    const auto before = bytesReadByThisProcess();
    ASSERT_GE (before, 0) << "/proc/self/io is not readable";

    const auto target = folder.getChildFile ("minute.wav");
    const auto result = decodeToWavFile (reader.get(), flac, target, {});
    const auto read = bytesReadByThisProcess() - before;
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Decoding it a second time (to count its frames, then to copy them) read it twice over.
    EXPECT_LT (read, fileSize * 3 / 2) << "bytes read " << read << " from a file of " << fileSize;

    const auto copy = readAll (target);
    ASSERT_EQ (copy.size(), 2u);
    EXPECT_EQ (copy, readAll (flac)) << "the copy holds the file's samples";
}

TEST_F (DecodeTest, NeverDeletesTheSourceItself)
{
    const auto song = folder.getChildFile ("song.wav");
    ASSERT_TRUE (fixtures.getChildFile ("tone.flac").copyFileTo (song));
    const auto sizeBefore = song.getSize();
    MemoryReader reader ({ makeTone (100, 0.1f) }, 44100.0);

    const auto result = decodeToWavFile (&reader, song, song, {});
    EXPECT_EQ (result.getErrorMessage(), expectedMessage ("errorCouldNotOpenFile", song));
    EXPECT_EQ (song.getSize(), sizeBefore);
}
} // namespace

namespace
{
/** The byte offsets of the frames of the FLAC stream `bytes`, whose blocks are of one size: every
    offset where a frame header with a valid checksum and the next frame number starts. */
std::vector<size_t> findFlacFrames (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    std::vector<size_t> offsets;

    for (size_t at = 4; at + 16 < size; ++at)
    {
        if (data[at] != 0xff || data[at + 1] != 0xf8)
            continue;

        // The frame number, UTF-8 coded, follows the two bytes of block size, rate, channels and bits.
        size_t length = 4;
        const auto first = data[at + length];
        int extra = 0;
        while (extra < 7 && (first & (0x80 >> extra)) != 0)
            ++extra;
        if (extra == 1 || extra > 6)
            continue;
        const auto numberBytes = extra == 0 ? 1 : extra;
        juce::uint64 number = first & (numberBytes == 1 ? 0x7f : 0x7f >> numberBytes);
        for (int i = 1; i < numberBytes; ++i)
            number = (number << 6) | (data[at + length + (size_t) i] & 0x3f);
        length += (size_t) numberBytes;

        const auto blockCode = data[at + 2] >> 4, rateCode = data[at + 2] & 0x0f;
        length += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
        length += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;

        juce::uint8 crc = 0;
        for (size_t i = 0; i < length; ++i)
        {
            crc ^= data[at + i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        if (crc == data[at + length] && number == offsets.size())
            offsets.push_back (at);
    }

    return offsets;
}
} // namespace

TEST_F (DecodeTest, DamagedFlacKeepsItsLengthWithSilenceForTheDamagedFrame)
{
    // Two seconds and a bit of a noisy two-channel tone (so that the frames do not shrink to nothing),
    // 16-bit, written by the framework's FLAC writer: frames of one block size, the last one shorter.
    constexpr int frames = 2 * 44100 + 777;
    const auto whole = folder.getChildFile ("whole.flac");
    {
        juce::Random random (21);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i) + 0.1f * (random.nextFloat() - 0.5f));
            buffer.setSample (1, i, 0.25f * std::cos (0.021f * (float) i) + 0.1f * (random.nextFloat() - 0.5f));
        }

        auto out = whole.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }

    const auto original = readAll (whole);
    ASSERT_EQ (original.size(), 2u);
    ASSERT_EQ (original[0].size(), (size_t) frames);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto* header = static_cast<const juce::uint8*> (bytes.getData());
    const auto blockSize = (size_t) ((header[8] << 8) | header[9]); // the stream information's smallest block
    const auto offsets = findFlacFrames (bytes);
    ASSERT_EQ (offsets.size(), ((size_t) frames + blockSize - 1) / blockSize) << "block size " << blockSize;
    const auto middle = offsets.size() / 2;
    const auto frameStart = offsets[middle], frameEnd = offsets[middle + 1];
    const auto lastFrameLength = (size_t) frames - (offsets.size() - 1) * blockSize;

    struct Case
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
        size_t length;                   // frames the copy holds
        std::vector<size_t> silentBlocks; // blocks that come out as silence
    };

    const Case cases[] = {
        { "a byte of the middle frame's audio changed", [&] (juce::MemoryBlock& b) { b[(frameStart + frameEnd) / 2] ^= 0x5a; },
          (size_t) frames, { middle } },
        { "the middle frame's header broken", [&] (juce::MemoryBlock& b) { b[frameStart + 1] = 0; }, (size_t) frames, { middle } },
        { "the middle frame overwritten with zeros",
          [&] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + frameStart, 0, frameEnd - frameStart); },
          (size_t) frames, { middle } },
        { "the middle frame overwritten with random bytes",
          [&] (juce::MemoryBlock& b)
          {
              juce::Random random (5);
              for (auto i = frameStart; i < frameEnd; ++i)
                  b[i] = (char) random.nextInt (256);
          },
          (size_t) frames, { middle } },
        // The part present, as before: no silence is added for what is missing at the end.
        { "cut off in its last frame", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 10); }, (size_t) frames - lastFrameLength, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto damaged = folder.getChildFile (juce::String (c.name) + ".flac");
        auto copyBytes = bytes;
        c.damage (copyBytes);
        ASSERT_TRUE (damaged.replaceWithData (copyBytes.getData(), copyBytes.getSize()));

        // As the song library opens a file: from a stream, every format tried.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (damaged.createInputStream()));
        ASSERT_NE (reader, nullptr);
        const auto target = folder.getChildFile (juce::String (c.name) + " decoded.wav");
        const auto result = decodeToWavFile (reader.get(), damaged, target, {});
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto copy = readAll (target);
        ASSERT_EQ (copy.size(), 2u);
        EXPECT_EQ (copy[0].size(), c.length) << "the undamaged file holds " << frames << " frames in blocks of " << blockSize
                                             << "; the damaged block starts at " << middle * blockSize;

        // Block by block: silence where the damage was, the undamaged file's samples everywhere else.
        for (size_t block = 0; block * blockSize < copy[0].size(); ++block)
        {
            const bool silent = std::find (c.silentBlocks.begin(), c.silentBlocks.end(), block) != c.silentBlocks.end();
            const auto end = std::min (copy[0].size(), (block + 1) * blockSize);

            for (size_t channel = 0; channel < 2; ++channel)
            {
                size_t differing = 0;
                for (auto i = block * blockSize; i < end; ++i)
                    differing += copy[channel][i] != (silent ? 0.0f : original[channel][i]) ? 1 : 0;

                EXPECT_EQ (differing, 0u) << "block " << block << (silent ? " (silent)" : "") << ", channel " << channel;
            }
        }
    }
}
