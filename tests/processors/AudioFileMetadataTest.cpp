/*
 * Checks how title, artist, album and cover picture are gathered from an audio file, its tags and
 * the images beside it. Each test builds its input in a fresh folder, either by writing a short
 * WAV with JUCE or by copying a fixture and editing its tags with TagLib. The files are then read
 * back through the functions under test. Pictures are plain text labels rather than real images,
 * so a comparison shows at once which of several candidates was chosen. Title and artist cases go
 * through a JUCE reader, while several cover cases call the cover functions directly.
 */
#include "processors/AudioFileMetadata.h"
#include "NamedPipe.h"
#include "UniqueTemporaryFolder.h"

#include <asffile.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <tag.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using velmora::Lirado::AudioFileMetadata;
using velmora::Lirado::findFolderImage;
using velmora::Lirado::readAudioFileMetadata;
using velmora::Lirado::readCoverImageData;

// Tests copy from this folder and change only the copies, so the fixtures stay the same from run
// to run.
const juce::File fixtures (LIRADO_PROCESSORS_FIXTURES);

/** A fresh folder per test, removed afterwards. */
class MetadataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = lirado::test::createUniqueTemporaryFolder ("lirado-metadata-test");
        ASSERT_TRUE (folder.isDirectory());
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Uses EXPECT because a fatal assertion can't be used in a function that returns a value;
    // after a failed copy the test therefore runs on.
    juce::File copyFixture (const juce::String& fixtureName, const juce::String& newName)
    {
        const auto target = folder.getChildFile (newName);
        EXPECT_TRUE (fixtures.getChildFile (fixtureName).copyFileTo (target)) << fixtureName;
        return target;
    }

    /** A short 16-bit WAV file written by JUCE, with the given RIFF INFO values. */
    juce::File writeWav (const juce::String& name, const juce::StringPairArray& infoValues)
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 16000.0, 1, 16, infoValues, 0));
        EXPECT_NE (writer, nullptr);
        // The writer now owns the stream and deletes it, so the smart pointer has to let go or the
        // stream would be deleted twice.
        stream.release();
        // 800 frames at 16 kHz make 50 ms of sound. The writer is destroyed on return, which
        // completes the file before the caller reads it.
        juce::AudioBuffer<float> buffer (1, 800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.25f * std::sin (0.17f * static_cast<float> (i)));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    // The reader is null when no registered format can open the file, and that null is passed on.
    // It only has to live until the call returns.
    AudioFileMetadata read (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return readAudioFileMetadata (file, reader.get());
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};

// The length is passed explicitly, so the bytes are exactly the label with no terminating zero.
TagLib::ByteVector makeImageBytes (const std::string& label)
{
    return TagLib::ByteVector (label.data(), static_cast<unsigned int> (label.size()));
}

juce::String toString (const juce::MemoryBlock& block)
{
    return block.toString();
}

// A failed assertion here ends only this helper, not the test that called it. The texts are
// declared as UTF-8 so that TagLib does not take them for Latin-1.
void setTags (const juce::File& file, const char* title, const char* artist, const char* album)
{
    TagLib::FileRef ref (file.getFullPathName().toRawUTF8());
    ASSERT_FALSE (ref.isNull());
    ref.tag()->setTitle (TagLib::String (title, TagLib::String::UTF8));
    ref.tag()->setArtist (TagLib::String (artist, TagLib::String::UTF8));
    ref.tag()->setAlbum (TagLib::String (album, TagLib::String::UTF8));
    ASSERT_TRUE (ref.save());
}

void addMp3Pictures (const juce::File& file, const std::vector<std::pair<TagLib::ID3v2::AttachedPictureFrame::Type, std::string>>& pictures)
{
    TagLib::MPEG::File mpeg (file.getFullPathName().toRawUTF8());
    // Passing true creates the ID3v2 tag if the file has none, so the pointer can be used straight
    // away.
    auto* tag = mpeg.ID3v2Tag (true);
    for (const auto& [type, label] : pictures)
    {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
        frame->setType (type);
        frame->setMimeType ("image/jpeg");
        frame->setPicture (makeImageBytes (label));
        // The tag takes ownership of the frame, which is why it is made with a plain new and never
        // deleted here.
        tag->addFrame (frame);
    }
    ASSERT_TRUE (mpeg.save());
}

