#pragma once

#include <vector>

class CvmrfCcf_If;

namespace vmrSPAdapter
{
/** Unnormalised cross-correlation of two sequences of up to N / 2 samples through the vector library's FFT
    correlation, laid out around the middle of an N-sample result: result[N/2 + k] = sum over m of
    first[m + k] second[m] for k from -(length - 1) to length - 1, zeros elsewhere.

    Fill GetFirst() and GetSecond() with `length` samples each, then Correlate. One thread at a time;
    only creation allocates. */
class CKKF
{
public:
    /** Creates a correlator for N = size (a power of two, at least 4). Throws std::bad_alloc, or
        std::invalid_argument when the vector library cannot correlate that size. [any thread] Allocates. */
    explicit CKKF (int size);
    ~CKKF();

    CKKF (const CKKF&) = delete;
    CKKF& operator= (const CKKF&) = delete;

    /** First input (N floats). */
    float* GetFirst() noexcept { return first.data(); }
    /** Second input (N floats). */
    float* GetSecond() noexcept { return second.data(); }
    /** Correlates the first `length` (1 .. N/2) samples of both inputs and returns the N-sample result
        (lag 0 at N / 2), or null for a length out of range. [owner thread] Does not allocate. */
    const float* Correlate (int length) noexcept;
    /** N. */
    [[nodiscard]] int GetSize() const noexcept { return size; }

private:
    int size;
    CvmrfCcf_If* correlation = nullptr;
    std::vector<float> first, second, result;
};
} // namespace vmrSPAdapter
