#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <limits>

namespace velmora::Lirado
{
/** An item of a time-ordered list and the time range it covers. */
template <typename Item>
struct ItemAtTime
{
    /** The item; null for an empty list. */
    Item* item = nullptr;
    /** From the item's timestamp to the next item's timestamp (or to the open end). */
    juce::Range<juce::RelativeTime> range;
};

/** The end of the range of the last item: the largest single-precision value, in seconds. */
inline juce::RelativeTime getOpenItemEnd() noexcept
{
    return juce::RelativeTime ((double) std::numeric_limits<float>::max());
}

/** The item of `items` (sorted by `timestamp`) that covers `time`, with its range up to the next
    later item (the open end for the last one). Before the first item: the first item with the empty
    range at its timestamp. An empty list gives no item and 0 .. 0. [message thread] */
template <typename List>
auto findItemAt (const List& items, juce::RelativeTime time)
{
    using Item = std::remove_pointer_t<std::remove_cvref_t<decltype (items[0])>>;
    ItemAtTime<Item> result;

    if (items.size() == 0)
        return result;

    auto end = getOpenItemEnd();

    for (int i = (int) items.size(); --i >= 0;)
    {
        auto* item = items[i];
        const auto start = item->timestamp.get();

        if (start <= time)
        {
            result.item = item;
            result.range = { start, end };
            return result;
        }

        end = start;
    }

    result.item = items[0];
    result.range = { items[0]->timestamp.get(), items[0]->timestamp.get() };
    return result;
}

/** The list positions [first, last) of the items of `items` (sorted by `timestamp`) that sound
    within `range`: from the last item starting at or before its start (the first item when none
    does) up to and including the last item starting at or before its end. Empty for an empty list,
    an empty range, or when every item starts after the range's end. [message thread] */
template <typename List>
juce::Range<int> findItemsInRange (const List& items, juce::Range<juce::RelativeTime> range)
{
    const auto numItems = (int) items.size();

    if (numItems == 0 || range.getStart() == range.getEnd())
        return {};

    int first = 0;
    int last = -1;

    for (int i = 0; i < numItems; ++i)
    {
        const auto start = items[i]->timestamp.get();

        if (start <= range.getStart())
            first = i;

        if (start <= range.getEnd())
            last = i;
    }

    if (last < 0)
        return {};

    return { first, last + 1 };
}
} // namespace velmora::Lirado
