/*
 * Gathers a song's title, artist, album and cover into one value, trying sources in a fixed order
 * so that a later one fills in only where an earlier one left off. The text comes from TagLib's
 * tag, then a WAV file's INFO chunk, then the reader's metadata, and at last the file name. The
 * cover is looked up apart from the text: an image in the song's folder wins, and only without one
 * is the song opened again for its embedded picture, by a helper chosen from the file's runtime
 * class. An empty string is what marks a value as still missing.
 */
#include "processors/AudioFileMetadata.h"

#include <asffile.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <tag.h>
#include <wavfile.h>

#include <array>

#include <sys/stat.h>

namespace velmora::Lirado
{
namespace
{
// Trimming matters to the fallbacks: a tag of blanks becomes empty and so counts as absent.
juce::String toJuceString (const TagLib::String& text)
{
    return juce::String::fromUTF8 (text.toCString (true)).trim();
}

// Copies the bytes, so the cover outlives the TagLib file that the picture belongs to.
juce::MemoryBlock toMemoryBlock (const TagLib::ByteVector& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

/** True for a regular file, its links followed; false for a pipe, a device or a socket. */
bool isRegularFile (const juce::File& file)
{
    struct stat status {};
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

// The returned reference owns the opened file. Tags, pictures and file pointers taken from it are
// valid only while a reference to it is alive, so callers keep it in a local variable.
TagLib::FileRef openWithTagLib (const juce::File& audioFile)
{
    return TagLib::FileRef (audioFile.getFullPathName().toRawUTF8(), true, TagLib::AudioProperties::Average);
}

/** The value of `key` among the reader's metadata, compared without regard to case; empty when absent. */
juce::String findReaderValue (const juce::AudioFormatReader* reader, const juce::String& key)
{
    if (reader == nullptr)
        return {};

    // Keys and values are parallel lists, so one index serves both; the first matching key wins.
    const auto& values = reader->metadataValues;
    for (int i = 0; i < values.size(); ++i)
        if (values.getAllKeys()[i].equalsIgnoreCase (key))
            return values.getAllValues()[i].trim();

    return {};
}

bool readMpegCover (TagLib::MPEG::File& file, juce::MemoryBlock& cover)
{
    // With false, a missing ID3v2 tag gives null instead of being created.
    auto* tag = file.ID3v2Tag (false);
    if (tag == nullptr)
        return false;

    const auto& frames = tag->frameListMap()["APIC"];
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;

    for (auto* frame : frames)
    {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*> (frame);
        if (picture == nullptr)
            continue;

        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
        {
            chosen = picture;
            break;
        }

        // Remembered in case no front cover follows: back then artist yields artist, while back,
        // front, artist stops at front.
        chosen = picture;
    }

    if (chosen == nullptr)
        return false;

    cover = toMemoryBlock (chosen->picture());
    return true;
}

bool readFlacCover (TagLib::FLAC::File& file, juce::MemoryBlock& cover)
{
    const auto pictures = file.pictureList();
    if (pictures.isEmpty())
        return false;

    const TagLib::FLAC::Picture* chosen = pictures.front();
    // There is no break, so a later front cover replaces an earlier one: back, front A, front B
    // yields B, while back, artist keeps back.
    for (const auto* picture : pictures)
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            chosen = picture;

    cover = toMemoryBlock (chosen->data());
    return true;
}

bool readMp4Cover (TagLib::MP4::File& file, juce::MemoryBlock& cover)
{
    auto* tag = file.tag();
    if (tag == nullptr || ! tag->contains ("covr"))
        return false;

    const auto coverArts = tag->item ("covr").toCoverArtList();
    if (coverArts.isEmpty())
        return false;

    cover = toMemoryBlock (coverArts.front().data());
    return true;
}

bool readAsfCover (TagLib::ASF::File& file, juce::MemoryBlock& cover)
{
    auto* tag = file.tag();
    if (tag == nullptr)
        return false;

    bool found = false;
    for (const auto& [name, attributes] : tag->attributeListMap())
    {
        for (const auto& attribute : attributes)
        {
            const auto picture = attribute.toPicture();
            if (picture.isValid())
            {
                cover = toMemoryBlock (picture.picture());
                found = true;
                // Leaves only the inner loop. The next attribute name is still searched, and a
                // valid picture there overwrites this one.
                break;
            }
        }
    }

    return found;
}
} // namespace

AudioFileMetadata readAudioFileMetadata (const juce::File& audioFile, const juce::AudioFormatReader* reader)
{
    AudioFileMetadata metadata;

    {
        // The enclosing block closes this file before readCoverImageData opens the song again.
        const auto fileRef = openWithTagLib (audioFile);
        if (! fileRef.isNull() && fileRef.tag() != nullptr)
        {
            const auto* tag = fileRef.tag();
            metadata.artist = toJuceString (tag->artist());
            metadata.title = toJuceString (tag->title());
            metadata.album = toJuceString (tag->album());
        }

        // A WAV file's tag is its ID3v2 chunk alone; its RIFF INFO chunk (INAM, IART, IPRD) holds
        // what the ID3v2 chunk does not, or all of it where there is none.
        if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*> (fileRef.file()); wav != nullptr && wav->hasInfoTag())
        {
            const auto* info = wav->InfoTag();
            // Fills gaps field by field: an ID3v2 title "A" without an artist, beside INFO title
            // "B" and artist "C", gives "A" by "C".
            const auto fill = [] (juce::String& value, const TagLib::String& text)
            {
                if (value.isEmpty())
                    value = toJuceString (text);
            };
            fill (metadata.title, info->title());
            fill (metadata.artist, info->artist());
            fill (metadata.album, info->album());
        }
    }

    if (metadata.title.isEmpty())
    {
        metadata.title = findReaderValue (reader, "INAM");
        if (metadata.title.isEmpty())
            metadata.title = audioFile.getFileNameWithoutExtension().trim();

        // Tied to the missing title, not to a missing artist: it runs whether the title came from
        // "INAM" or from the file name. The album is left as it was.
        metadata.artist = findReaderValue (reader, "IART");
    }

    readCoverImageData (audioFile, metadata.coverImageData);
    return metadata;
}

void readCoverImageData (const juce::File& audioFile, juce::MemoryBlock& coverImageData)
{
    const auto folderImage = findFolderImage (audioFile);
    // The empty file that stands for no match fails this test, so the search moves on to the
    // embedded picture.
    if (folderImage.existsAsFile())
    {
        folderImage.loadFileAsData (coverImageData);
        return;
    }

    const auto fileRef = openWithTagLib (audioFile);
    auto* file = fileRef.file();
    if (file == nullptr)
        return;

    // The helpers' results can be ignored because each writes the block only once it has a
    // picture. A file of another class, such as WAV, matches no branch and leaves the block alone.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*> (file))
        readMpegCover (*mpeg, coverImageData);
    else if (auto* flac = dynamic_cast<TagLib::FLAC::File*> (file))
        readFlacCover (*flac, coverImageData);
    else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*> (file))
        readMp4Cover (*mp4, coverImageData);
    else if (auto* asf = dynamic_cast<TagLib::ASF::File*> (file))
        readAsfCover (*asf, coverImageData);
}

juce::File findFolderImage (const juce::File& audioFile)
{
    const auto folder = audioFile.getParentDirectory();

    // JUCE's wildcards compare case-sensitively on Linux, so the extension is compared here.
    juce::Array<juce::File> images;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        // A pipe named as a picture is no picture: reading it would wait for a writer that may never come.
        if (entry.getFile().getFileExtension().equalsIgnoreCase (".jpg") && isRegularFile (entry.getFile()))
            images.add (entry.getFile());

    // The name is lowered before the comparison, so the parts must be given in lower case.
    const auto findFirst = [&images] (std::initializer_list<const char*> parts) -> juce::File
    {
        for (const auto& image : images)
        {
            const auto name = image.getFileNameWithoutExtension().toLowerCase();
            bool containsAll = true;
            for (const auto* part : parts)
                containsAll = containsAll && name.contains (part);

            if (containsAll)
                return image;
        }

        return {};
    };

    // Each round scans the whole list before the next begins, so rank beats listing order: with
    // "front.jpg" listed before "Folder.JPG", the latter is returned.
    for (const auto& parts : { std::initializer_list<const char*> { "folder" },
                               std::initializer_list<const char*> { "albumart", "large" },
                               std::initializer_list<const char*> { "front" },
                               std::initializer_list<const char*> { "albumart", "small" } })
    {
        const auto image = findFirst (parts);
        if (image != juce::File())
            return image;
    }

    return {};
}
} // namespace velmora::Lirado
