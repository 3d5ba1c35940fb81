/*
 * Builds the list of folders to search for plug-ins and keeps the known-plug-in list in order
 * after a scan. The search path starts from fixed system and home folders, to which the folders of
 * the settings are appended. The list functions change the caller's list in place and work from
 * copies of its entries, since they remove while they go through them. A separate helper turns
 * free text into one file name that cannot lead into another folder.
 */
#include "plugins/PluginSearch.h"

namespace velmora::Lirado
{
juce::FileSearchPath getDefaultPluginSearchPath()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::FileSearchPath path;

    for (const auto& folder : { juce::File ("/usr/lib/vst"), juce::File ("/usr/lib/lxvst"), juce::File ("/usr/local/lib/vst"),
                                juce::File ("/usr/local/lib/lxvst"), home.getChildFile (".vst"), home.getChildFile (".lxvst"),
                                juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3"), home.getChildFile (".vst3") })
        path.add (folder);

    return path;
}

juce::FileSearchPath makePluginSearchPath (const juce::FileSearchPath& fromSettings)
{
    auto path = getDefaultPluginSearchPath();
    path.addPath (fromSettings);
    return path;
}

void removeInstrumentPlugins (juce::KnownPluginList& list)
{
    // getTypes returns a copy of the array, so removing from the list inside the loop does not
    // disturb the iteration.
    for (const auto& type : list.getTypes())
        if (type.isInstrument)
            list.removeType (type);
}

void replaceWithRescanResult (juce::KnownPluginList& previous, const juce::KnownPluginList& result,
                              const juce::StringArray& scannedFiles, const juce::StringArray& examinedFiles)
{
    // With a, b and c scanned but only a examined, old entries of b and c stay, those of a come
    // from the result alone, and those of an unscanned d go.
    const auto keep = [&] (const juce::String& file) { return scannedFiles.contains (file) && ! examinedFiles.contains (file); };

    juce::Array<juce::PluginDescription> keptTypes;
    for (const auto& type : previous.getTypes())
        if (keep (type.fileOrIdentifier))
            keptTypes.add (type);

    juce::StringArray keptFailures;
    for (const auto& file : previous.getBlacklistedFiles())
        if (keep (file))
            keptFailures.add (file);

    previous.clear();
    previous.clearBlacklistedFiles();

    for (const auto& type : keptTypes)
        previous.addType (type);
    for (const auto& file : keptFailures)
        previous.addToBlacklist (file);
    for (const auto& type : result.getTypes())
        previous.addType (type);
    for (const auto& file : result.getBlacklistedFiles())
        previous.addToBlacklist (file);
}

juce::String makeLegalSingleFileName (const juce::String& name)
{
    // Separators are replaced first because createLegalFileName would drop them: "a/b" becomes
    // "a_b", not "ab".
    auto legal = juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")).trim();

    if (legal.isEmpty() || legal.containsOnly ("."))
        return "_" + legal;

    return legal;
}
} // namespace velmora::Lirado
