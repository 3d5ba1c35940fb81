#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lirado::test
{
/** While it lives and is failing, the system refuses the reads (read(2)) of this process from files
    below `folder` with an I/O error (EIO), as a disk that went away does; other reads go through
    unchanged. The source that defines it must be linked into the test program itself: it stands in for
    the C library's read. One at a time. [any thread] */
class FailingReads
{
public:
    /** Refuses reads below `folder` from now on when `failing`, else only once setFailing (true) is called. */
    explicit FailingReads (const juce::File& folder, bool failing = true);
    ~FailingReads();

    /** Starts or ends refusing the reads. */
    void setFailing (bool shouldFail);

    /** Lets reads below the folder take `bytes` more, and refuses them from then on (as setFailing (true)):
        a disk that goes away part-way through whatever reads it, at the same place every run. */
    void failAfterReading (std::int64_t bytes);

    /** How many reads below the folder the system refused so far. */
    static int getRefusedReads();

    JUCE_DECLARE_NON_COPYABLE (FailingReads)
};
} // namespace lirado::test
