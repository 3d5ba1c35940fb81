/*
 * Records a plug-in load in a small file: arm writes the plug-in's identifier, disarm takes it out
 * again, and the constructor reads whatever an earlier run left there as the blocked plug-in.
 */
#include "plugins/PluginLoadGuard.h"

#include "model/AtomicFileWriter.h"
#include "model/Settings.h"

namespace velmora::Lirado
{
PluginLoadGuard::PluginLoadGuard (juce::File guardFile)
    : file (std::move (guardFile))
{
    if (file.existsAsFile())
        blockedIdentifier = file.loadFileAsString().trim();
}

bool PluginLoadGuard::isBlocked (const juce::PluginDescription& description) const
{
    // An empty blocked identifier means that nothing is blocked, so no description is compared
    // with it.
    return blockedIdentifier.isNotEmpty() && description.matchesIdentifierString (blockedIdentifier);
}

void PluginLoadGuard::arm (const juce::PluginDescription& description)
{
    armedIdentifier = description.createIdentifierString();
    const auto text = armedIdentifier;
    Model::AtomicFileWriter::write (file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

void PluginLoadGuard::disarm()
{
    // Only a disarm that follows arming the blocked plug-in itself lifts the block: with A blocked
    // and B armed, A stays blocked and its identifier replaces B's in the file.
    if (armedIdentifier.isNotEmpty() && armedIdentifier == blockedIdentifier)
        blockedIdentifier.clear();

    armedIdentifier.clear();

    // A plug-in blocked at start stays blocked for the next start too, until it has run once.
    if (blockedIdentifier.isNotEmpty())
    {
        const auto text = blockedIdentifier;
        Model::AtomicFileWriter::write (file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
    }
    else
    {
        file.deleteFile();
    }
}

juce::File PluginLoadGuard::getDefaultFile()
{
    return Model::Settings::getApplicationDataDirectory().getChildFile ("LiveInputPlugin.guard");
}
} // namespace velmora::Lirado
