/*
 * Fills and edits the fixed token slots, silently dropping whatever exceeds their capacity.
 */
#include "musictheory/ChordFormat.h"

namespace velmora::MusicTheory
{
void ChordFormat::TokenGroups::Group::addToken (int token) noexcept
{
    if (numTokens >= 2)
        return;
    tokens[static_cast<std::size_t> (numTokens++)] = token;
}

void ChordFormat::TokenGroups::addGroup (std::initializer_list<int> tokens) noexcept
{
    if (numGroups >= 2)
        return;

    Group group;
    // addToken keeps the first two, so { sus, two, four } stores 5 and 6.
    for (int token : tokens)
        group.addToken (token);
    groups[static_cast<std::size_t> (numGroups++)] = group;
}

void ChordFormat::TokenGroups::removeGroup (int index) noexcept
{
    if (index < 0 || index >= numGroups)
        return;

    // Removing index 0 of two copies slot 1 down; removing the last group skips the loop.
    for (int i = index; i + 1 < numGroups; ++i)
        groups[static_cast<std::size_t> (i)] = groups[static_cast<std::size_t> (i + 1)];

    // The vacated slot reads as a new group, so equal contents compare equal.
    groups[static_cast<std::size_t> (--numGroups)] = Group {};
}
} // namespace velmora::MusicTheory
