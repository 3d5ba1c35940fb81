/*
 * Converts between split and packed spectra and does arithmetic on the packed form with plain
 * scalar code. The functions keep no state, and those that walk a spectrum treat the first pair
 * apart, since it holds two real bins.
 */
#include "dsp/vector/VectorOperationsCommon.h"

namespace vmrf
{
void packSpectrum (float* packed, const float* re, const float* im, int fftLength)
{
    if (fftLength < 2)
        return;

    // For N = 8 half is 4: re supplies bins 0 to 4 and im bins 1 to 3, so bin 1 lands in packed[2]
    // and packed[3].
    const int half = fftLength / 2;
    packed[0] = re[0];
    packed[1] = re[half];
    for (int k = 1; k < half; ++k)
    {
        packed[2 * k] = re[k];
        packed[2 * k + 1] = im[k - 1];
    }
}

void unpackSpectrum (float* re, float* im, const float* packed, int fftLength)
{
    if (fftLength < 2)
        return;

    const int half = fftLength / 2;
    re[0] = packed[0];
    re[half] = packed[1];
    for (int k = 1; k < half; ++k)
    {
        re[k] = packed[2 * k];
        im[k - 1] = packed[2 * k + 1];
    }
}

void complexMulAdd (float* acc, const float* a, const float* b, int n)
{
    if (n < 1)
        return;

    // Both products are taken before acc is written, so acc may be the same array as a or b.
    const float first = a[0] * b[0];
    const float second = a[1] * b[1];
    acc[0] += first;
    acc[1] += second;
    for (int k = 1; k < n; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        const float arbr = ar * br, aibi = ai * bi, arbi = ar * bi, aibr = ai * br;
        const float productRe = arbr - aibi;
        const float productIm = arbi + aibr;
        acc[2 * k] += productRe;
        acc[2 * k + 1] += productIm;
    }
}

void conjugateSpectrum (float* packed, int fftLength)
{
    // Starting at 1 spares packed[1], the real bin N/2; for N = 8 elements 3, 5 and 7 change sign.
    for (int k = 1; k < fftLength / 2; ++k)
        packed[2 * k + 1] = __builtin_bit_cast (float, __builtin_bit_cast (unsigned, packed[2 * k + 1]) ^ 0x80000000u);
}

void noOperation() {}

int realIndex (int k, int)
{
    return 2 * k;
}

int imagIndex (int k, int)
{
    return 2 * k + 1;
}
} // namespace vmrf
