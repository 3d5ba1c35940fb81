#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** What findBeatAt found: the item (null for none) and the time range it covers. */
template <typename Item>
struct TimedItemLookup
{
    /** The item found; null when the list was empty. */
    Item* item = nullptr;
    /** From the item's time stamp to the next item's (the open end for the last item); the empty range
        at the item's time stamp when the time lies before every item; 0 s to 0 s for an empty list. */
    juce::Range<juce::RelativeTime> range;
};

/** The end of the range of the last item of a list: the largest finite float, in seconds. */
inline constexpr double openTimeRangeEndInSeconds = 3.40282e38;

/** The last item of the time-sorted `list` whose time stamp is at or before `time`, with the range from
    its time stamp to the next item's. When `time` lies before every item, the first item with the
    empty range at its time stamp (callers compare its start with the time themselves); an empty list
    gives no item and 0 s to 0 s. Works on any list of pointers to objects with a `timestamp` property
    holding a juce::RelativeTime (beats, sections, chords). Scans from the end. [message thread] */
template <typename List>
auto findBeatAt (const List& list, juce::RelativeTime time)
{
    using Item = std::remove_pointer_t<std::remove_cvref_t<decltype (list[0])>>;
    TimedItemLookup<Item> result;

    const int numItems = list.size();

    if (numItems <= 0)
        return result;

    auto nextStart = juce::RelativeTime (openTimeRangeEndInSeconds);

    for (int i = numItems - 1; i >= 0; --i)
    {
        auto* item = list[i];
        const auto start = item->timestamp.get();

        if (start <= time)
        {
            result.item = item;
            result.range = { start, nextStart };
            return result;
        }

        nextStart = start;
    }

    auto* first = list[0];
    result.item = first;
    result.range = { first->timestamp.get(), first->timestamp.get() };
    return result;
}
} // namespace velmora::Lirado
