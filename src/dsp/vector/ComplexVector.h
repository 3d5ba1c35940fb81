#pragma once

#include "dsp/vector/Vector.h"

#include <utility>

/** A counted array of complex floats stored interleaved (re, im, re, im, ...): the spectrum type of the
    signal-processing code. Element k has its real part at re[2k] and its imaginary part at im[2k]; im is
    always re + 1, so the kernels see two floats per element at unit stride.

    A complex vector owns its block (allocated with vmrfAllocFloat, 2 · size floats, zeroed) or views
    someone else's (see Section). The one-sided spectrum of an N-point real FFT is a complex vector of
    N/2 + 1 elements (bins 0 .. N/2, zero imaginary parts at bins 0 and N/2); setFromPackedSpectrum and
    getPackedSpectrum convert from and to the packed layout [R0, R(N/2), R1, I1, ..., R(N/2-1), I(N/2-1)]
    that the real FFTs use.

    Copying an owning vector copies its elements into a new block; copying a view gives another view;
    moving hands the block over and leaves the source empty. No copy ever shares an owned block.

    Methods do not check indices or lengths beyond what their comments say. Not thread-safe: one thread
    at a time. Only the sized constructor, resize and copies of owning vectors allocate. */
class ComplexVector
{
public:
    /** Reference to one element: the addresses of its real and imaginary parts. */
    template <typename T>
    struct Element
    {
        T* re = nullptr;
        T* im = nullptr;
    };

    class Section;

    /** An empty vector (size 0, all pointers null). [any thread] */
    ComplexVector() noexcept = default;

    /** An owning vector of `size` zero elements; 0 gives the empty vector. Throws std::bad_alloc when
        size is negative or the memory cannot be had. [any thread] Allocates. */
    explicit ComplexVector (int size);

    /** A copy: a new block with the same elements when `other` owns its block, else another view of the
        same elements. Throws std::bad_alloc. [any thread] Allocates for an owning source. */
    ComplexVector (const ComplexVector& other);

    /** Takes over other's block and ownership; other becomes empty. [any thread] */
    ComplexVector (ComplexVector&& other) noexcept;

    /** Becomes a copy of `other` as the copy constructor makes it; on std::bad_alloc this vector is left
        unchanged. [any thread] Allocates for an owning source. */
    ComplexVector& operator= (const ComplexVector& other);

    /** Frees an owned block, then takes over other's; other becomes empty. [any thread] */
    ComplexVector& operator= (ComplexVector&& other) noexcept;

    /** Frees the owned block, if any. [any thread] */
    virtual ~ComplexVector();

    /** Drops the contents (freeing an owned block) and makes this an owning vector of `size` zero
        elements, also when it was a view; 0 leaves it empty. On std::bad_alloc the vector is left empty.
        [any thread] Allocates. */
    void resize (int size);

    /** Number of complex elements. [any thread] */
    [[nodiscard]] int size() const noexcept { return numElements; }

    /** A view of elements start .. start + length - 1; no bounds check. Writing through the view writes
        this vector's elements. [any thread] */
    [[nodiscard]] Section getSection (int start, int length) const noexcept;

    /** The addresses of the real and imaginary parts of element k; no bounds check. [any thread] */
    [[nodiscard]] Element<float> getElementPointers (int k) const noexcept;

    /** out.data[k] = |element k| for k below min (size, out.size), in one kernel call (one Newton step on
        an approximate reciprocal square root, within a few units in the last place). [any thread] */
    void getMagnitude (Vector<float>& out) const noexcept;

    /** out.data[k] = atan2 (im, re) of element k in radians, [-pi, pi], for k below min (size, out.size),
        in one kernel call. [any thread] */
    void getPhase (Vector<float>& out) const noexcept;

    /** {sum of w[k] · re[k], sum of w[k] · im[k]} over k below min (size, weights.size), accumulated in
        float in index order. [any thread] */
    [[nodiscard]] std::pair<float, float> weightedSum (const Vector<float>& weights) const noexcept;

    /** Element k = magnitude[k] · (cos (phase[k]), sin (phase[k])) in single precision, for k below the
        smallest of the three sizes. For |phase| <= 8192 each part is evaluated in double precision (four or
        eight elements at a time) and rounded once, within about half a unit in the last place; beyond that, and
        for infinities and NaNs, the C library's single-precision cos and sin. [any thread] */
    void setPolar (const Vector<float>& magnitude, const Vector<float>& phase) noexcept;

    /** Fills this vector of n = N/2 + 1 elements from the packed spectrum of an N-point real FFT
        (N = 2n - 2 floats at `packed`): bins 0 .. N/2, zero imaginary parts at bins 0 and N/2. A copy, no
        arithmetic; vectors of fewer than 2 elements are left unchanged. [any thread] */
    void setFromPackedSpectrum (const float* packed) noexcept;

    /** The inverse of setFromPackedSpectrum: writes the N = 2n - 2 floats of the packed spectrum (the
        imaginary parts of bins 0 and N/2 are dropped); nothing for fewer than 2 elements. [any thread] */
    void getPackedSpectrum (float* packed) const noexcept;

    float* re = nullptr; ///< real part of element 0 (stride two floats)
    float* im = nullptr; ///< imaginary part of element 0: always re + 1 (null when empty)

protected:
    int numElements = 0;        ///< number of complex elements
    float* ownedBlock = nullptr; ///< the block this vector allocated, or null for a view or an empty vector

private:
    void release() noexcept;
    void swapWith (ComplexVector& other) noexcept;
    void viewElements (float* firstRealPart, int length) noexcept;
};

/** A non-owning view of a run of another complex vector's elements. It must not outlive the storage it
    views; destroying it frees nothing. Copies are views of the same elements. [any thread] Nothing
    allocates. */
class ComplexVector::Section : public ComplexVector
{
public:
    /** A view of elements start .. start + length - 1 of `source`; no bounds check. */
    Section (const ComplexVector& source, int start, int length) noexcept;

    Section (const Section&) = default;
    Section (Section&&) noexcept = default;
    Section& operator= (const Section&) = default;
    Section& operator= (Section&&) noexcept = default;

    ~Section() override;
};
