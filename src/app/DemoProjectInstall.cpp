#include "app/DemoProjectInstall.h"

#include "app/StartupSequence.h"
#include "kit/EmbeddedFile.h"
#include "library/ProjectPackage.h"
#include "model/AtomicFileWriter.h"

// The package written at build time, embedded as it stands. The stamp changes with its contents, so
// this file is compiled again (and never taken from a compiler cache) whenever the package changes.
#include "demo/DemoProjectStamp.h"

namespace
{
const char* const demoProjectStamp = LIRADO_DEMO_PROJECT_MD5;
} // namespace

LIRADO_EMBED_FILE (lirado_demo_project, LIRADO_DEMO_PROJECT_PATH)

namespace velmora::Lirado
{
juce::File installDemoProject (bool onlyIntoEmptyFolder, juce::String* failure)
{
    const auto folder = getDemoProjectFolder();
    const auto target = folder.getChildFile (juce::String ("demo") + ProjectPackage::fileExtension);

    if (target.existsAsFile() || ! folder.createDirectory())
        return target;

    if (onlyIntoEmptyFolder && ! folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + ProjectPackage::fileExtension).isEmpty())
        return target;

    juce::ignoreUnused (demoProjectStamp);

    // Not juce::File::replaceWithData: it ignores a failed write and would put a short package in
    // place, which no later start writes again.
    juce::String why;
    const auto written = Model::AtomicFileWriter::write (target,
                                                         [] (juce::OutputStream& out)
                                                         {
                                                             return out.write (lirado_demo_project_begin,
                                                                               (size_t) (lirado_demo_project_end - lirado_demo_project_begin));
                                                         },
                                                         &why);

    if (! written && failure != nullptr)
        *failure = juce::translate ("errorCouldNotImportProject") + "\n" + target.getFullPathName() + (why.isNotEmpty() ? "\n" + why : juce::String());

    return target;
}
} // namespace velmora::Lirado
