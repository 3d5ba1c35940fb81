#pragma once

#include <juce_core/juce_core.h>

namespace lirado::test
{
/** While it lives, the system takes the writes (write(2)) of this process into files below `folder` as a
    disk short of room may: at most `partBytes` of each block, the rest left to the next call, and once
    `budgetBytes` bytes went in (when not negative), part of the block that reaches the budget and then
    nothing more (ENOSPC). Writes elsewhere go through unchanged. The source that defines it must be
    linked into the test program itself: it stands in for the C library's write. One at a time.
    [any thread] */
class ShortWrites
{
public:
    ShortWrites (const juce::File& folder, size_t partBytes, juce::int64 budgetBytes = -1);
    ~ShortWrites();

    /** How many writes into the folder the system took only partly or refused. */
    static int getShortenedWrites();

    JUCE_DECLARE_NON_COPYABLE (ShortWrites)
};
} // namespace lirado::test
