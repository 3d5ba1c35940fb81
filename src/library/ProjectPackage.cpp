#include "library/ProjectPackage.h"

#include "library/ExportFileWriter.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/SongRefusal.h"
#include "model/AtomicFileWriter.h"
#include "model/CheckedFileOutputStream.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/File.h"
#include "processors/SongAudioLimits.h"
#include "processors/SongReader.h"

#include <cstring>

namespace velmora::Lirado::ProjectPackage
{
namespace
{
constexpr int compressionLevel = 9;

/** True when `extension` (without its dot) belongs to a format of `formats`. */
bool isKnownAudioExtension (const juce::String& extension, juce::AudioFormatManager& formats)
{
    if (extension.isEmpty() || ! extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        return false;

    for (auto* format : formats)
        for (const auto& known : format->getFileExtensions())
            if (known.trimCharactersAtStart (".").equalsIgnoreCase (extension))
                return true;

    return false;
}

/** True when an entry's name could point outside the folder it is unpacked into: an absolute path
    (also in the form of another system) or a ".." step. Such a package is refused as a whole, even
    though the entry itself would not be unpacked. */
bool isEscapingPath (const juce::String& name)
{
    const auto path = name.replaceCharacter ('\\', '/');

    if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
        return true;

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "..")
            return true;

    return false;
}

/** Copies the entry's stream into `target`; false when it gives more than `cap` bytes, a different
    count than `declaredSize`, or the target cannot be written (`failure` then receives the system's
    reason, when there is one). */
bool unpackEntry (juce::InputStream& in, const juce::File& target, juce::int64 cap, juce::int64 declaredSize, juce::String& failure)
{
    // A write the system takes only partly is written on, or fails the stream for good.
    Model::CheckedFileOutputStream out (target);

    if (! out.openedOk())
    {
        failure = out.getFailure();
        return false;
    }

    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;

    for (;;)
    {
        const auto count = in.read (buffer.get(), 65536);

        if (count <= 0)
            break;

        total += count;

        if (total > cap || total > declaredSize)
            return false;

        if (! out.write (buffer.get(), (size_t) count))
        {
            failure = out.getFailure();
            return false;
        }
    }

    // Synced, and the file holds every byte written.
    if (! out.finish())
    {
        failure = out.getFailure();
        return false;
    }

    return total == declaredSize;
}
} // namespace

bool isPackageFile (const juce::File& file)
{
    return file.getFileExtension() == fileExtension;
}

juce::String readChecksum (const juce::MemoryBlock& entry)
{
    const auto* bytes = static_cast<const char*> (entry.getData());
    size_t length = 0;

    while (length < entry.getSize() && bytes[length] != 0)
        ++length;

    return juce::String::fromUTF8 (bytes, (int) length);
}

bool isValidChecksum (const juce::String& checksum)
{
    return checksum.length() == 32 && checksum.containsOnly ("0123456789abcdef");
}

bool write (const juce::File& projectDocument, const juce::String& checksum, const juce::File& audioCopy, const juce::File& target,
            juce::String* failure)
{
    if (! projectDocument.existsAsFile() || ! isValidChecksum (checksum))
        return false;

    if (audioCopy != juce::File() && ! audioCopy.existsAsFile())
        return false;

    // As every export: a file the user protected is refused, not renamed over.
    if (const auto refusal = ExportFileWriter::findWhyNotReplaceable (target); refusal.isNotEmpty())
    {
        if (failure != nullptr)
            *failure = refusal;

        return false;
    }

    juce::ZipFile::Builder builder;
    builder.addFile (projectDocument, compressionLevel, StorageNames::projectDocumentFile);

    juce::MemoryBlock checksumBytes (checksum.toRawUTF8(), (size_t) checksum.getNumBytesAsUTF8());
    checksumBytes.append ("", 1); // the terminating zero byte
    builder.addEntry (new juce::MemoryInputStream (checksumBytes, true), compressionLevel, StorageNames::checksumEntry,
                      juce::Time::getCurrentTime());

    if (audioCopy != juce::File())
        builder.addFile (audioCopy, compressionLevel, audioCopy.getFileName());

    return Model::AtomicFileWriter::write (
        target, [&builder] (juce::OutputStream& out) { return builder.writeToStream (out, nullptr); }, failure,
        Model::AtomicFileWriter::Permissions::keptFromTarget);
}

namespace
{
/** The bytes that the entries of `zip` declare together. */
juce::int64 getDeclaredBytes (const juce::ZipFile& zip)
{
    juce::int64 declared = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i))
            declared += std::max<juce::int64> (0, entry->uncompressedSize);

