/*
 * Reads the latest published version from the content service, fetched or cached, and tells
 * whether it is newer than the running one. Both paths pass through makeLatestVersion, so the same
 * parsing and link check apply to either.
 */
#include "app/VersionChecker.h"

#include "app/Application.h"

namespace velmora::Lirado
{
VersionChecker::LatestVersion VersionChecker::makeLatestVersion (const juce::var& value)
{
    LatestVersion latest;
    latest.version = velmora::MusicTheory::SemanticVersion::fromString (value.getProperty ("version", {}).toString().toStdString());

    // The address is shown to the user as a download link: only a secure page is offered.
    const juce::URL url (value.getProperty ("url", {}).toString());
    if (url.getScheme().equalsIgnoreCase ("https"))
        latest.url = url;

    // An empty version, as from a value without one, is never newer, whatever Application::version
    // parses to. A published version equal to the running one is not newer either.
    latest.isNewer = latest.version != velmora::MusicTheory::SemanticVersion()
                     && latest.version > velmora::MusicTheory::SemanticVersion::fromString (Application::version);
    return latest;
}

VersionChecker::VersionChecker (juce::ThreadPool& pool, const juce::String& endpoint)
    : content (&pool, endpoint)
{
}

void VersionChecker::fetchLatestVersion (std::function<void (const LatestVersion&)> callback)
{
    content.fetch (DynamicContent::latestVersion, [callback = std::move (callback)] (const juce::var& value)
                   { callback (makeLatestVersion (value)); });
}

VersionChecker::LatestVersion VersionChecker::getCachedLatestVersion() const
{
    return makeLatestVersion (content.getCachedValue (DynamicContent::latestVersion));
}
} // namespace velmora::Lirado
