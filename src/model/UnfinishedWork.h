#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado::Model
{
/** Notes of work under way that makes hidden files outside the program's own folders, kept in the
    program's data folder, so that a start after a crash can remove what the work left:
    - an export, whose hidden temporary file lies beside its target in a folder the user chose. A
      start removes beside the target only hidden files named as the program's writers name a
      temporary file for it (".<stem>_temp<hex>.<ext>" of a checked write, ".<name>.part<n>.tmp" of an
      audio-loop export), never another file;
    - a plug-in examination, whose private folder ("lirado-plugin-scan-XXXXXX") lies in the system's
      temporary folder. A start removes the folder the note names when its name is of that form.
    Then the note goes. A note whose folder cannot be reached (a disk not mounted) stays for a later
    start; an export's note names the disk its folder was on, and stays until the folder is found on
    that disk again (an unmounted disk's top folder is an empty folder on another). A note of the
    running program itself is never acted on. [any thread; blocks on the file system] */
class UnfinishedWork
{
public:
    enum class Kind
    {
        exportTo,       ///< names the export's target
        examinationIn   ///< names a plug-in examination's private folder
    };

    /** Notes the work while it lives. Work whose note cannot be written still runs: only the removal
        after a crash is lost. */
    class Scope
    {
    public:
        /** Notes an export to `target`. */
        explicit Scope (const juce::File& target) : Scope (Kind::exportTo, target) {}
        Scope (Kind kind, const juce::File& named);
        ~Scope();

    private:
        juce::File note;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Removes what the notes of interrupted work name (see the class comment). */
    static void removeLeftovers();

    /** True when `file` lies beside `target` and is named as a temporary file for it. */
    static bool isTemporaryFor (const juce::File& file, const juce::File& target);

    /** True when `name` is one that a checked write (AtomicFileWriter, ExportFileWriter) gives its
        hidden temporary file: ".<stem>_temp<hex>" with the target's extension, if any. */
    static bool isCheckedWriteTemporary (const juce::String& name);

    /** True when `name` is that of a plug-in examination's private folder. */
    static bool isExaminationFolderName (const juce::String& name);

    /** The prefix of a plug-in examination's private folder, which mkdtemp completes with six characters. */
    static constexpr const char* examinationFolderPrefix = "lirado-plugin-scan-";

    /** The folder of the notes. */
    static juce::File getNotesFolder();
};
} // namespace velmora::Lirado::Model
