/*
 * Supplies the grouped list of tutorial links. request() fetches a JSON value, readValue puts the
 * built-in text in its place if it is not an array, and parseGroups turns the result into groups
 * while dropping unusable items and capping the amount. Only a result with at least one group
 * replaces the current list and runs the listUpdated callback; otherwise the old list stays and
 * nobody is told.
 */
#include "app/Overlays/TutorialVideos.h"

#include "app/OutsideApplications.h"

namespace velmora::Lirado
{
namespace
{
// Each address is a page of a public video site; the last one lists the playlists.
const char builtInJson[] = R"json([
  {
    "title": "Getting started",
    "items": [
      {
        "title": "Getting Started",
        "url": "https://www.youtube.com/results?search_query=Lirado+Getting+Started",
        "type": "Video",
        "length": "1:02"
      },
      {
        "title": "User Interface",
        "url": "https://www.youtube.com/results?search_query=Lirado+User+Interface",
        "type": "Video",
        "length": "0:54"
      },
      {
        "title": "Navigation basics",
        "url": "https://www.youtube.com/results?search_query=Lirado+Navigation+basics",
        "type": "Video",
        "length": "0:47"
      },
      {
        "title": "Navigation advanced",
        "url": "https://www.youtube.com/results?search_query=Lirado+Navigation+advanced",
        "type": "Video",
        "length": "0:54"
      },
      {
        "title": "Tempo And Pitch Adjustments",
        "url": "https://www.youtube.com/results?search_query=Lirado+Tempo+And+Pitch+Adjustments",
        "type": "Video",
        "length": "1:17"
      },
      {
        "title": "[v1.1] Input and Plug-Ins",
        "url": "https://www.youtube.com/results?search_query=Lirado+%5Bv1.1%5D+Input+and+Plug-Ins",
        "type": "Video",
        "length": "1:17"
      }
    ]
  },
  {
    "title": "Advanced Techniques",
    "items": [
      {
        "title": "Bookmarks",
        "url": "https://www.youtube.com/results?search_query=Lirado+Bookmarks",
        "type": "Video",
        "length": "1:06"
      },
      {
        "title": "Focus",
        "url": "https://www.youtube.com/results?search_query=Lirado+Focus",
        "type": "Video",
        "length": "0:51"
      },
      {
        "title": "Piano Roll",
        "url": "https://www.youtube.com/results?search_query=Lirado+Piano+Roll",
        "type": "Video",
        "length": "0:41"
      },
      {
        "title": "Piano Roll Editing",
        "url": "https://www.youtube.com/results?search_query=Lirado+Piano+Roll+Editing",
        "type": "Video",
        "length": "1:32"
      },
      {
        "title": "[v1.1] Using temporary loops",
        "url": "https://www.youtube.com/results?search_query=Lirado+%5Bv1.1%5D+Using+temporary+loops",
        "type": "Video",
        "length": "1:32"
      },
      {
        "title": "How Do I Practice",
        "url": "https://www.youtube.com/results?search_query=Lirado+How+Do+I+Practice",
        "type": "Video",
        "length": "2:29"
      }
    ]
  },
  {
    "title": "More stuff",
    "items": [
      {
        "title": "Correcting Key and Beats",
        "url": "https://www.youtube.com/results?search_query=Lirado+Correcting+Key+and+Beats",
        "type": "Video",
        "length": "1:31"
      },
      {
        "title": "Section Editing",
        "url": "https://www.youtube.com/results?search_query=Lirado+Section+Editing",
        "type": "Video",
        "length": "0:37"
      },
      {
        "title": "Chord Editing",
        "url": "https://www.youtube.com/results?search_query=Lirado+Chord+Editing",
        "type": "Video",
        "length": "1:18"
      },
      {
        "title": "[v1.1] Chord Editing 2",
        "url": "https://www.youtube.com/results?search_query=Lirado+%5Bv1.1%5D+Chord+Editing+2",
        "type": "Video",
        "length": "1:18"
      },
      {
        "title": "Export and Settings",
        "url": "https://www.youtube.com/results?search_query=Lirado+Export+and+Settings",
        "type": "Video",
        "length": "1:18"
      },
      {
        "title": "How-to Playlist",
        "url": "https://www.youtube.com/results?search_query=Lirado+how-to&sp=EgIQAw%253D%253D",
        "type": "Video",
        "length": "-"
      }
    ]
  }
])json";

