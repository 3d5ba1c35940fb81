#pragma once

#include "app/DynamicContent.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace velmora::Lirado
{
/** The list of tutorial videos that the welcome overlay shows as columns of links. It is fetched from
    the content service (key "LiradoTutorialVideos"); when the service gives nothing usable, a built-in
    copy of the list is used. The list is JSON: an array of groups, each { "title", "items" }, each
    item { "title", "url", "type", "length" }, every member read as text.

    Links are outside input: only http and https addresses are kept, so nothing else is ever opened.
    [message thread] */
class TutorialVideos
{
public:
    /** One video. */
    struct Item
    {
        juce::String title;
        juce::URL address;
        juce::String type;
        juce::String length;
    };

    /** A titled group of videos, in display order. */
    struct Group
    {
        juce::String title;
        std::vector<Item> items;
    };

    /** Most items kept over all groups; the rest of a longer list is dropped. */
    static constexpr int maxItems = 200;

    /** Requests run on `pool` against `endpoint`; `listUpdated` runs after every successful read.
        Allocates. */
    TutorialVideos (juce::ThreadPool& pool, const juce::String& endpoint, std::function<void()> listUpdated);
    ~TutorialVideos();

    /** Posts the request; when it runs (and this list still exists), asks the content service and
        reads the answer when it arrives. */
    void request();

    /** The groups of the last successful read (empty at first). */
    const std::vector<Group>& getGroups() const noexcept { return groups; }

    /** Reads an answered value: a value that is not an array is replaced by the built-in list; an
        array with at least one group replaces the held list and runs the list-updated callable once;
        an empty array changes nothing. */
    void readValue (const juce::var& value);

    /** Turns a content value into groups (see readValue; an empty result for a value that is not an
        array). [any thread] */
    static std::vector<Group> parseGroups (const juce::var& value);

    /** The built-in list as JSON text (two-space indentation). [any thread] */
    static const char* getBuiltInJson() noexcept;

private:
    DynamicContent content;
    std::vector<Group> groups;
    std::function<void()> listUpdated;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TutorialVideos)
    JUCE_DECLARE_NON_COPYABLE (TutorialVideos)
};
} // namespace velmora::Lirado
