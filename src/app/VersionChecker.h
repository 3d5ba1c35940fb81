#pragma once

#include "app/DynamicContent.h"
#include "musictheory/SemanticVersion.h"

#include <functional>

namespace velmora::Lirado
{
/** Asks the remote content service for the latest published version. [message thread] */
class VersionChecker
{
public:
    /** The latest published version. */
    struct LatestVersion
    {
        velmora::MusicTheory::SemanticVersion version;
        /** The download page; empty unless its scheme is https. */
        juce::URL url;
        /** The published version is newer than the running one. */
        bool isNewer = false;
    };

    /** Turns a content value into a `LatestVersion`: its "version" and "url" properties; an absent
        version gives the empty one, and an address that is not https is left empty. [any thread] */
    static LatestVersion makeLatestVersion (const juce::var& value);

    /** Requests run on `pool`; `endpoint` is the content service's address (empty: no requests). */
    VersionChecker (juce::ThreadPool& pool, const juce::String& endpoint);

    /** Fetches the latest version; `callback` (required, else std::bad_function_call is thrown when
        the value arrives) runs on the message thread. */
    void fetchLatestVersion (std::function<void (const LatestVersion&)> callback);

    /** The cached latest version, at once. [calling thread] */
    LatestVersion getCachedLatestVersion() const;

private:
    DynamicContent content;
};
} // namespace velmora::Lirado
