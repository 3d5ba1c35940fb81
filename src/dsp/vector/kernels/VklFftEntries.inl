// Real FFT entries of one instruction-set build of the kernel library. Included by VklFft.h once inside
// each build's namespace; no include guard on purpose.
//
// Length N = 2^order. Packed spectrum of N >= 2 floats: [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1),
// Im X(N/2-1)]; N = 1 holds X0 only. Forward Xk = sum x[n] e^(-2 pi i k n / N); the inverse uses
// e^(+2 pi i k n / N) with the missing bins taken as conjugates, so that with vklFFTScaleNone a forward
// transform followed by the inverse returns N times the input.
//
// Every build transforms orders 0 up to vklFFTLastOrder() (29). Errors write no output. [any thread]

/** Largest order this build can transform: 29. */
int vklFFTLastOrder() noexcept;

/** Bytes of spec block, init buffer and work buffer that vklFFTInit and the transforms of `order` need.
    Tests: order below 0 or above 30 (-15), a null output pointer (-8), a flag not 1, 2, 4 or 8 (-16),
    order 30 (-15). The sizes depend on neither flag nor hint; from order 20 (AVX), 19 (SSE4.1) or 18
    (SSE2/SSE3) on, the work buffer no longer grows with N (at most 2 MiB + 32). */
vklStatus vklFFTGetSize (int order, int flag, int hint, int* specSize, int* initBufferSize,
                         int* workBufferSize) noexcept;

/** Builds the specification record and its tables in `specMemory` (specSize bytes of any alignment)
    and stores its address in *out. `initBuffer` (initBufferSize bytes) is scratch during the call and
    may be null when get-size reports 0. Tests: null out (-8), order outside 0..29 (-15), null specMemory (-8), bad flag (-16, record left with identifier 0), missing init buffer from
    order 11 (-8, *out not written). Does not allocate. */
vklStatus vklFFTInit (vklFFTSpec** out, int order, int flag, int hint, void* specMemory,
                      void* initBuffer) noexcept;

/** Packed spectrum of the N samples at src into dst (N floats each; src may equal dst; any float
    alignment). `workBuffer` (workBufferSize bytes, any alignment) may be null, in which case a transform
    that needs one allocates it for the call (-9 when that fails). Tests: null spec (-8), identifier not 6
    (-17), null src or dst (-8). Never writes src when it differs from dst. */
vklStatus vklFFTForward (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept;

/** N real samples for the packed spectrum at src into dst; same arguments, tests and buffers as
    vklFFTForward. Does not change its input. */
vklStatus vklFFTInverse (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept;
