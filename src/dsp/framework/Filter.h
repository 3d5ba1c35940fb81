#pragma once

#include "dsp/vector/Vector.h"

/** A single-precision IIR filter in transposed direct form II, run one sample at a time.

    Coefficients: b (feed-forward b0, b1, ...) and a (feedback a0, a1, ...); after every change of
    coefficients they are scaled so that a0 is 1. The state has getOrder() entries, the order being the
    longer coefficient list's length minus 1; it is zeroed when the order changes and kept otherwise, so
    a change of coefficients of the same order continues the signal. A fresh filter is b = [1], a = [1]
    (order 0, passes its input unchanged).

    Not thread-safe: one thread at a time. Setting coefficients may allocate (vmrfAllocFloat); process
    never allocates. */
class Filter
{
public:
    /** b = [1], a = [1], empty state. Throws std::bad_alloc. [any thread] Allocates. */
    Filter();

    virtual ~Filter();

    Filter (const Filter&) = delete;
    Filter& operator= (const Filter&) = delete;

    /** The order: the larger of the lengths of a and b, minus 1. [any thread] */
    virtual int getOrder() const noexcept;

    /** Filters one sample x and returns y; advances the state by one sample. [any thread] Does not
        allocate. */
    virtual float process (float x) noexcept;

    /** Copies `count` feed-forward coefficients (count 0 leaves b empty), then normalises and resizes the
        state. Throws std::bad_alloc (b is then empty) or std::invalid_argument for a negative count or a
        null pointer with a positive count. [any thread] Allocates when the length changes. */
    void setCoefficientsB (const float* coefficients, int count);

    /** setCoefficientsB with the elements of `coefficients`. */
    void setCoefficientsB (const Vector<float>& coefficients);

    /** The same for the feedback coefficients a. */
    void setCoefficientsA (const float* coefficients, int count);

    /** setCoefficientsA with the elements of `coefficients`. */
    void setCoefficientsA (const Vector<float>& coefficients);

    /** The feed-forward coefficients (read-only view). [any thread] */
    const Vector<float>& getCoefficientsB() const noexcept { return b; }

    /** The feedback coefficients, a0 = 1 once normalised (read-only view). [any thread] */
    const Vector<float>& getCoefficientsA() const noexcept { return a; }

protected:
    /** Divides b and then a by a0 when a is not empty and a0 is not 1. */
    void normalize() noexcept;

    /** Replaces the state by getOrder() zeros when its length differs; keeps it otherwise. Throws
        std::bad_alloc. */
    void resizeState();

private:
    static void assign (Vector<float>& target, const float* coefficients, int count);

    Vector<float> b;
    Vector<float> a;
    Vector<float> state;
};