    return declared;
}

/** A refusal of the package for the reason that `key`'s text gives, its "%" replaced by `detail`. */
Contents refuse (const char* key, const juce::String& detail = {})
{
    Contents refused;
    refused.refusal = juce::translate (key).replace ("%", detail);
    return refused;
}

/** Why `package` was not even opened as an archive: out of reach, not found, not a regular file,
    not readable, empty, cut short (a ZIP archive's first entry without the directory at its end),
    an archive without entries, or no ZIP archive at all. */
Contents refuseUnopened (const juce::File& package)
{
    if (const auto unreachable = findWhyUnreachable (package); unreachable.isNotEmpty())
    {
        Contents refused;
        refused.refusal = unreachable;
        return refused;
    }

    if (! package.exists())
        return refuse ("errorFileNotFound");

    if (package.isDirectory() || ! package.hasReadAccess())
        return refuse ("errorFileNotReadable");

    if (! LocalAudioFormatReaderFactory::isRegularFile (package))
        return refuse ("errorFileNotRegular");

    if (package.getSize() == 0)
        return refuse ("errorPackageEmpty");

    char start[4] {};
    juce::FileInputStream in (package);

    if (! in.openedOk())
        return refuse ("errorFileNotReadable");

    const auto read = in.read (start, sizeof (start));

    if (read == 4 && std::memcmp (start, "PK\x03\x04", 4) == 0)
        return refuse ("errorPackageCutShort");

    if (read == 4 && std::memcmp (start, "PK\x05\x06", 4) == 0)
        return refuse ("errorPackageHoldsNothing");

    return refuse ("errorPackageNotZip");
}

