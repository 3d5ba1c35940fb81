#pragma once

class CvmrfFFT_If;

/** A real FFT of size N (a power of two, at least 4) with rectangular window, through the vector-operation
    table. Forward gives the packed spectrum unscaled; Inverse gives N samples of the unscaled inverse, so
    a forward transform scaled by 1/N followed by Inverse returns the input. One thread at a time; only
    creation allocates. */
class CFFT
{
public:
    /** Creates the transform; throws std::bad_alloc when memory cannot be had and
        std::invalid_argument when the table cannot make a transform of this size. [any thread] Allocates. */
    explicit CFFT (int fftLength);
    ~CFFT();

    CFFT (const CFFT&) = delete;
    CFFT& operator= (const CFFT&) = delete;

    /** Packed spectrum (N floats) of in (N floats); out may equal in. [owner thread] Does not allocate. */
    void Forward (float* outPacked, const float* in) noexcept;
    /** N samples of the unscaled inverse of inPacked (N floats). [owner thread] Does not allocate. */
    void Inverse (float* out, const float* inPacked) noexcept;
    /** N. */
    [[nodiscard]] int GetLength() const noexcept { return length; }

private:
    CvmrfFFT_If* fft = nullptr;
    int length = 0;
};
