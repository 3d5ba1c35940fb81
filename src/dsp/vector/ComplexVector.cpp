#include "dsp/vector/ComplexVector.h"

#include "dsp/vector/VectorOperations.h"
#include "dsp/vector/kernels/VklDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
// An uninitialised block of 2n floats; 2n is formed in size_t so that no count that fits an int can wrap.
float* allocateElements (int numComplex)
{
    if (numComplex < 0 || static_cast<std::size_t> (numComplex) * 2 > static_cast<std::size_t> (2147483647))
        throw std::bad_alloc();

    vmrfInitDispatch (-1);
    return vmrfAllocFloat (2 * numComplex);
}
} // namespace

ComplexVector::ComplexVector (int size)
{
    resize (size);
}

ComplexVector::ComplexVector (const ComplexVector& other)
{
    if (other.ownedBlock == nullptr)
    {
        viewElements (other.re, other.numElements);
        return;
    }

    float* block = allocateElements (other.numElements);
    std::memcpy (block, other.re, static_cast<std::size_t> (other.numElements) * 2 * sizeof (float));
    ownedBlock = block;
    viewElements (block, other.numElements);
}

ComplexVector::ComplexVector (ComplexVector&& other) noexcept
{
    swapWith (other);
}

ComplexVector& ComplexVector::operator= (const ComplexVector& other)
{
    if (this != &other)
    {
        ComplexVector copy (other);
        swapWith (copy);
    }
    return *this;
}

ComplexVector& ComplexVector::operator= (ComplexVector&& other) noexcept
{
    if (this != &other)
    {
        release();
        swapWith (other);
    }
    return *this;
}

ComplexVector::~ComplexVector()
{
    release();
}

void ComplexVector::resize (int size)
{
    release();
    if (size == 0)
        return;

    ownedBlock = allocateElements (size);
    vmrfZero (ownedBlock, 2 * size);
    viewElements (ownedBlock, size);
}

ComplexVector::Section ComplexVector::getSection (int start, int length) const noexcept
{
    return Section (*this, start, length);
}

ComplexVector::Element<float> ComplexVector::getElementPointers (int k) const noexcept
{
    return { re + 2 * k, im + 2 * k };
}

void ComplexVector::getMagnitude (Vector<float>& out) const noexcept
{
    const int count = std::min (numElements, out.size);
    if (count > 0)
        vklMagnitude (re, out.data, count);
}

void ComplexVector::getPhase (Vector<float>& out) const noexcept
{
    const int count = std::min (numElements, out.size);
    if (count > 0)
        vklPhase (re, out.data, count);
}

std::pair<float, float> ComplexVector::weightedSum (const Vector<float>& weights) const noexcept
{
    const int count = std::min (numElements, weights.size);
    float sumRe = 0.0f;
    float sumIm = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const float weightedRe = weights.data[k] * re[2 * k];
        const float weightedIm = weights.data[k] * im[2 * k];
        sumRe += weightedRe;
        sumIm += weightedIm;
    }
    return { sumRe, sumIm };
}

void ComplexVector::setPolar (const Vector<float>& magnitude, const Vector<float>& phase) noexcept
{
    const int count = std::min ({ numElements, magnitude.size, phase.size });
    for (int k = 0; k < count; ++k)
    {
        const float angle = phase.data[k];
        const float radius = magnitude.data[k];
        re[2 * k] = std::cos (angle) * radius;
        im[2 * k] = std::sin (angle) * radius;
    }
}

void ComplexVector::setFromPackedSpectrum (const float* packed) noexcept
{
    const int n = numElements;
    if (n < 2)
        return;

    std::memmove (re, packed, static_cast<std::size_t> (2 * n - 2) * sizeof (float));
    re[2 * (n - 1)] = im[0]; // the Nyquist value travelled in element 0's imaginary place
    im[2 * (n - 1)] = 0.0f;
    im[0] = 0.0f;
}

void ComplexVector::getPackedSpectrum (float* packed) const noexcept
{
    const int n = numElements;
    if (n < 2)
        return;

    const float nyquist = re[2 * (n - 1)];
    std::memmove (packed, re, static_cast<std::size_t> (2 * n - 2) * sizeof (float));
    packed[1] = nyquist;
}

void ComplexVector::release() noexcept
{
    numElements = 0;
    re = nullptr;
    im = nullptr;
    if (ownedBlock != nullptr)
    {
        vmrfFree (ownedBlock);
        ownedBlock = nullptr;
    }
}

void ComplexVector::swapWith (ComplexVector& other) noexcept
{
    std::swap (numElements, other.numElements);
    std::swap (re, other.re);
    std::swap (im, other.im);
    std::swap (ownedBlock, other.ownedBlock);
}

void ComplexVector::viewElements (float* firstRealPart, int length) noexcept
{
    numElements = length;
    re = firstRealPart;
    im = firstRealPart != nullptr ? firstRealPart + 1 : nullptr;
}

ComplexVector::Section::Section (const ComplexVector& source, int start, int length) noexcept
{
    viewElements (source.re != nullptr ? source.re + 2 * start : nullptr, length);
}

ComplexVector::Section::~Section() = default;
