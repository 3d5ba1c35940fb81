// Entries of one instruction-set build of the kernel library. Included by VklKernels.h once inside each
// build's namespace; no include guard on purpose.
//
// Common contract: float32 arrays at any 4-byte aligned address, counts of at least 1 and below 2^29;
// pointers are checked before counts; errors write nothing, warnings come with every result written.
// All entries are reentrant, never throw and never allocate. [any thread]

// ---- Second-level kernels: valid pointers and n >= 1 assumed, no checks of their own ----

/** acc[i] += a[i] * b[i] with the product rounded before the addition (no fused multiply-add). Non-zero
    prefetch distances (bytes) prefetch that far ahead on each stream (AVX build only). */
void vklMulAddKernel (const float* a, const float* b, float* acc, int n, int prefetchA, int prefetchB,
                      int prefetchAcc) noexcept;

/** dst[i] = dividend[i] / divisor[i] through a refined approximate reciprocal (exact division for lanes
    whose divisor or quotient is out of the approximation's range). A zero divisor gives +-inf with the
    dividend's sign, or the quiet NaN 0x7FC00000 for a zero or NaN dividend. Returns 1 when a zero divisor
    was met, else 0. dst may equal dividend. */
int vklDivKernel (const float* divisor, const float* dividend, float* dst, int n) noexcept;

/** dst[i] = square root of src[i] through a refined approximate reciprocal square root (exact roots for
    zero, negative, subnormal, infinite and NaN inputs). Returns non-zero when an input was below zero.
    Changes the thread's SSE control register for the call and restores it (exception flags: see the
    source). dst may equal src. */
int vklSqrtKernel (const float* src, float* dst, int n) noexcept;

/** Sum of src rounded to float: hint 1 blocked single-precision partial sums carried into double,
    any other hint double precision throughout. */
float vklSumKernel (const float* src, int n, int hint) noexcept;

/** Sum with single-precision partial sums over blocks (8192 elements in the AVX build, 32768 in the
    four-lane builds) carried into a double total, into *out. */
void vklSumBlocked (const float* src, int n, double* out) noexcept;

/** Sum with every element widened to double, into *out. */
void vklSumDouble (const float* src, int n, double* out) noexcept;

/** Largest of n floats into *maxOut (which NaN input wins is not settled). */
void vklMaxKernel (const float* src, int n, float* maxOut) noexcept;

/** Smallest of n floats into *minOut (which NaN input wins is not settled). */
void vklMinKernel (const float* src, int n, float* minOut) noexcept;

/** Copies `bytes` bytes from src to dst, which must not overlap. -8 for a null pointer, -6 for bytes < 1. */
vklStatus vklCopy (const void* src, void* dst, int bytes) noexcept;

// ---- Entries ----

/** srcDst[i] += a[i] * b[i], product rounded first; prefetches when the arrays exceed 32768 bytes. */
vklStatus vklMulAdd (const float* a, const float* b, float* srcDst, int n) noexcept;

/** srcDst[i] /= divisor[i]; 6 (vklStsDivByZero) when a divisor was +-0, with every quotient written. */
vklStatus vklDiv (const float* divisor, float* srcDst, int n) noexcept;

/** Square root in place; 3 (vklStsSqrtOfNegative) when an input was below zero (its root is a NaN). */
vklStatus vklSqrt (float* srcDst, int n) noexcept;

/** *out = mean of src: the kernel sum for `hint` divided by n in double precision, rounded to float. */
vklStatus vklMean (const float* src, int n, float* out, int hint) noexcept;

// ---- Real-vector entries ----

/** dst[i] = +0.0. Fills above 2 MiB that exceed the largest cache (512 KiB and the leaf-2 cache size in
    the four-lane builds) use streaming stores so the working set stays cached. */
vklStatus vklZero (float* dst, int n) noexcept;

/** Every element that does not compare >= level (NaNs included) becomes value. */
vklStatus vklThresholdLessThan (float* srcDst, int n, float level, float value) noexcept;

/** Every element > level becomes value; NaNs stay. */
vklStatus vklThresholdGreaterThan (float* srcDst, int n, float level, float value) noexcept;

