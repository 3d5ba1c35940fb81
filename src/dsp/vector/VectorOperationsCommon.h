#pragma once

// Operations that every level of the vector-operation table shares (no instruction-set specific code),
// and small helpers of the level implementations.

#include <cmath>
#include <cstdint>

namespace vmrf
{
/** Single-precision pi, 2 pi and 1 / (2 pi) of the phase arithmetic. */
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kOneOverTwoPi = 0.15915494f;

/** `value` with its sign bit cleared (NaNs included). [any thread] */
inline float clearSignBit (float value) noexcept
{
    return __builtin_bit_cast (float, __builtin_bit_cast (std::uint32_t, value) & 0x7FFFFFFFu);
}

/** One phase wrapped into (-pi, pi]: x = s + pi; floor (x * -1/(2 pi)) * 2 pi + x + pi, each step rounded
    to float in this order (so -pi and pi both give pi). Every level's vector loop computes the same.
    [any thread] */
inline float wrapPhaseScalar (float phase) noexcept
{
    const float shifted = phase + kPi;
    const float turns = std::floor (shifted * -kOneOverTwoPi);
    const float whole = turns * kTwoPi;
    const float wrapped = whole + shifted;
    return wrapped + kPi;
}

/** Split real (bins 0 .. N/2) and imaginary (bins 1 .. N/2-1, from im[0]) arrays to the packed spectrum of
    an N-point FFT; with N below 4 only the first pair is written, below 2 nothing. [any thread] */
void packSpectrum (float* packed, const float* re, const float* im, int fftLength);

/** The exact inverse of packSpectrum. [any thread] */
void unpackSpectrum (float* re, float* im, const float* packed, int fftLength);

/** acc += a * b as packed spectra of n pairs: the first pair as two real products, then n - 1 complex
    products, each product rounded before its sum. Exactly n pairs are touched. [any thread] */
void complexMulAdd (float* acc, const float* a, const float* b, int n);

/** Flips the sign bits of I1 .. I(N/2-1) of a packed spectrum; with N below 4 nothing changes. */
void conjugateSpectrum (float* packed, int fftLength);

/** Does nothing (slot 27). */
void noOperation();

/** 2k: the position of the real part of bin k in the packed layout (halfLength is not used). */
int realIndex (int k, int halfLength);

/** 2k + 1: the position of the imaginary part of bin k (halfLength is not used). */
int imagIndex (int k, int halfLength);
} // namespace vmrf
