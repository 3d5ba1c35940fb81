#include "app/DemoProjectInstall.h"

#include "app/StartupSequence.h"
#include "kit/EmbeddedFile.h"
#include "library/ProjectPackage.h"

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
juce::File installDemoProject (bool onlyIntoEmptyFolder)
{
    const auto folder = getDemoProjectFolder();
    const auto target = folder.getChildFile (juce::String ("demo") + ProjectPackage::fileExtension);

    if (target.existsAsFile() || ! folder.createDirectory())
        return target;

    if (onlyIntoEmptyFolder && ! folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + ProjectPackage::fileExtension).isEmpty())
        return target;

    juce::ignoreUnused (demoProjectStamp);
    juce::TemporaryFile temporary (target);

    if (temporary.getFile().replaceWithData (lirado_demo_project_begin, (size_t) (lirado_demo_project_end - lirado_demo_project_begin)))
        temporary.overwriteTargetFileWithTemporary();

    return target;
}
} // namespace velmora::Lirado
