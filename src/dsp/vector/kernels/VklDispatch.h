#pragma once

#include "dsp/vector/kernels/VklTypes.h"

/** Dispatching modulus of interleaved complex values: runs the implementation in slot vklLevel of its
    six-slot table (slots 0 to 3 the SSE2/SSE3 build, 4 the SSE4.1 build, 5 the AVX build). The level
    stays 0, and every build gives identical results. [any thread] */
vklStatus vklMagnitude (const float* src, float* magOut, int n);

/** Dispatching phase of interleaved complex values, slots as vklMagnitude. [any thread] */
vklStatus vklPhase (const float* src, float* phaseOut, int n);
