#pragma once

// Loops over SLEEF's eight-lane AVX functions, compiled in their own source with -mavx so nothing else in
// the benchmark is built for AVX. n must be a multiple of 8.

namespace vklbench
{
void sleefSinCosU10 (const float* x, float* sinOut, float* cosOut, int n);
void sleefSinCosU35 (const float* x, float* sinOut, float* cosOut, int n);
void sleefExpU10 (const float* x, float* out, int n);
void sleefLnU10 (const float* x, float* out, int n);
void sleefLnU35 (const float* x, float* out, int n);
} // namespace vklbench