/** srcDst[i] += c; nothing is written when c compares equal to 0. */
vklStatus vklAddConstant (float c, float* srcDst, int n) noexcept;

/** srcDst[i] *= c; nothing is written when c compares equal to 1; c == 0 zero-fills (NaNs and
    infinities become +0.0 too). */
vklStatus vklMulConstant (float c, float* srcDst, int n) noexcept;

/** srcDst[i] += src[i]. */
vklStatus vklAdd (const float* src, float* srcDst, int n) noexcept;

/** srcDst[i] -= src[i]. */
vklStatus vklSub (const float* src, float* srcDst, int n) noexcept;

/** srcDst[i] *= src[i]. */
vklStatus vklMul (const float* src, float* srcDst, int n) noexcept;

/** Clears the sign bit of every element (NaNs included). */
vklStatus vklAbs (float* srcDst, int n) noexcept;

/** magOut[i] = modulus of the interleaved complex value i of src: one Newton step from the approximate
    reciprocal square root, exact (double precision) where the squared modulus leaves the normal range. */
vklStatus vklMagnitude (const float* src, float* magOut, int n) noexcept;

/** e^x in place, [3/3] Pade approximant; +0.0 at or below -87.3365021, +inf above ln(FLT_MAX), positive
    NaNs give 0x7FC00000. */
vklStatus vklExp (float* srcDst, int n) noexcept;

/** Natural logarithm in place: +0.0 gives -inf, inputs with the sign bit set give 0xFFC00000, +inf gives
    +inf, positive NaNs come back quiet. 7 (vklStsLnOfZero) or 8 (vklStsLnOfNegative) after the kind of the
    first zero or sign-set input. */
vklStatus vklLn (float* srcDst, int n) noexcept;

/** *out = sample standard deviation (divisor n - 1) from the sums of x and x^2; n < 2 gives -6; a
    non-positive or NaN variance gives 0. hint 1: single-precision partial sums, else double. */
vklStatus vklStdDev (const float* src, int n, float* out, int hint) noexcept;

/** *maxOut = largest element, *indexOut = lowest index holding it; a null indexOut writes only the value. */
vklStatus vklMaxIndex (const float* src, int n, float* maxOut, int* indexOut) noexcept;

/** *minOut = smallest element, *indexOut = lowest index holding it; a null indexOut writes only the value. */
vklStatus vklMinIndex (const float* src, int n, float* minOut, int* indexOut) noexcept;

/** srcDst[i] = src[i] where src[i] > srcDst[i]; a NaN on either side leaves srcDst[i]. */
vklStatus vklMaxElementwise (const float* src, float* srcDst, int n) noexcept;

/** phaseOut[i] = angle of the interleaved complex value i of src in [-pi, pi], rational atan. */
vklStatus vklPhase (const float* src, float* phaseOut, int n) noexcept;

/** *out = sum of a[i] * b[i] with single-precision partial sums. */
vklStatus vklDot (const float* a, const float* b, int n, float* out) noexcept;

/** srcDst = srcDst x src as packed real spectra of n floats ([R0, R(N/2), re1, im1, ...]; odd n has only
    R0 in front). */
vklStatus vklMulPacked (const float* src, float* srcDst, int n) noexcept;

/** *out = square root of the sum of src[i]^2, summed in single precision. */
vklStatus vklNormL2 (const float* src, int n, float* out) noexcept;

// ---- Sine and cosine ----

/** sinOut[i], cosOut[i] of x[i], within about half an ulp (double-precision evaluation rounded once;
    exact reduction for large arguments). The outputs must not overlap x or each other. +-inf gives the
    NaN 0xFFC00000 in both outputs, raises invalid through vklRaiseFpException and returns 19; NaNs give
    NaNs without a warning. The AVX build tests n before the pointers, the four-lane builds the pointers
    first; the four-lane builds clear flush-to-zero, denormals-are-zero and directed rounding for the call. */
vklStatus vklSinCos (const float* x, float* sinOut, float* cosOut, int n) noexcept;
