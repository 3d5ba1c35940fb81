#pragma once

/** Error codes of the kernel library's floating-point error hook. */
enum : int
{
    vklFpOverflow = 12,
    vklFpUnderflow = 17,
    vklFpDivideByZero = 18,
    vklFpInvalid = 19
};

/** Raises the floating-point exception of `code` by an operation whose result is discarded: 12 overflow,
    17 underflow, 18 divide-by-zero, 19 invalid operation; other codes do nothing. The remaining arguments
    name the failing element for diagnostics and are not used. A trap fires if the caller unmasked the
    exception. [any thread] */
void vklRaiseFpException (int code, int index, const float* src1, const float* src2, float* dst1, float* dst2,
                          const char* name);
