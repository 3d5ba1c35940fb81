/*
 * Runs a one-pole recursion whose last output stays in the object, so a signal may arrive in
 * blocks of any size.
 */
#include "dsp/timestretch/SimpleIIRFilter.h"

#include <new>

int CSimpleIIRFilter::CreateInstance (CSimpleIIRFilter*& out, float c)
{
    out = new (std::nothrow) CSimpleIIRFilter (c);
    return out != nullptr ? 0 : 1000001;
}

int CSimpleIIRFilter::DestroyInstance (CSimpleIIRFilter*& p)
{
    delete p;
    p = nullptr;
    return 0;
}

void CSimpleIIRFilter::Process (const float* in, float* out, int n) noexcept
{
    // With c = -0.9 direct is 0.1, and a constant input of 1 settles at 0.1 / (1 - 0.9) = 1.
    const float direct = 1.0f + coefficient;
    for (int i = 0; i < n; ++i)
    {
        previousOutput = direct * in[i] - coefficient * previousOutput + 1e-24f;
        out[i] = previousOutput;
    }
}
