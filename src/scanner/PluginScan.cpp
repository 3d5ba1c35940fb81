#include "PluginScan.h"

namespace velmora::Sondex
{

juce::AudioPluginFormat* findFormatNamed (juce::AudioPluginFormatManager& formatManager,
                                          const juce::String& formatName)
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == formatName)
            return format;

    return nullptr;
}

juce::String scanToXmlText (juce::AudioPluginFormat& format, const juce::String& pluginFileOrIdentifier)
{
    juce::KnownPluginList knownPlugins;
    juce::OwnedArray<juce::PluginDescription> typesFound;
    knownPlugins.scanAndAddFile (pluginFileOrIdentifier, false, typesFound, format);

    if (auto xml = knownPlugins.createXml())
        return xml->toString();

    return {};
}

bool writeResultFile (const juce::File& resultFile, const juce::String& xmlText)
{
    // Moving the temporary over an empty folder would delete that folder.
    if (resultFile.isDirectory())
        return false;

    // File::replaceWithText would move a half-written temporary over the target if the write failed
    // part-way, so every step is checked here.
    juce::TemporaryFile temporary (resultFile, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream output (temporary.getFile());

        if (! output.openedOk())
            return false;

        if (! output.writeText (xmlText, false, false, "\r\n"))
            return false;

        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace velmora::Sondex
