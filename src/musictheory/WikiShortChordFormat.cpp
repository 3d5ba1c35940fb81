/*
 * Runs the long classification first, then drops a leading maj where the symbol reads the same
 * without it.
 */
#include "musictheory/WikiShortChordFormat.h"

namespace velmora::MusicTheory
{
namespace
{
    bool holdsOnly (const ChordFormat::TokenGroups::Group& group, int token) noexcept
    {
        return group.numTokens == 1 && group.tokens[0] == token;
    }
} // namespace

const WikiShortChordFormat& WikiShortChordFormat::getInstance() noexcept
{
    static const WikiShortChordFormat instance;
    return instance;
}

ChordFormat::TokenGroups WikiShortChordFormat::classify (const ChordType& type) const
{
    auto groups = WikiLongChordFormat::classify (type);

    // The major ninth arrives as one group of two tokens, [maj 9], so holdsOnly rejects it and its
    // maj stays.
    const bool plainMajor = groups.numGroups == 1 && holdsOnly (groups.groups[0], maj);
    const bool majorSixth = groups.numGroups == 2 && holdsOnly (groups.groups[0], maj) && holdsOnly (groups.groups[1], six);
    if (plainMajor || majorSixth)
        groups.removeGroup (0);

    return groups;
}
} // namespace velmora::MusicTheory
