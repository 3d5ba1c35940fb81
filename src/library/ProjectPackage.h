#pragma once

#include "library/DiskRoom.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace velmora::Lirado
{
/** The project package: one song of the library carried to another library as a ZIP archive with
    the extension ".Lirado". It holds the song's project document, a "checksum.txt" with the MD5 of
    the song's audio (32 lower-case hexadecimal digits and a zero byte) and, optionally, the audio
    itself as "audio.<ext>". Writing and unpacking here know nothing of the library; the library
    controller files what `unpack` delivers. [any thread] */
namespace ProjectPackage
{
/** The package's file extension, compared exactly (".LIRADO" is not a package). */
inline constexpr const char* fileExtension = ".Lirado";

/** Largest project document, checksum entry and audio entry that `unpack` accepts, counted in
    unpacked bytes while unpacking (so a small archive that inflates without end is stopped). */
inline constexpr juce::int64 maxDocumentBytes = 256 * 1024 * 1024;
inline constexpr juce::int64 maxChecksumBytes = 1024;
inline constexpr juce::int64 maxAudioBytes = juce::int64 (4) * 1024 * 1024 * 1024;

/** The bound on the unpacked size of all entries of a package of `packageBytes`: 64 MB plus 64
    times the package's size. Audio and project documents deflate far less than that; an archive
    that claims more is a bomb, not a song. */
inline constexpr juce::int64 unpackedBaseBytes = 64 * 1024 * 1024;
inline constexpr juce::int64 unpackedBytesPerPackageByte = 64;
juce::int64 maxUnpackedBytes (juce::int64 packageBytes);

/** What an unpack leaves free on the work folder's volume at least, so that the song's own save
    still has room. */
inline constexpr juce::int64 reserveBytes = 64 * 1024 * 1024;

/** True when `file`'s extension, with its dot, is exactly ".Lirado". */
bool isPackageFile (const juce::File& file);

/** The checksum text of a "checksum.txt" entry: its bytes up to the first zero byte (or the end). */
juce::String readChecksum (const juce::MemoryBlock& entry);

/** True when `checksum` is 32 lower-case hexadecimal digits. */
bool isValidChecksum (const juce::String& checksum);

/** Writes the package of `projectDocument`, `checksum` and, unless it is `juce::File()`,
    `audioCopy` (stored under its own name) into `target`, each entry deflated at level 9. The
    archive is written beside the target and renamed over it only when complete, so a failed write
    leaves an existing target as it was; a target replaced keeps its permission bits. False when an
    entry's file is missing, the checksum is not valid, the target cannot be replaced (a folder, a
    file without write permission: ExportFileWriter::canReplace) or the archive cannot be written; for
    an archive not written `failure`, when given, receives the system's reason (see
    ExportFileWriter::findWhyNotReplaceable and Model::AtomicFileWriter::write). [any thread; blocks on the disk] */
bool write (const juce::File& projectDocument, const juce::String& checksum, const juce::File& audioCopy, const juce::File& target,
            juce::String* failure = nullptr);

/** The room that the work folder's volume lacked for a package; the bytes needed are what the entries
    declare together plus `reserveBytes`. */
using RoomShortage = velmora::Lirado::RoomShortage;

/** What `unpack` found: the checksum and the files in the work folder. */
struct Contents
{
    /** False when the package was refused; the other members are then meaningless. */
    bool ok = false;
    juce::String checksum;
    /** <work folder>/project.vvt */
    juce::File document;
    /** <work folder>/audio.<ext>, or `juce::File()` when the package carries no audio. */
    juce::File audio;
    /** The document's "METADATA" node (title, artist, album), as read and checked while unpacking,
        so that filing the song need not read the document again. */
    juce::ValueTree metadata;
    /** Set when the package was refused because the work folder's volume has too little free space
        for it; empty for every other refusal and for a package unpacked. */
    std::optional<RoomShortage> shortage;
    /** Set when an entry could not be written into the work folder (a disk that filled up while it
        was unpacked): the file in quotes and, on the next line, the system's reason. */
    juce::String writeFailure;
    /** For a package refused for any other reason, why, localised: the entry at fault and what is
        wrong with it, or what is wrong with the file (not found, not a regular file, empty, cut short,
        no ZIP archive). Empty for a package unpacked. */
    juce::String refusal;
};

/** Empties `workFolder` (creating it) and unpacks "project.vvt", "checksum.txt" and one
    "audio.<ext>" of `package` into it; other entries (a folder entry or the "__MACOSX" files that
    other zip tools add) are not unpacked. The package is refused as a whole when: it is not a
    readable ZIP archive; its entries declare more bytes together than `maxUnpackedBytes` of the
    package's size, or more than the volume has free beyond `reserveBytes` (`Contents::shortage`
    then says how much room it needs); an entry is a symbolic link, has an absolute path or a ".."
    step; an "audio.<ext>" is of no format that `formats` knows, or there are two; a known entry
    repeats; an entry unpacks to more bytes than its cap or to another size than the archive
    declares; the document or the checksum is missing; the checksum is not
    32 lower-case hexadecimal digits; the audio cannot be read by `formats` or its MD5 is not the
    checksum; the document is not a project document that reads without fault, its times and lists
    bounded by the length of the audio the package carries (else by the length it states). Every
    refusal says why (`Contents::shortage`, `Contents::writeFailure` or `Contents::refusal`; a work
    folder that cannot be made, once the room is known to be there, with the system's reason). Nothing is written
    outside `workFolder`, and a refused package leaves no `workFolder`. [any thread; reads and
    writes the disk] */
Contents unpack (const juce::File& package, const juce::File& workFolder, juce::AudioFormatManager& formats);
} // namespace ProjectPackage
} // namespace velmora::Lirado
