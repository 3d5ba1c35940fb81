#pragma once

#include "dsp/vector/Vector.h"

namespace velmora
{
/** A window as a function: fills the given vector with the window's values; the window's length is the
    vector's size, which the function does not change. Compared by function pointer; parameter
    declarations refuse a null one. */
using WindowFunction = void (*) (Vector<float>& window);

/** The Hann window without its zero end points: sample j of N is 0.5 · (1 − cos (2π · (j + 1) / (N + 1))),
    computed in single precision. Symmetric, never 0, largest at the centre (1 exactly for odd N).
    [any thread] No allocation. */
void hannWindow (Vector<float>& window);

/** The rectangular window: every sample 1. A vector without samples is left unchanged. [any thread] No
    allocation. */
void rectangularWindow (Vector<float>& window);
} // namespace velmora
