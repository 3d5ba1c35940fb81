/*
 * Runs SLEEF's AVX sine/cosine, exp and ln over float arrays, one register of eight floats per
 * step. Loads and stores are the unaligned kind, so the pointers need no special alignment.
 */
#include "SleefReference.h"

#include <immintrin.h>
#include <sleef.h>

namespace vklbench
{
void sleefSinCosU10 (const float* x, float* sinOut, float* cosOut, int n)
{
    // A step handles eight floats even at the end: n = 12 would run i = 0 and 8 and touch element
    // 15.
    for (int i = 0; i < n; i += 8)
    {
        const auto result = Sleef_sincosf8_u10avx (_mm256_loadu_ps (x + i));
        _mm256_storeu_ps (sinOut + i, result.x);
        _mm256_storeu_ps (cosOut + i, result.y);
    }
}

void sleefSinCosU35 (const float* x, float* sinOut, float* cosOut, int n)
{
    for (int i = 0; i < n; i += 8)
    {
        const auto result = Sleef_sincosf8_u35avx (_mm256_loadu_ps (x + i));
        _mm256_storeu_ps (sinOut + i, result.x);
        _mm256_storeu_ps (cosOut + i, result.y);
    }
}

void sleefExpU10 (const float* x, float* out, int n)
{
    // The load comes before the store, so out may be x itself.
    for (int i = 0; i < n; i += 8)
        _mm256_storeu_ps (out + i, Sleef_expf8_u10avx (_mm256_loadu_ps (x + i)));
}

void sleefLnU10 (const float* x, float* out, int n)
{
    for (int i = 0; i < n; i += 8)
        _mm256_storeu_ps (out + i, Sleef_logf8_u10avx (_mm256_loadu_ps (x + i)));
}

void sleefLnU35 (const float* x, float* out, int n)
{
    for (int i = 0; i < n; i += 8)
        _mm256_storeu_ps (out + i, Sleef_logf8_u35avx (_mm256_loadu_ps (x + i)));
}
} // namespace vklbench
