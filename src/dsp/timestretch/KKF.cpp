#include "dsp/timestretch/KKF.h"

#include "dsp/vector/FftCrossCorrelation.h"
#include "dsp/vector/VectorOperations.h"

#include <stdexcept>

namespace vmrSPAdapter
{
CKKF::CKKF (int sizeToUse) : size (sizeToUse)
{
    vmrfInitDispatch (-1);
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("correlation size must be a power of two");
    first.assign (static_cast<std::size_t> (size), 0.0f);
    second.assign (static_cast<std::size_t> (size), 0.0f);
    result.assign (static_cast<std::size_t> (size), 0.0f);
    if (vmrfCcfCreateInstance (correlation, size / 2, 0) != 0 || correlation == nullptr)
        throw std::invalid_argument ("correlation size not supported");
}

CKKF::~CKKF()
{
    if (correlation != nullptr)
        vmrfCcfDestroyInstance (correlation);
}

const float* CKKF::Correlate (int length) noexcept
{
    if (length < 1 || length > size / 2)
        return nullptr;
    const int lengths[2] = { length, length };
    // The correlation writes 2 length - 1 lags with lag 0 at index length - 1; shift it to N / 2.
    float* out = result.data() + (size / 2 - (length - 1));
    vmrfZero (result.data(), size);
    correlation->Process (out, first.data(), second.data(), lengths);
    // The FFT correlation divides by its transform length N; the analysis compares raw sums.
    vmrfMulC (result.data(), static_cast<float> (size), size);
    return result.data();
}
} // namespace vmrSPAdapter
