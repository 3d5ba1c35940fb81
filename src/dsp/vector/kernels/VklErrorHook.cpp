/*
 * Provokes a chosen floating-point exception by carrying out double arithmetic that causes it and
 * discarding the result.
 */
#include "dsp/vector/kernels/VklErrorHook.h"

#include <cfloat>

void vklRaiseFpException (int code, int index, const float* src1, const float* src2, float* dst1, float* dst2,
                          const char* name)
{
    (void) index;
    (void) src1;
    (void) src2;
    (void) dst1;
    (void) dst2;
    (void) name;

    // volatile keeps the compiler from folding the operation away at compile time.
    volatile double operand = 0.0;
    volatile double result = 0.0;
    switch (code)
    {
        case vklFpOverflow: operand = DBL_MAX; result = operand * operand; break;
        // DBL_MIN squared is about 5e-616, far below the smallest subnormal double, so the product
        // cannot be represented and underflows.
        case vklFpUnderflow: operand = DBL_MIN; result = operand * operand; break;
        case vklFpDivideByZero: operand = 0.0; result = 1.0 / operand; break;
        case vklFpInvalid: operand = 0.0; result = operand / operand; break;
        default: break;
    }
    (void) result;
}
