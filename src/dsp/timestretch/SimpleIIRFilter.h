#pragma once

/** First-order IIR filter y[n] = (1 + c) x[n] - c y[n-1] + 1e-24 with its state carried across calls
    (0 at creation); the tiny constant keeps the state out of denormals. With c = -0.9 it is a one-pole
    smoother with unit gain at DC. One thread at a time. */
class CSimpleIIRFilter
{
public:
    /** Creates a filter with coefficient c; out is null first. 0, or 1000001 when it cannot be allocated.
        [any thread] Allocates. */
    static int CreateInstance (CSimpleIIRFilter*& out, float c);
    /** Deletes p (may be null) and sets it to null; 0. [any thread] */
    static int DestroyInstance (CSimpleIIRFilter*& p);

    /** Filters n samples of in into out (may be the same array). [owner thread] Does not allocate. */
    void Process (const float* in, float* out, int n) noexcept;
    /** State back to 0. */
    void Reset() noexcept { previousOutput = 0.0f; }

private:
    explicit CSimpleIIRFilter (float c) noexcept : coefficient (c) {}

    float coefficient;
    float previousOutput = 0.0f;
};
