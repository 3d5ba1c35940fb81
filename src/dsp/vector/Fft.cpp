/*
 * Holds the shared part of an FFT object: its lengths, its analysis window and the check of its
 * creation arguments; no transform is computed here. The constructor only records lengths and
 * type, and the window functions do nothing to the table while its pointer is null. Once it
 * exists, SetWindow fills it from a formula and SetUserWindow from caller values, both keeping
 * windowType in step with the contents.
 */
#include "dsp/vector/Fft.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

bool isPowerOfTwo (int n) noexcept
{
    // Subtracting 1 flips the lowest set bit and those below it, so the AND is 0 only for a single
    // set bit: 8 & 7 = 0, but 12 & 11 = 8.
    return n > 0 && (n & (n - 1)) == 0;
}

// The triangular window's first half, mirrored; squared for type 6.
void fillTriangular (float* w, int length, bool squared) noexcept
{
    const float a = static_cast<float> (length - 1) * 0.5f;
    for (int i = 0; i < length / 2; ++i)
    {
        // Equals i / a, so the outermost samples are 0. Length 4 gives a = 1.5 and the window 0,
        // 0.667, 0.667, 0.
        float value = 1.0f - (a - static_cast<float> (i)) / a;
        if (squared)
            value *= value;
        w[i] = value;
        w[length - 1 - i] = value;
    }
}
} // namespace

// The product is formed unchecked; areFftArgumentsValid is the test that bounds it.
CvmrfFFT_If::CvmrfFFT_If (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : fftLength (blockLengthToUse * zeroPadFactor), blockLength (blockLengthToUse), windowType (windowTypeToUse)
{
}

CvmrfFFT_If::~CvmrfFFT_If()
{
    vmrfFree (window);
    window = nullptr;
}

void CvmrfFFT_If::SetWindow (int type) noexcept
{
    // A rejected call leaves both the table and windowType as they were.
    if (type < vmrfWindowRectangular || type > vmrfWindowUser || window == nullptr)
        return;

    const int length = blockLength;
    const float denominatorPlus = static_cast<float> (length + 1);
    const float denominatorMinus = static_cast<float> (length - 1);

    switch (type)
    {
        case vmrfWindowRectangular:
            for (int i = 0; i < length; ++i)
                window[i] = 1.0f;
            break;
        case vmrfWindowSine:
            // Using i + 1 over length + 1 keeps the end samples above zero, unlike the triangular
            // window.
            for (int i = 0; i < length; ++i)
                window[i] = std::sin (kPi * static_cast<float> (i + 1) / denominatorPlus);
            break;
        case vmrfWindowHann:
            for (int i = 0; i < length; ++i)
                window[i] = 0.5f * (1.0f - std::cos (kTwoPi * static_cast<float> (i + 1) / denominatorPlus));
            break;
        case vmrfWindowHamming:
            for (int i = 0; i < length; ++i)
                window[i] = 0.54f - 0.46f * std::cos (kTwoPi * static_cast<float> (i) / denominatorMinus);
            break;
        case vmrfWindowBlackman:
            for (int i = 0; i < length; ++i)
            {
                const float first = std::cos (kTwoPi * static_cast<float> (i) / denominatorMinus);
                const float second = std::cos (kTwoPi * static_cast<float> (2 * i) / denominatorMinus);
                window[i] = 0.42f - 0.5f * first + 0.08f * second;
            }
            break;
        case vmrfWindowTriangular:
            fillTriangular (window, length, false);
            break;
        case vmrfWindowSquaredTriangular:
            fillTriangular (window, length, true);
            break;
        default: // user window: zeros until the caller provides values
            for (int i = 0; i < length; ++i)
                window[i] = 0.0f;
            break;
    }
    windowType = type;
}

void CvmrfFFT_If::SetUserWindow (const float* values) noexcept
{
    if (window == nullptr)
        return;
    if (values != nullptr)
        std::memcpy (window, values, static_cast<std::size_t> (blockLength) * sizeof (float));
    else
        std::memset (window, 0, static_cast<std::size_t> (blockLength) * sizeof (float));
    // A user window is applied whatever type was current: a rectangular instance would skip it.
    windowType = vmrfWindowUser;
}

// Returns the length even when nothing is copied, so a null buffer serves to ask for the size
// needed.
int CvmrfFFT_If::GetWindow (float* buffer) const noexcept
{
    if (buffer != nullptr && window != nullptr)
        std::memcpy (buffer, window, static_cast<std::size_t> (blockLength) * sizeof (float));
    return blockLength;
}

// Floor of log2 for positive n: 8 and 10 both give 3, while 0 and 1 give 0.
int CvmrfFFT_If::GetOrder (int n) noexcept
{
    int order = 0;
    while ((n >> (order + 1)) != 0)
        ++order;
    return order;
}

void* CvmrfFFT_If::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), 8);
}

void CvmrfFFT_If::operator delete (void* block) noexcept
{
    vmrfFree (block);
}

namespace vmrf
{
bool areFftArgumentsValid (int blockLength, int zeroPadFactor, int windowType) noexcept
{
    if (zeroPadFactor <= 0 || blockLength <= 0 || blockLength % 4 != 0)
        return false;
    if (! isPowerOfTwo (zeroPadFactor) || ! isPowerOfTwo (blockLength))
        return false;
    // Dividing instead of multiplying avoids int overflow; blockLength is already known to be
    // positive here.
    if (zeroPadFactor > vmrfMaxFftLength / blockLength)
        return false;
    return windowType >= vmrfWindowRectangular && windowType <= vmrfWindowUser;
}
} // namespace vmrf