// A value that is not an object yields the default as well, so a stray number in the list reads as
// empty texts instead of failing. A length given as the number 102 reads as "102".
juce::String readText (const juce::var& object, const char* name)
{
    // Every member is read as text, whatever its JSON type; a missing one is empty.
    return object.getProperty (name, {}).toString();
}
} // namespace

// Only stores what it is given; nothing is fetched until request() is called.
TutorialVideos::TutorialVideos (juce::ThreadPool& pool, const juce::String& endpoint, std::function<void()> listUpdatedToUse)
    : content (&pool, endpoint), listUpdated (std::move (listUpdatedToUse))
{
}

TutorialVideos::~TutorialVideos() = default;

const char* TutorialVideos::getBuiltInJson() noexcept
{
    return builtInJson;
}

// Posts the fetch to the message loop, so listUpdated cannot run before request() has returned,
// however quickly the answer comes. This object may be destroyed before the posted call runs or
// while the answer is still out, so each of the two steps checks the weak reference for itself.
void TutorialVideos::request()
{
    juce::WeakReference<TutorialVideos> weakThis (this);

    juce::MessageManager::callAsync ([weakThis] {
        if (auto* self = weakThis.get())
            self->content.fetch (DynamicContent::tutorialVideos, [weakThis] (const juce::var& value) {
                if (auto* list = weakThis.get())
                    list->readValue (value);
            });
    });
}

// Keeps the order of the input. An element without a title or without an array of items still
// becomes a group, just one with no items, so users of the result must cope with empty groups.
// Anything but an array gives an empty result.
std::vector<TutorialVideos::Group> TutorialVideos::parseGroups (const juce::var& value)
{
    std::vector<Group> parsed;

    if (! value.isArray())
        return parsed;

    // Runs on across all groups, so maxItems limits the whole list and not each group. If it were
    // 5, two groups of three items would keep three and two.
    int numItems = 0;

    for (const auto& element : *value.getArray())
    {
        Group group;
        group.title = readText (element, "title");
        // getProperty returns a temporary value; binding it to this reference keeps it, and the
        // array inside it, alive through the loop below.
        const auto& items = element.getProperty ("items", {});

        if (group.title.isNotEmpty() && items.isArray())
        {
            for (const auto& itemValue : *items.getArray())
            {
                const auto title = readText (itemValue, "title");
                const auto address = readText (itemValue, "url");

                // Only web pages: the list comes from outside, and anything else (a "file:" address
                // above all) must never reach the opener.
                if (title.isEmpty() || ! velmora::isWebAddress (address) || numItems >= maxItems)
                    continue;

                // Type and length are optional and may be empty; only the title and the address
                // decide whether an item is kept.
                group.items.push_back ({ title, juce::URL (address), readText (itemValue, "type"), readText (itemValue, "length") });
                // Counts kept items only, so skipped ones do not use up the limit.
                ++numItems;
            }
        }

        // Runs for every element reached, whether or not its items were read. The group is local
        // to this pass, so it can be moved out.
        parsed.push_back (std::move (group));

        // Groups count too, so that a list of empty groups stays bounded.
        if (static_cast<int> (parsed.size()) >= maxItems)
            break;
    }

    return parsed;
}

void TutorialVideos::readValue (const juce::var& value)
{
    // The fallback depends on the type alone: an empty array from outside is still an array, so it
    // is parsed as it is, gives no groups and leaves the old list standing. The built-in text
    // holds three groups of six items. It must stay plain ASCII, as juce::String expects of a char
    // pointer.
    auto parsed = parseGroups (value.isArray() ? value : juce::JSON::parse (juce::String (builtInJson)));

    if (parsed.empty())
        return;

    // Replaced before the callback runs, so that a listener reading the list from there finds the
    // new groups. References into the old groups are no longer valid after this.
    groups = std::move (parsed);

    if (listUpdated != nullptr)
        listUpdated();
}
} // namespace velmora::Lirado
