#include "TestReaders.h"

#include "kit/CancellationTokenSource.h"
#include "processors/DecodeToWavFile.h"
#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ (flacResult.getErrorMessage(), expectedMessage ("errorCouldNotDecodeFile", flacSource));
    EXPECT_FALSE (flacTarget.exists());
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
