#pragma once

/** Portable single-precision real FFT: a half-length complex FFT (bit-reversal by table, radix-4 passes
    with a final radix-2 pass when log2 (n/2) is odd) and a split pass that turns its result into the real
    spectrum. Serves the generic level's FFT class; runs anywhere, no instruction-set code.

    Forward (direction 1): a holds n real samples; afterwards it holds the packed real spectrum
        [R0, R(n/2), R1, I1, ..., R(n/2-1), I(n/2-1)],  X[k] = sum of a[j] e^(-2 pi i j k / n), unscaled.
    Inverse (direction -1): a holds such a packed spectrum; afterwards a[j] = (n/2) x[j], where x is the
        signal whose forward transform the spectrum is (half the unnormalised inverse DFT).

    n is a power of two, at least 4. The tables live in the caller's arrays and are built by the first
    call that needs them:
    - ip: at least (int) sqrt (n/2) + 2 ints; ip[0] = 0 before the first call. ip[0] and ip[1] hold the
      lengths of the twiddle and cosine parts of w, ip[2 ..] is the bit-reversal work area.
    - w: at least n/2 floats (twiddle table of n/4 floats, then cosine table of n/4 floats).
    Calls with the same arrays must not overlap (the first one writes the tables). Other than that any
    thread; allocates nothing; latency none. */
void vmrfRealFft (int n, int direction, float* a, int* ip, float* w) noexcept;
