#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** One entry of the song library, as the document model keeps it for the library view's
    selection. The song library fills in the rest of the record; the model only copies it and
    tests its identifier. An item whose `id` is empty stands for no item. Plain value, copied
    freely. [any thread] */
struct LibraryItem
{
    /** The library's identifier of the entry; empty for no item. */
    juce::String id;
};
} // namespace velmora::Lirado