void addFlacPictures (const juce::File& file, const std::vector<std::pair<TagLib::FLAC::Picture::Type, std::string>>& pictures)
{
    TagLib::FLAC::File flac (file.getFullPathName().toRawUTF8());
    for (const auto& [type, label] : pictures)
    {
        auto* picture = new TagLib::FLAC::Picture();
        picture->setType (type);
        picture->setMimeType ("image/png");
        picture->setData (makeImageBytes (label));
        // As with the MP3 frames, ownership passes to the TagLib file object.
        flac.addPicture (picture);
    }
    ASSERT_TRUE (flac.save());
}

TEST_F (MetadataTest, WavWithoutInfoValuesIsNamedAfterItsFile)
{
    // With no INFO values to draw on, the title is the file name without its extension.
    const auto metadata = read (writeWav ("Plain Song.wav", {}));

    EXPECT_EQ (metadata.title, "Plain Song");
    EXPECT_TRUE (metadata.artist.isEmpty());
    EXPECT_TRUE (metadata.album.isEmpty());
    EXPECT_EQ (metadata.coverImageData.getSize(), 0u);
}

TEST_F (MetadataTest, WavInfoValuesGiveTitleAndArtistTrimmed)
{
    struct Case
    {
        juce::String inam, iart, expectedTitle, expectedArtist;
    };
    const Case cases[] = {
        { "  Info Title ", " Info Artist  ", "Info Title", "Info Artist" },
        { {}, " Only Artist ", "Info Song", "Only Artist" }, // no title: the file name, the artist from "IART"
    };

    for (const auto& c : cases)
    {
        juce::StringPairArray values;
        // An empty title is left out altogether, so the second case tests a missing entry rather
        // than a blank one.
        if (c.inam.isNotEmpty())
            values.set ("INAM", c.inam);
        values.set ("IART", c.iart);
        const auto file = writeWav ("Info Song.wav", values);

        const auto metadata = read (file);
        EXPECT_EQ (metadata.title, c.expectedTitle);
        EXPECT_EQ (metadata.artist, c.expectedArtist);
        // JUCE's file output stream appends to an existing file. Without this the second WAV would
        // land behind the first, whose header would still be the one read.
        file.deleteFile();
    }
}

TEST_F (MetadataTest, TagsOfOggFlacAndMp3AreTrimmed)
{
    for (const auto* name : { "tone.ogg", "tone.flac", "tone.mp3" })
    {
        SCOPED_TRACE (name);
        // The extension comes with its dot, so the first character is dropped: "tone.ogg" becomes
        // "tagged.ogg".
        const auto file = copyFixture (name, juce::String ("tagged.") + juce::File (name).getFileExtension().substring (1));
        setTags (file, "  A Title\t", " An Artist ", "An Album  ");

        const auto metadata = read (file);
        EXPECT_EQ (metadata.title, "A Title");
        EXPECT_EQ (metadata.artist, "An Artist");
        EXPECT_EQ (metadata.album, "An Album");
        EXPECT_EQ (metadata.coverImageData.getSize(), 0u) << "no pictures were added";
    }
}

TEST_F (MetadataTest, ATagWithAnArtistButNoTitleFallsBackToTheFileNameAndNoArtist)
{
    const auto file = copyFixture ("tone.mp3", "Untitled Take.mp3");
    // Only the title is blank. The album still arrives from the tag, so the tag as a whole is not
    // discarded when the title falls back.
    setTags (file, "", "Tag Artist", "Tag Album");

    const auto metadata = read (file);
    EXPECT_EQ (metadata.title, "Untitled Take");
    EXPECT_TRUE (metadata.artist.isEmpty()) << "the artist comes from \"IART\", which an MP3 reader lacks";
    EXPECT_EQ (metadata.album, "Tag Album");
}

