#pragma once

/** One section of a song: where it starts and its repetition label (1-based; sections that sound alike
    share a label). */
struct OstinelSegment
{
    float startSeconds; ///< start of the section in seconds
    int label;          ///< repetition label, 1, 2, 3 ... in order of first appearance; 0 for no section
};

/** The sections found by the bar and beat grid library (OstinelIf::GetResult fills it).
    Not thread-safe: one thread at a time. */
class OstinelResultIf
{
public:
    /** Allocates an empty result (no sections) into `out`; false with `out` null when memory runs out.
        [any thread] Allocates. */
    static bool CreateInstance (OstinelResultIf*& out);

    /** Deletes `result` and sets it to null; false when it is null. [any thread] */
    static bool DestroyInstance (OstinelResultIf*& result);

    /** Number of sections. Does not allocate. */
    virtual int GetNumSegments() = 0;

    /** Section `index` (0 .. count - 1); {-1.0, 0} outside that range. Does not allocate. */
    virtual OstinelSegment GetSegment (int index) = 0;

    virtual ~OstinelResultIf() = default;
};
