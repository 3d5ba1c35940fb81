#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** One row of the song library's key/value table (for example "databaseVersion" = "1").
    Plain value. [any thread] */
struct MetadataItem
{
    juce::String key;
    juce::String value;
};
} // namespace velmora::Lirado
