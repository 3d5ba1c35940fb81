#pragma once

/** First-order FIR filter y[n] = (1 - |c|) x[n] + c x[n-1] with its one-sample state carried across
    calls (0 at creation). With c = -0.5 it is a scaled first difference. One thread at a time. */
class CSimpleFIRFilter
{
public:
    /** Creates a filter with coefficient c; out is null first. 0, or 1000001 when it cannot be allocated.
        [any thread] Allocates. */
    static int CreateInstance (CSimpleFIRFilter*& out, float c);
    /** Deletes p (may be null) and sets it to null; 0. [any thread] */
    static int DestroyInstance (CSimpleFIRFilter*& p);

    /** Filters n samples of in into out (may be the same array). [owner thread] Does not allocate. */
    void Process (const float* in, float* out, int n) noexcept;
    /** State back to 0. */
    void Reset() noexcept { previousInput = 0.0f; }

private:
    explicit CSimpleFIRFilter (float c) noexcept : coefficient (c) {}

    float coefficient;
    float previousInput = 0.0f;
};