TEST_F (MetadataTest, EmbeddedPicturesFollowTheFrontCoverRules)
{
    using Apic = TagLib::ID3v2::AttachedPictureFrame;
    using FlacPicture = TagLib::FLAC::Picture;

    struct Mp3Case
    {
        std::vector<std::pair<Apic::Type, std::string>> pictures;
        juce::String expected;
    };
    // A front cover beats an earlier picture of another type, and the first of two front covers
    // wins. Without a front cover the later picture is expected, here the back cover after the
    // artist.
    const Mp3Case mp3Cases[] = {
        { { { Apic::Other, "first" }, { Apic::FrontCover, "second" } }, "second" },
        { { { Apic::Artist, "first" }, { Apic::BackCover, "second" } }, "second" },
        { { { Apic::FrontCover, "first" }, { Apic::FrontCover, "second" }, { Apic::Other, "third" } }, "first" },
    };
    for (const auto& c : mp3Cases)
    {
        // Each case starts from a new copy, so the pictures of one case cannot pile up in the
        // next.
        const auto file = copyFixture ("tone.mp3", "pictures.mp3");
        addMp3Pictures (file, c.pictures);
        EXPECT_EQ (toString (read (file).coverImageData), c.expected) << "MP3";
        file.deleteFile();
    }

    struct FlacCase
    {
        std::vector<std::pair<FlacPicture::Type, std::string>> pictures;
        juce::String expected;
    };
    // The expectations run opposite to the MP3 ones: without a front cover the first picture is
    // taken, and of two front covers the last. Sharing one selection rule between the formats
    // would break one of the two tables.
    const FlacCase flacCases[] = {
        { { { FlacPicture::Other, "first" }, { FlacPicture::BackCover, "second" } }, "first" },
        { { { FlacPicture::FrontCover, "first" }, { FlacPicture::Other, "second" }, { FlacPicture::FrontCover, "third" } }, "third" },
    };
    for (const auto& c : flacCases)
    {
        const auto file = copyFixture ("tone.flac", "pictures.flac");
        addFlacPictures (file, c.pictures);
        EXPECT_EQ (toString (read (file).coverImageData), c.expected) << "FLAC";
        file.deleteFile();
    }
}

TEST_F (MetadataTest, Mp4AndAsfPicturesReachTheCover)
{
    const auto mp4File = copyFixture ("tone.m4a", "song.m4a");
    {
        // The inner block closes TagLib's file before the cover is read from the same path further
        // down.
        TagLib::MP4::File mp4 (mp4File.getFullPathName().toRawUTF8());
        ASSERT_TRUE (mp4.isValid());
        // Two covers in different formats, so the expected "mp4 first" shows that the order in the
        // list decides here.
        TagLib::MP4::CoverArtList covers;
        covers.append (TagLib::MP4::CoverArt (TagLib::MP4::CoverArt::JPEG, makeImageBytes ("mp4 first")));
        covers.append (TagLib::MP4::CoverArt (TagLib::MP4::CoverArt::PNG, makeImageBytes ("mp4 second")));
        mp4.tag()->setItem ("covr", covers);
        ASSERT_TRUE (mp4.save());
    }

    const auto asfFile = copyFixture ("tone.wma", "song.wma");
    {
        // Scoped for the same reason as the MP4 file. ASF keeps its picture as an attribute of the
        // tag, so it is wrapped before being added.
        TagLib::ASF::File asf (asfFile.getFullPathName().toRawUTF8());
        ASSERT_TRUE (asf.isValid());
        TagLib::ASF::Picture picture;
        picture.setType (TagLib::ASF::Picture::FrontCover);
        picture.setMimeType ("image/jpeg");
        picture.setPicture (makeImageBytes ("asf picture"));
        asf.tag()->addAttribute ("WM/Picture", TagLib::ASF::Attribute (picture));
        ASSERT_TRUE (asf.save());
    }

    for (const auto& [file, expected] : { std::pair { mp4File, juce::String ("mp4 first") }, std::pair { asfFile, juce::String ("asf picture") } })
    {
        juce::MemoryBlock cover;
        readCoverImageData (file, cover);
        EXPECT_EQ (toString (cover), expected) << file.getFileName();
    }

    // Without a picture the block is left as it was.
    const auto plainMp4 = copyFixture ("tone.m4a", "plain.m4a");
    // The block starts with four known bytes, so clearing it or writing to it would show. Callers
    // can therefore keep a picture they already have.
    juce::MemoryBlock untouched ("keep", 4);
    readCoverImageData (plainMp4, untouched);
    EXPECT_EQ (toString (untouched), "keep");
}

