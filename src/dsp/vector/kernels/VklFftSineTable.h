#pragma once

/** sin(2 pi k / 1024) for k = 0 .. 256, each the correctly rounded float (the last exactly 1.0): the
    quarter-wave table from which the real FFT takes its twiddles for orders up to 10. */
extern const float vklFFTSineTable1024[257];