Contents unpackInto (const juce::File& package, const juce::File& workFolder, juce::AudioFormatManager& formats)
{
    Contents contents;

    // What an earlier import left goes first: the room it held counts for this one.
    if (workFolder.exists() && ! workFolder.deleteRecursively())
        return refuse ("errorPackageWorkFolder", workFolder.getFullPathName());

    // Only a regular file is opened: a pipe's opening would hold the import until a writer comes.
    if (! LocalAudioFormatReaderFactory::isRegularFile (package))
        return refuseUnopened (package);

    juce::ZipFile zip (package);
    const auto declared = getDeclaredBytes (zip);

    // What is no archive (or an empty one) is refused as such, never as too large for the disk.
    if (zip.getNumEntries() == 0)
        return refuseUnopened (package);

    if (declared > maxUnpackedBytes (package.getSize()))
        return refuse ("errorPackageTooLarge", juce::String ((declared + 1024 * 1024 - 1) / (1024 * 1024)));

    // Checked before anything is written (the work folder included): the user is told how much room
    // the import needs, and no half-unpacked audio fills the disk further.
    const auto bytesFree = workFolder.getBytesFreeOnVolume();

    if (declared + reserveBytes > bytesFree)
    {
        contents.shortage = RoomShortage { findMountPoint (workFolder), declared + reserveBytes, bytesFree };
        return contents;
    }

    // Made only once the disk is known to have room: on a full disk the folder itself may not fit,
    // and the room is the cause to tell. Any other failure is told with the system's reason.
    if (const auto made = workFolder.createDirectory(); made.failed())
    {
        auto refused = refuse ("errorPackageWorkFolder", workFolder.getFullPathName());
        refused.refusal << "\n" << made.getErrorMessage();
        return refused;
    }

    juce::MemoryBlock checksumBytes;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            return refuse ("errorPackageCutShort");

        const auto& name = entry->filename;

        if (entry->isSymbolicLink)
            return refuse ("errorPackageSymbolicLink", name);

        juce::int64 cap = 0;
        bool isAudio = false;

        if (isEscapingPath (name))
            return refuse ("errorPackageEntryOutside", name);

        if (name == StorageNames::projectDocumentFile)
            cap = maxDocumentBytes;
        else if (name == StorageNames::checksumEntry)
            cap = maxChecksumBytes;
        else if (name.upToFirstOccurrenceOf (".", false, false) == StorageNames::storedAudioBaseName
                 && isKnownAudioExtension (name.fromFirstOccurrenceOf (".", false, false), formats))
        {
            cap = maxAudioBytes;
            isAudio = true;
        }
        else if (name.upToFirstOccurrenceOf (".", false, false) == StorageNames::storedAudioBaseName)
            return refuse ("errorPackageAudioFormat", name); // an audio entry of no format this program reads
        else
            continue; // what other zip tools add (folder entries, "__MACOSX" files): not ours, not unpacked

        const auto target = workFolder.getChildFile (name);

        // One of each: a repeated name (or a second audio file) is refused rather than overwritten.
        if (target.exists() || (isAudio && contents.audio != juce::File()))
            return refuse ("errorPackageEntryTwice", name);

        if (entry->uncompressedSize > cap)
            return refuse ("errorPackageEntryTooLarge", name);

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

        juce::String notWritten;

        if (in == nullptr || ! unpackEntry (*in, target, cap, entry->uncompressedSize, notWritten))
        {
            if (notWritten.isNotEmpty())
            {
                Contents refused;
                refused.writeFailure = "\"" + target.getFullPathName() + "\"\n" + notWritten;
                return refused;
            }

            return refuse ("errorPackageEntrySizeWrong", name);
        }

        if (isAudio)
            contents.audio = target;
        else if (name == StorageNames::projectDocumentFile)
            contents.document = target;
        else if (! target.loadFileAsData (checksumBytes))
            return refuse ("errorPackageEntryNotRead", target.getFullPathName());
    }

    if (contents.document == juce::File())
        return refuse ("errorPackageNoDocument");

    if (! workFolder.getChildFile (StorageNames::checksumEntry).existsAsFile())
        return refuse ("errorPackageNoChecksum");

    contents.checksum = readChecksum (checksumBytes);

    if (! isValidChecksum (contents.checksum))
        return refuse ("errorPackageChecksumInvalid");

    // The audio first: its length, not the one the document claims, bounds the document's lists.
    std::optional<double> audioLengthInSeconds;

    if (contents.audio != juce::File())
    {
        const auto reader = createSongReader (formats, contents.audio);
        const auto audioName = contents.audio.getFileName();

        if (reader == nullptr)
            return refuse ("errorPackageAudioNotDecodable", audioName);

        if (AudioFormatReaderFactory::getChecksumOfFile (contents.audio) != contents.checksum)
            return refuse ("errorPackageChecksumWrong", audioName);

        audioLengthInSeconds = SongAudioLimits::findLengthInSeconds (*reader);
    }

    {
        juce::FileInputStream in (contents.document);

        if (! in.openedOk())
            return refuse ("errorPackageEntryNotRead", contents.document.getFullPathName());

        const auto read = Model::File::readFromStream (in, audioLengthInSeconds);

        if (read.status != 0)
            return refuse ("errorPackageDocumentDamaged");

        contents.metadata = read.tree.getChildWithName (Model::DocumentIDs::METADATA).createCopy();
    }

    contents.ok = true;
    return contents;
}
} // namespace

juce::int64 maxUnpackedBytes (juce::int64 packageBytes)
{
    return unpackedBaseBytes + unpackedBytesPerPackageByte * std::max<juce::int64> (0, packageBytes);
}

Contents unpack (const juce::File& package, const juce::File& workFolder, juce::AudioFormatManager& formats)
{
    auto contents = unpackInto (package, workFolder, formats);

    // A refused package leaves nothing behind: no half-unpacked audio holds the disk.
    if (! contents.ok)
        workFolder.deleteRecursively();

    return contents;
}
} // namespace velmora::Lirado::ProjectPackage
