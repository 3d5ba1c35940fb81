#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado::Model
{
/** Notes of the exports under way, kept in the program's data folder, so that a start after a crash
    can remove the hidden temporary file an export left beside its target in a folder the user chose.
    A note names the target; a start removes beside it only hidden files named as the program's writers
    name a temporary file for that target (".<stem>_temp<hex>.<ext>" of a checked write,
    ".<name>.part<n>.tmp" of an audio-loop export), never another file, and then the note. A note whose
    target's folder cannot be reached (a disk not mounted) stays for a later start.
    [any thread; blocks on the file system] */
class UnfinishedExports
{
public:
    /** Notes an export to `target` while it lives. An export whose note cannot be written still runs:
        only the removal after a crash is lost. */
    class Scope
    {
    public:
        explicit Scope (const juce::File& target);
        ~Scope();

    private:
        juce::File note;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Removes what the notes of interrupted exports name (see the class comment). Call it once per
        start, before any export of this run. */
    static void removeLeftovers();

    /** True when `file` lies beside `target` and is named as a temporary file for it. */
    static bool isTemporaryFor (const juce::File& file, const juce::File& target);

    /** True when `name` is one that a checked write (AtomicFileWriter, ExportFileWriter) gives its
        hidden temporary file: ".<stem>_temp<hex>" with the target's extension, if any. */
    static bool isCheckedWriteTemporary (const juce::String& name);

    /** The folder of the notes. */
    static juce::File getNotesFolder();
};
} // namespace velmora::Lirado::Model
