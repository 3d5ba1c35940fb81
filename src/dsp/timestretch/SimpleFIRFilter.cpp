/*
 * Blends each sample with the input before it, which the object keeps so that consecutive blocks
 * join without a seam.
 */
#include "dsp/timestretch/SimpleFIRFilter.h"

#include <cmath>
#include <new>

int CSimpleFIRFilter::CreateInstance (CSimpleFIRFilter*& out, float c)
{
    out = new (std::nothrow) CSimpleFIRFilter (c);
    return out != nullptr ? 0 : 1000001;
}

int CSimpleFIRFilter::DestroyInstance (CSimpleFIRFilter*& p)
{
    delete p;
    p = nullptr;
    return 0;
}

void CSimpleFIRFilter::Process (const float* in, float* out, int n) noexcept
{
    const float direct = 1.0f - std::fabs (coefficient);
    for (int i = 0; i < n; ++i)
    {
        // Read before out[i] is written, so filtering in place still sees the original input.
        const float x = in[i];
        out[i] = direct * x + coefficient * previousInput;
        previousInput = x;
    }
}