TEST_F (MetadataTest, AFolderImageWinsOverAnEmbeddedFrontCover)
{
    // Both sources are present and hold different labels, so the result tells which one was used.
    const auto file = copyFixture ("tone.mp3", "song.mp3");
    addMp3Pictures (file, { { TagLib::ID3v2::AttachedPictureFrame::FrontCover, "embedded" } });
    folder.getChildFile ("Folder.jpg").replaceWithText ("folder image");

    EXPECT_EQ (toString (read (file).coverImageData), "folder image");
}

TEST_F (MetadataTest, FolderImagesArePickedByName)
{
    struct Case
    {
        std::vector<const char*> files;
        const char* expected; // empty: none
    };
    // Taken together, a large album art image beats "front.jpg", "Front Cover.JPG" beats the small
    // album art, and a folder image beats "front.jpg". Capitals in the extension do no harm, but
    // PNG files, the ".jpeg" ending and unrelated names are passed over.
    const Case cases[] = {
        { { "front.jpg", "AlbumArt_X_Large.jpg" }, "AlbumArt_X_Large.jpg" },
        { { "AlbumArtSmall.jpg" }, "AlbumArtSmall.jpg" },
        { { "AlbumArtSmall.jpg", "Front Cover.JPG" }, "Front Cover.JPG" },
        { { "FOLDER.JPG", "front.jpg" }, "FOLDER.JPG" },
        { { "cover.png", "cover.jpeg", "folder.png" }, "" },
        { { "random.jpg", "albumart.jpg" }, "" },
    };

    for (const auto& c : cases)
    {
        // The folder is emptied for each case, since an image left from an earlier one could win
        // the next choice.
        const auto caseFolder = folder.getChildFile ("case");
        caseFolder.deleteRecursively();
        ASSERT_TRUE (caseFolder.createDirectory());
        // The song holds no audio and no tags, so a cover can come only from an image beside it.
        const auto song = caseFolder.getChildFile ("song.wav");
        song.replaceWithText ("not audio");
        caseFolder.getChildFile ("Folder.jpg").createDirectory(); // a folder is never taken
        for (const auto* name : c.files)
            caseFolder.getChildFile (name).replaceWithText (name);

        // Each image contains its own file name as text, so the name found and the bytes read are
        // both compared with the same expected value.
        const auto found = findFolderImage (song);
        EXPECT_EQ (found.getFileName(), juce::String (c.expected)) << c.files.front();

        juce::MemoryBlock cover;
        readCoverImageData (song, cover);
        EXPECT_EQ (toString (cover), juce::String (c.expected)) << c.files.front();
    }
}

TEST_F (MetadataTest, APipeNamedAsAPictureIsNeverTheCover)
{
    // As a regular file "folder.jpg" would be preferred to "front.jpg", so getting the latter
    // shows that the pipe was passed over and the search went on.
    const auto song = folder.getChildFile ("song.wav");
    song.replaceWithText ("not audio");
    ASSERT_TRUE (lirado::test::makeNamedPipe (folder.getChildFile ("folder.jpg")));
    folder.getChildFile ("front.jpg").replaceWithText ("front");

    // Asserted before the cover is read: reading the pipe would wait for ever.
    ASSERT_EQ (findFolderImage (song).getFileName(), juce::String ("front.jpg"));

    juce::MemoryBlock cover;
    readCoverImageData (song, cover);
    EXPECT_EQ (toString (cover), "front");
}

TEST_F (MetadataTest, AFileThatIsNoAudioGivesItsNameAndNothingElse)
{
    const auto file = folder.getChildFile ("Not Audio.mp3");
    file.replaceWithText ("this is no audio file at all");

    // The null reader stands for a file that no audio format could open; the title then comes from
    // the path.
    const auto metadata = readAudioFileMetadata (file, nullptr);
    EXPECT_EQ (metadata.title, "Not Audio");
    EXPECT_TRUE (metadata.artist.isEmpty());
    EXPECT_EQ (metadata.coverImageData.getSize(), 0u);

    // This file is never created, so the name alone has to be enough and a missing file must not
    // cause a failure.
    const auto missing = readAudioFileMetadata (folder.getChildFile ("Missing Song.flac"), nullptr);
    EXPECT_EQ (missing.title, "Missing Song");
}
} // namespace
