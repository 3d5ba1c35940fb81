#include "app/DemoProjectInstall.h"

#include "app/StartupSequence.h"
#include "library/ProjectPackage.h"

// The package written at build time, embedded as it stands. The stamp changes with its contents, so
// this file is compiled again (and never taken from a compiler cache) whenever the package changes.
#include "demo/DemoProjectStamp.h"

namespace
{
const char* const demoProjectStamp = LIRADO_DEMO_PROJECT_MD5;
} // namespace

extern "C" const char liradoDemoProjectBegin[];
extern "C" const char liradoDemoProjectEnd[];

__asm__ (".pushsection .rodata\n"
         ".balign 16\n"
         ".global liradoDemoProjectBegin\n"
         "liradoDemoProjectBegin:\n"
         ".incbin \"" LIRADO_DEMO_PROJECT_PATH "\"\n"
         ".global liradoDemoProjectEnd\n"
         "liradoDemoProjectEnd:\n"
         ".byte 0\n"
         ".popsection\n");

namespace velmora::Lirado
{
juce::MemoryBlock getBuiltInDemoProject()
{
    juce::ignoreUnused (demoProjectStamp);
    return { liradoDemoProjectBegin, (size_t) (liradoDemoProjectEnd - liradoDemoProjectBegin) };
}

juce::File installDemoProject (bool onlyIntoEmptyFolder)
{
    const auto folder = getDemoProjectFolder();
    const auto target = folder.getChildFile (juce::String ("demo") + ProjectPackage::fileExtension);

    if (target.existsAsFile() || ! folder.createDirectory())
        return target;

    if (onlyIntoEmptyFolder && ! folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + ProjectPackage::fileExtension).isEmpty())
        return target;

    const auto data = getBuiltInDemoProject();
    juce::TemporaryFile temporary (target);

    if (temporary.getFile().replaceWithData (data.getData(), data.getSize()))
        temporary.overwriteTargetFileWithTemporary();

    return target;
}
} // namespace velmora::Lirado
