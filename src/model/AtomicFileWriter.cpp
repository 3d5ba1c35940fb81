#include "model/AtomicFileWriter.h"

namespace velmora::Lirado::Model
{
bool AtomicFileWriter::write (const juce::File& target, const Writer& writer)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    // The temporary file lives in the target's folder so that the final rename stays on one volume.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (out.failedToOpen())
            return false;

        const auto written = writer (out);
        out.flush();

        if (! written || ! out.getStatus().wasOk())
            return false;
    }

    // The temporary file is deleted by its destructor whenever this fails.
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace velmora::Lirado::Model
