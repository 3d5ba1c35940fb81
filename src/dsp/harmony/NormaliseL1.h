#pragma once

#include "dsp/vector/Vector.h"

/** Divides every element of `values` by the sum of the absolute values of all elements (the sum is
    accumulated in double precision, the factor 1 / sum applied in single precision). A zero sum is not
    guarded against: callers test first where it can be zero. [any thread] Does not allocate. */
void normaliseL1 (Vector<float>& values) noexcept;
