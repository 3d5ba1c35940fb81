#include "model/UnfinishedExports.h"

#include "model/AtomicFileWriter.h"
#include "model/Settings.h"

namespace velmora::Lirado::Model
{
namespace
{
constexpr const char* noteExtension = ".export";

bool isHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
}

/** True when `text` is `prefix`, then what `isMiddle` accepts, then `suffix`. */
template <typename Predicate>
bool isFramed (const juce::String& text, const juce::String& prefix, const juce::String& suffix, Predicate isMiddle)
{
    return text.length() > prefix.length() + suffix.length() && text.startsWith (prefix) && text.endsWith (suffix)
           && isMiddle (text.substring (prefix.length(), text.length() - suffix.length()));
}
} // namespace

juce::File UnfinishedExports::getNotesFolder()
{
    return Settings::getApplicationDataDirectory().getChildFile ("Unfinished exports");
}

UnfinishedExports::Scope::Scope (const juce::File& target)
{
    const auto folder = getNotesFolder();

    if (! folder.createDirectory().wasOk())
        return;

    const auto candidate = folder.getChildFile (juce::Uuid().toString() + noteExtension);
    const auto text = target.getFullPathName() + "\n";

    if (AtomicFileWriter::write (candidate, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }))
        note = candidate;
}

UnfinishedExports::Scope::~Scope()
{
    if (note != juce::File())
        note.deleteFile();
}

bool UnfinishedExports::isTemporaryFor (const juce::File& file, const juce::File& target)
{
    if (target.getFileName().isEmpty() || file.getParentDirectory() != target.getParentDirectory())
        return false;

    const auto name = file.getFileName();

    // A checked write's: juce::TemporaryFile's hidden name, a random hex number (perhaps with a
    // number added by getNonexistentChildFile, which is also made of digits).
    if (isFramed (name, "." + target.getFileNameWithoutExtension() + "_temp", target.getFileExtension(), isHex))
        return true;

    // An audio-loop export's: ".<name>.part.tmp", or with a number after "part".
    const auto prefix = "." + target.getFileName() + ".part";
    return name == prefix + ".tmp" || isFramed (name, prefix, ".tmp", [] (const juce::String& middle) { return middle.containsOnly ("0123456789"); });
}

bool UnfinishedExports::isCheckedWriteTemporary (const juce::String& name)
{
    const auto at = name.lastIndexOf ("_temp");

    if (! name.startsWithChar ('.') || at < 2)
        return false;

    return isHex (name.substring (at + 5).upToFirstOccurrenceOf (".", false, false));
}

void UnfinishedExports::removeLeftovers()
{
    const auto folder = getNotesFolder();

    if (! folder.isDirectory())
        return;

    // A note's own temporary file, left by a crash while the note was written.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*_temp*"))
        file.deleteFile();

    for (const auto& note : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + noteExtension))
    {
        const auto path = note.loadFileAsString().trim();

        if (! juce::File::isAbsolutePath (path))
        {
            note.deleteFile();
            continue;
        }

        const juce::File target (path);
        const auto targetFolder = target.getParentDirectory();

        // The folder may lie on a disk that comes back later: the note waits for it.
        if (! targetFolder.isDirectory())
            continue;

        bool removed = true;

        for (const auto& file : targetFolder.findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no))
            if (! file.isSymbolicLink() && isTemporaryFor (file, target))
                removed = file.deleteFile() && removed;

        // A file that could not go now is tried again at the next start.
        if (removed)
            note.deleteFile();
    }
}
} // namespace velmora::Lirado::Model
