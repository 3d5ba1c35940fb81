// Wrappers of one kernel-library build for the vector-operation table. Included by
// SimdVectorOperations.cpp inside one namespace per build, after `namespace kernels = vkl::<build>;`;
// no include guard on purpose.
//
// The wrappers reorder arguments (the kernels take the sources first and the count before the outputs)
// and drop the kernels' statuses, which the table does not report: with a count below the kernel's
// minimum the kernel writes nothing, and neither does the wrapper.

void zeroWrapper (float* p, int n)
{
    kernels::vklZero (p, n);
}

void maxIndexWrapper (const float* src, float* maxOut, int* indexOut, int n)
{
    kernels::vklMaxIndex (src, n, maxOut, indexOut);
}

void minIndexWrapper (const float* src, float* minOut, int* indexOut, int n)
{
    kernels::vklMinIndex (src, n, minOut, indexOut);
}

void meanWrapper (const float* src, float* out, int n)
{
    kernels::vklMean (src, n, out, 1);
}

void stdDevWrapper (const float* src, float* out, int n)
{
    kernels::vklStdDev (src, n, out, 1);
}

void rmsWrapper (const float* src, float* out, int n)
{
    // Without a norm (n < 1) there is nothing to scale: out stays as it was.
    float norm = 0.0f;
    if (kernels::vklNormL2 (src, n, &norm) == vklStsOk)
        *out = norm / std::sqrt (static_cast<float> (n));
}

void maxElementwiseWrapper (float* dst, const float* src, int n)
{
    kernels::vklMaxElementwise (src, dst, n);
}

void addWrapper (float* dst, const float* src, int n)
{
    kernels::vklAdd (src, dst, n);
}

void addConstantWrapper (float* dst, float c, int n)
{
    kernels::vklAddConstant (c, dst, n);
}

void subWrapper (float* dst, const float* src, int n)
{
    kernels::vklSub (src, dst, n);
}

void mulWrapper (float* dst, const float* src, int n)
{
    kernels::vklMul (src, dst, n);
}

void mulConstantWrapper (float* dst, float c, int n)
{
    kernels::vklMulConstant (c, dst, n);
}

void divWrapper (float* dst, const float* src, int n)
{
    kernels::vklDiv (src, dst, n);
}

void mulAddWrapper (float* dst, const float* a, const float* b, int n)
{
    kernels::vklMulAdd (a, b, dst, n);
}

void absWrapper (float* p, int n)
{
    kernels::vklAbs (p, n);
}

void expWrapper (float* p, int n)
{
    kernels::vklExp (p, n);
}

void sqrtWrapper (float* p, int n)
{
    kernels::vklSqrt (p, n);
}

void logFloorWrapper (float* p, float floor, float replacement, int n)
{
    kernels::vklThresholdLessThan (p, n, floor, replacement);
    kernels::vklLn (p, n);
}

void dotWrapper (const float* a, const float* b, float* out, int n)
{
    kernels::vklDot (a, b, n, out);
}

void thresholdLessThanWrapper (float* p, float level, float value, int n)
{
    kernels::vklThresholdLessThan (p, n, level, value);
}

void thresholdGreaterThanWrapper (float* p, float level, float value, int n)
{
    kernels::vklThresholdGreaterThan (p, n, level, value);
}

void complexAddWrapper (float* dst, const float* src, int n)
{
    if (n > 0)
        kernels::vklAdd (src, dst, 2 * n);
}

void complexMulWrapper (float* dst, const float* src, int n)
{
    if (n > 0)
        kernels::vklMulPacked (src, dst, 2 * n);
}

// Magnitude and phase: bin 0 is the real R0 (its pair holds R(N/2) in place of an imaginary part), so it
// is handled here and the kernel runs over the complex bins 1 .. n-1. The spectrum is only read, also
// when out is the spectrum itself: the kernel writes out[k] after reading bin k, and out[k] lies below
// every bin it has not read yet.
void phaseWrapper (float* out, const float* packed, int n)
{
    if (n < 1)
        return;
    if (n > 1)
        kernels::vklPhase (packed + 2, out + 1, n - 1);
    out[0] = kPi;
}

void magnitudeWrapper (float* out, const float* packed, int n)
{
    if (n < 1)
        return;
    const float binZero = packed[0];
    if (n > 1)
        kernels::vklMagnitude (packed + 2, out + 1, n - 1);
    out[0] = clearSignBit (binZero);
}

void sinCosWrapper (float* sinOut, float* cosOut, const float* x, int n)
{
    kernels::vklSinCos (x, sinOut, cosOut, n);
}

/** The build's wrappers over the slots they serve; the other slots keep what `table` held. */
void installKernelWrappers (vmrfOperationTable& table) noexcept
{
    table.vmrfZero = zeroWrapper;
    table.vmrfMaxIndex = maxIndexWrapper;
    table.vmrfMinIndex = minIndexWrapper;
    table.vmrfMean = meanWrapper;
    table.vmrfStdDev = stdDevWrapper;
    table.vmrfRms = rmsWrapper;
    table.vmrfMaxElementwise = maxElementwiseWrapper;
    table.vmrfAdd = addWrapper;
    table.vmrfAddC = addConstantWrapper;
    table.vmrfSub = subWrapper;
    table.vmrfMul = mulWrapper;
    table.vmrfMulC = mulConstantWrapper;
    table.vmrfDiv = divWrapper;
    table.vmrfMulAdd = mulAddWrapper;
    table.vmrfAbs = absWrapper;
    table.vmrfExp = expWrapper;
    table.vmrfSqrt = sqrtWrapper;
    table.vmrfLogFloor = logFloorWrapper;
    table.vmrfDot = dotWrapper;
    table.vmrfThresholdLT = thresholdLessThanWrapper;
    table.vmrfThresholdGT = thresholdGreaterThanWrapper;
    table.vmrfComplexAdd = complexAddWrapper;
    table.vmrfComplexMul = complexMulWrapper;
    table.vmrfPhase = phaseWrapper;
    table.vmrfMagnitude = magnitudeWrapper;
    table.vmrfSinCos = sinCosWrapper;
}
