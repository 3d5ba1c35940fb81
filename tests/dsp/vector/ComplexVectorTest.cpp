// ComplexVector: interleaved storage, views, copies and moves, and the packed real spectrum.

#include "KernelTestSupport.h"
#include "VectorOperationsTestSupport.h"

#include "dsp/vector/ComplexVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace
{
using vkltest::ulpError;
using vmrftest::isAlignedTo;

// An empty vector has size zero and null part pointers, not merely a zero size. The tests hold
// default-built, zero-length, moved-from and failed-resize vectors to this same state.
void expectEmpty (const ComplexVector& v)
{
    EXPECT_EQ (v.size(), 0);
    EXPECT_EQ (v.re, nullptr);
    EXPECT_EQ (v.im, nullptr);
}

// Writes through the pointers the vector hands out, so on a view it changes the parent's storage
// too.
void setElement (ComplexVector& v, int k, float re, float im)
{
    const auto element = v.getElementPointers (k);
    *element.re = re;
    *element.im = im;
}

// Parts are interleaved and im sits one float after re, so both are read with a stride of two:
// element 3 is re[6] and im[6], the latter being re[7].
std::complex<float> elementAt (const ComplexVector& v, int k)
{
    return { v.re[2 * k], v.im[2 * k] };
}

// Element k is (k + 1, -(k + 1)), so no element is zero and no two are equal. A lost, zeroed or
// shifted element therefore shows up in a comparison.
ComplexVector makeCounting (int size)
{
    ComplexVector v (size);
    for (int k = 0; k < size; ++k)
        setElement (v, k, static_cast<float> (k + 1), static_cast<float> (-(k + 1)));
    return v;
}

/** Packed spectrum of the N-point real DFT of x, computed in double precision. */
std::vector<double> packedDft (const std::vector<float>& x)
{
    const int n = static_cast<int> (x.size());
    std::vector<double> packed (x.size());
    // Bins 0 and n / 2 of a real signal have no imaginary part, so the real part of bin n / 2
    // takes the slot beside bin 0. For n = 4 the order is re0, re2, re1, im1. This needs an even
    // n.
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        for (int j = 0; j < n; ++j)
        {
            // Evaluated from left to right in double, so k * j is not formed as an int and the
            // division by n keeps its fraction.
            const double angle = -2.0 * std::numbers::pi * k * j / n;
            re += x[static_cast<std::size_t> (j)] * std::cos (angle);
            im += x[static_cast<std::size_t> (j)] * std::sin (angle);
        }
        if (k == 0)
            packed[0] = re;
        else if (k == n / 2)
            packed[1] = re;
        else
        {
            packed[static_cast<std::size_t> (2 * k)] = re;
            packed[static_cast<std::size_t> (2 * k + 1)] = im;
        }
    }
    return packed;
}

TEST (ComplexVector, ConstructionGivesEmptyOrZeroedInterleavedStorage)
{
    expectEmpty (ComplexVector());
    expectEmpty (ComplexVector (0));

    const ComplexVector v (5);
    ASSERT_EQ (v.size(), 5);
    // This is the interleaving rule the other tests lean on when they read both parts through re
    // alone.
    EXPECT_EQ (v.im, v.re + 1);
    EXPECT_TRUE (isAlignedTo (v.re, vmrf::getAlignmentForLevel (vmrfGetCpuLevel())));
    // Five elements are ten floats, and counting through re covers the imaginary parts as well.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (v.re[i], 0.0f);

    const auto element = v.getElementPointers (3);
    EXPECT_EQ (element.re, v.re + 6);
    EXPECT_EQ (element.im, v.re + 7);

    // A negative size is reported in the same way as an allocation that cannot be met, so callers
    // have one exception type to handle.
    EXPECT_THROW (ComplexVector (-1), std::bad_alloc);
    EXPECT_THROW (ComplexVector (std::numeric_limits<int>::max()), std::bad_alloc); // 2n floats do not fit an int
}

TEST (ComplexVector, SectionsViewTheParentAndFreeNothing)
{
    ComplexVector parent (8);
    {
        // The arguments are the first element and the count. Starting at element 2 means an offset
        // of four floats. The inner scope ends the section and its copies while the parent is
        // still in use.
        const ComplexVector::Section section = parent.getSection (2, 3);
        EXPECT_EQ (section.size(), 3);
        EXPECT_EQ (section.re, parent.re + 4);
        EXPECT_EQ (section.im, section.re + 1);

        // Parent element 3 is section element 1, because the section begins at element 2. The
        // write must be visible through the view without any refresh.
        setElement (parent, 3, 7.0f, -7.0f);
        EXPECT_EQ (elementAt (section, 1), std::complex<float> (7.0f, -7.0f));

        ComplexVector::Section copy (section);
        EXPECT_EQ (copy.re, section.re);
        // Section element 2 is parent element 4, so a write through a copied section also lands in
        // the parent.
        setElement (copy, 2, 1.5f, 2.5f);
        EXPECT_EQ (elementAt (parent, 4), std::complex<float> (1.5f, 2.5f));

        // Going through the base reference selects ComplexVector's own copy constructor instead of
        // Section's. Being a view must therefore survive when the static type no longer says so.
        const ComplexVector& asVector = section;
        const ComplexVector viewCopy (asVector); // a copy of a view is another view
        EXPECT_EQ (viewCopy.re, section.re);
    }
    // The section and both of its copies are gone by now. The parent's values must still be
    // readable, which they would not be if a view had freed the storage.
    EXPECT_EQ (elementAt (parent, 3), std::complex<float> (7.0f, -7.0f));
    EXPECT_EQ (elementAt (parent, 4), std::complex<float> (1.5f, 2.5f));
}

TEST (ComplexVector, CopiesOfOwningVectorsOwnTheirElementsAndMovesHandThemOver)
{
    const ComplexVector original = makeCounting (4);
    ComplexVector copy (original);
    ASSERT_EQ (copy.size(), 4);
    ASSERT_NE (copy.re, original.re);
    EXPECT_EQ (copy.im, copy.re + 1);
    // Changing the copy and then reading the original shows that the two share no elements, beyond
    // having different addresses.
    setElement (copy, 0, 9.0f, 9.0f);
    EXPECT_EQ (elementAt (original, 0), std::complex<float> (1.0f, -1.0f));
    EXPECT_EQ (elementAt (copy, 3), std::complex<float> (4.0f, -4.0f));

    // The target starts with one element, so the assignment has to replace its storage to hold
    // four.
    ComplexVector assigned (1);
    assigned = original;
    ASSERT_NE (assigned.re, original.re);
    EXPECT_EQ (elementAt (assigned, 2), std::complex<float> (3.0f, -3.0f));
    // Self-assignment has to keep the elements. Releasing the old storage before copying from it
    // would lose them here.
    assigned = assigned;
    EXPECT_EQ (elementAt (assigned, 2), std::complex<float> (3.0f, -3.0f));

    // The address is saved first because the move leaves copy.re null. Finding the same address in
    // the new owner proves that the elements were handed over and not copied.
    float* const storage = copy.re;
    ComplexVector moved (std::move (copy));
    expectEmpty (copy);
    EXPECT_EQ (moved.re, storage);

    ComplexVector target (2);
    // The target already owns two elements. After the move it must hold the source's block and its
    // size of four, and the source must be empty.
    target = std::move (moved);
    expectEmpty (moved);
    EXPECT_EQ (target.re, storage);
    EXPECT_EQ (target.size(), 4);
}

TEST (ComplexVector, ResizeOfAViewAllocatesAndLeavesTheViewedStorageAlone)
{
    ComplexVector parent = makeCounting (6);
    ComplexVector::Section section = parent.getSection (1, 2);
    // The view covers two elements, and five would run over the parent's elements from index 1
    // onwards. The section has to move to storage of its own instead of writing there.
    section.resize (5);
    ASSERT_EQ (section.size(), 5);
    EXPECT_NE (section.re, parent.re + 2);
    // Resizing does not carry old values over: the section showed elements 2 and 3 of the counting
    // pattern before, and now holds zeros throughout.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (section.re[i], 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (elementAt (parent, k), std::complex<float> (static_cast<float> (k + 1), static_cast<float> (-(k + 1))));

    // Shrinking clears as well. Element 2 held (3, -3) and still exists after the resize, but
    // reads as zero.
    parent.resize (3);
    EXPECT_EQ (parent.size(), 3);
    EXPECT_EQ (elementAt (parent, 2), std::complex<float> (0.0f, 0.0f));
    parent.resize (0);
    expectEmpty (parent);

    ComplexVector failing (4);
    // A resize that throws does not keep the old contents. The vector ends up empty, so a caller
    // that catches the exception must not expect its four elements back.
    EXPECT_THROW (failing.resize (-1), std::bad_alloc);
    expectEmpty (failing);
}

TEST (ComplexVector, PackedSpectrumConversionTable)
{
    // A packed spectrum of N = 4 floats unpacks to N / 2 + 1 = 3 elements. Here 10 is bin 0, -2 is
    // the last bin, and 1 and 4 are the two parts of bin 1.
    ComplexVector v (3);
    const float packed[] = { 10, -2, 1, 4 };
    v.setFromPackedSpectrum (packed);
    EXPECT_EQ (elementAt (v, 0), std::complex<float> (10, 0));
    EXPECT_EQ (elementAt (v, 1), std::complex<float> (1, 4));
    EXPECT_EQ (elementAt (v, 2), std::complex<float> (-2, 0));

    // The way back needs 2 * (3 - 1) = 4 floats, since the zero imaginary parts of the first and
    // last elements are not stored.
    float back[4] = {};
    v.getPackedSpectrum (back);
    EXPECT_EQ (std::vector<float> (back, back + 4), std::vector<float> (packed, packed + 4));

    // Smallest sizes: two elements (N = 2) still convert; one element leaves everything alone.
    ComplexVector two (2);
    // With two elements there is no bin between the first and the last, so both floats are real
    // parts: 3 goes to element 0 and 5 to element 1.
    const float tiny[] = { 3, 5 };
    two.setFromPackedSpectrum (tiny);
    EXPECT_EQ (elementAt (two, 0), std::complex<float> (3, 0));
    EXPECT_EQ (elementAt (two, 1), std::complex<float> (5, 0));

    ComplexVector one (1);
    // Nonzero start values show that the conversion returns without touching the element, neither
    // loading 3 nor clearing the imaginary part.
    setElement (one, 0, 8, 9);
    one.setFromPackedSpectrum (tiny);
    EXPECT_EQ (elementAt (one, 0), std::complex<float> (8, 9));
    float untouched[2] = { -1, -1 };
    one.getPackedSpectrum (untouched);
    EXPECT_EQ (untouched[0], -1.0f);
}

TEST (ComplexVector, PackedSpectrumOfADftBecomesItsBins)
{
    vkltest::Random random (2024);
    for (const int n : { 4, 8, 32, 256 })
    {
        std::vector<float> signal (static_cast<std::size_t> (n));
        for (auto& s : signal)
            s = static_cast<float> (random.uniform (-1.0, 1.0));
        const auto reference = packedDft (signal);
        // The double results are rounded to float once here, and the same rounded values serve as
        // input and, later, as the expected round trip.
        std::vector<float> packed (reference.begin(), reference.end());

        ComplexVector bins (n / 2 + 1);
        bins.setFromPackedSpectrum (packed.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            // The bin is summed again directly from the signal, without the packing order, so a
            // mistake in packedDft's layout cannot hide one in the conversion.
            double re = 0, im = 0;
            for (int j = 0; j < n; ++j)
            {
                const double angle = -2.0 * std::numbers::pi * k * j / n;
                re += signal[static_cast<std::size_t> (j)] * std::cos (angle);
                im += signal[static_cast<std::size_t> (j)] * std::sin (angle);
            }
            ASSERT_NEAR (bins.re[2 * k], re, 1e-5) << n << " " << k;
            // At bins 0 and n / 2 the conversion stores zero, while the double sum for bin n / 2
            // leaves a small rounding remainder. The expected value is therefore fixed at zero for
            // these two.
            ASSERT_NEAR (bins.im[2 * k], (k == 0 || k == n / 2) ? 0.0 : im, 1e-5) << n << " " << k;
        }
        EXPECT_EQ (bins.im[0], 0.0f);
        // Index n is the imaginary part of element n / 2, the last one. Both end bins need an
        // exact zero, not a small number.
        EXPECT_EQ (bins.im[n], 0.0f);

        // The fill value would survive in any slot the conversion skipped. Exact equality is fair
        // because the conversion moves floats without arithmetic.
        std::vector<float> back (static_cast<std::size_t> (n), -99.0f);
        bins.getPackedSpectrum (back.data());
        EXPECT_EQ (back, packed);
    }
}

TEST (ComplexVector, MagnitudePhaseWeightedSumAndPolarForm)
{
    ComplexVector v (4);
    // A 3-4-5 triangle, the negative real axis, the negative imaginary axis and zero: each has a
    // known magnitude, and the last three are edge cases for the phase.
    const std::complex<float> values[] = { { 3, 4 }, { -1, 0 }, { 0, -2 }, { 0, 0 } };
    for (int k = 0; k < 4; ++k)
        setElement (v, k, values[k].real(), values[k].imag());

    // The output is two longer than the vector. The shorter of the two lengths decides how many
    // values are written, and the markers in slots 4 and 5 check that.
    Vector<float> magnitude (6);
    magnitude.data[4] = magnitude.data[5] = -1.0f;
    v.getMagnitude (magnitude);
    EXPECT_LE (ulpError (magnitude.data[0], 5.0), 2.0);
    EXPECT_LE (ulpError (magnitude.data[1], 1.0), 2.0);
    EXPECT_LE (ulpError (magnitude.data[2], 2.0), 2.0);
    EXPECT_EQ (magnitude.data[3], 0.0f); // not NaN
    EXPECT_EQ (magnitude.data[4], -1.0f); // beyond the vector's elements: untouched

    Vector<float> phase (2); // shorter than the vector: only two values
    v.getPhase (phase);
    EXPECT_NEAR (phase.data[0], std::atan2 (4.0, 3.0), 1e-6);
    // The imaginary part is +0, so the phase on the negative real axis is +pi and not -pi.
    EXPECT_NEAR (phase.data[1], std::numbers::pi, 1e-6);
    Vector<float> allPhases (4);
    v.getPhase (allPhases);
    EXPECT_NEAR (allPhases.data[2], -std::numbers::pi / 2, 1e-6);
    EXPECT_EQ (allPhases.data[3], 0.0f);

    Vector<float> weights (10);
    for (int k = 0; k < 10; ++k)
        weights.data[k] = static_cast<float> (k + 1); // longer than the vector: extra weights unused
    const auto [sumRe, sumIm] = v.weightedSum (weights);
    // The real sum is 3 * 1 - 1 * 2 = 1 and the imaginary sum is 4 * 1 - 2 * 3 = -2. Such small
    // integers are exact in float, which allows an exact comparison.
    EXPECT_EQ (sumRe, 3.0f * 1 - 1.0f * 2);
    EXPECT_EQ (sumIm, 4.0f * 1 - 2.0f * 3);

    Vector<float> radii (4), angles (4);
    const float angleValues[] = { 0.0f, static_cast<float> (std::numbers::pi / 2), 1.0f, -2.5f };
    for (int k = 0; k < 4; ++k)
    {
        radii.data[k] = static_cast<float> (k + 1);
        angles.data[k] = angleValues[k];
    }
    ComplexVector polar (4);
    polar.setPolar (radii, angles);
    for (int k = 0; k < 4; ++k)
    {
        // The reference takes the float angle widened to double, so rounding pi / 2 to float is
        // not counted as an error of the polar form.
        EXPECT_NEAR (polar.re[2 * k], (k + 1) * std::cos (static_cast<double> (angleValues[k])), 1e-6);
        EXPECT_NEAR (polar.im[2 * k], (k + 1) * std::sin (static_cast<double> (angleValues[k])), 1e-6);
    }

    // Magnitude and phase of many values through one kernel call each.
    vkltest::Random random (7);
    // 1001 is one more than a multiple of eight, so a kernel working in groups of four or eight
    // also has a leftover element to handle.
    ComplexVector many (1001);
    for (int k = 0; k < many.size(); ++k)
        setElement (many, k, static_cast<float> (random.uniform (-50, 50)), static_cast<float> (random.uniform (-50, 50)));
    Vector<float> manyMagnitudes (1001), manyPhases (1001);
    many.getMagnitude (manyMagnitudes);
    many.getPhase (manyPhases);
    for (int k = 0; k < many.size(); ++k)
    {
        const double re = many.re[2 * k], im = many.im[2 * k];
        ASSERT_LE (ulpError (manyMagnitudes.data[k], std::hypot (re, im)), 4.0) << k;
        ASSERT_NEAR (manyPhases.data[k], std::atan2 (im, re), 1e-6) << k;
    }
}
} // namespace

namespace
{
// The polar form of many random elements against double precision, in units in the last place of each
// part and of the magnitude.
double worstPolarError (double angleRange, int count, std::uint64_t seed, double& worstAgainstMagnitude)
{
    vkltest::Random random (seed);
    Vector<float> radii (count), angles (count);
    for (int k = 0; k < count; ++k)
    {
        // The radius stays well above zero because its exponent is taken below to size one unit in
        // the last place, and zero has no usable exponent.
        radii.data[k] = static_cast<float> (random.uniform (0.001, 100.0));
        angles.data[k] = static_cast<float> (random.uniform (-angleRange, angleRange));
    }
    ComplexVector polar (count);
    polar.setPolar (radii, angles);
    double worst = 0.0;
    worstAgainstMagnitude = 0.0;
    for (int k = 0; k < count; ++k)
    {
        // Widening the stored floats makes the reference use exactly the inputs setPolar received,
        // not the doubles they were rounded from.
        const double angle = angles.data[k], radius = radii.data[k];
        const double x = radius * std::cos (angle), y = radius * std::sin (angle);
        // Measured against the part itself, which is the stricter scale: a cosine near zero has a
        // much smaller unit than its radius.
        worst = std::max ({ worst, ulpError (polar.re[2 * k], x), ulpError (polar.im[2 * k], y) });
        // A float has 23 fraction bits, so its unit is 2^(exponent - 23). A radius of 5 has
        // exponent 2, giving 2^-21, about 4.8e-7.
        const double radiusUlp = std::ldexp (1.0, std::ilogb (radii.data[k]) - 23);
        worstAgainstMagnitude = std::max ({ worstAgainstMagnitude, std::fabs (polar.re[2 * k] - x) / radiusUlp,
                                            std::fabs (polar.im[2 * k] - y) / radiusUlp });
    }
    return worst;
}
} // namespace

TEST (ComplexVector, PolarFormAgainstDoublePrecision)
{
    struct Case
    {
        double angleRange, maxUlp;
    };
    // Perfect rounding can already be off by half a unit, so 0.51 leaves the computation about a
    // hundredth of a unit. The bound does not loosen as the angles grow.
    const Case cases[] = { { std::numbers::pi, 0.51 }, { 100.0, 0.51 }, { 8192.0, 0.51 } };
    for (const auto& c : cases)
    {
        double againstMagnitude = 0.0;
        // 100003 leaves three elements after groups of four or eight, so the leftover path is
        // measured together with the grouped one.
        const double worst = worstPolarError (c.angleRange, 100003, 41, againstMagnitude);
        std::printf ("[ accuracy ] polar form, |angle| < %g: worst %.2f ulp of the part, %.2f ulp of the magnitude\n",
                     c.angleRange, worst, againstMagnitude);
        EXPECT_LE (worst, c.maxUlp) << c.angleRange;
        EXPECT_LE (againstMagnitude, 0.51) << c.angleRange;
    }
}

// Angles the fast form does not take (beyond 8192, infinities, NaN) mixed into every position of a
// group of four, and every tail length, against the C library's cos and sin.
TEST (ComplexVector, PolarFormOfSpecialAnglesAndTails)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 8192 lies exactly on the limit and is still held to the tight bound, while -8192.5 is just
    // past it. Negative zero is an ordinary angle whose sign needs its own check.
    const float specials[] = { 1.0e6f, -8192.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 8192.0f, -0.0f };
    for (int n = 1; n <= 11; ++n)
        for (int at = 0; at < n; ++at)
            for (const float special : specials)
            {
                Vector<float> radii (n), angles (n);
                for (int k = 0; k < n; ++k)
                {
                    radii.data[k] = 2.0f;
                    // The neighbours are ordinary angles from -1 up to 2. One special angle in a
                    // group must not spoil the results beside it.
                    angles.data[k] = k == at ? special : 0.3f * static_cast<float> (k) - 1.0f;
                }
                ComplexVector polar (n);
                polar.setPolar (radii, angles);
                for (int k = 0; k < n; ++k)
                {
                    const float angle = angles.data[k];
                    // Cosine and sine have no value at infinity, so infinite angles give NaN in
                    // both parts, just as a NaN angle does.
                    if (std::isnan (angle) || std::isinf (angle))
                    {
                        EXPECT_TRUE (std::isnan (polar.re[2 * k]) && std::isnan (polar.im[2 * k])) << n << " " << k;
                        continue;
                    }
                    if (std::fabs (angle) > 8192.0f)
                    {
                        // The float overloads of cos and sin are the reference here, and doubling
                        // is exact, so the result has to match bit for bit and not just closely.
                        EXPECT_EQ (polar.re[2 * k], std::cos (angle) * 2.0f) << angle;
                        EXPECT_EQ (polar.im[2 * k], std::sin (angle) * 2.0f) << angle;
                        continue;
                    }
                    EXPECT_LE (ulpError (polar.re[2 * k], 2.0 * std::cos (static_cast<double> (angle))), 0.51) << angle;
                    EXPECT_LE (ulpError (polar.im[2 * k], 2.0 * std::sin (static_cast<double> (angle))), 0.51) << angle;
                }
                // Negative zero compares equal to 0.0f, and no other entry does, so this picks out
                // that case when it sits in element 0.
                if (at == 0 && special == 0.0f)
                {
                    // The sign bit is read directly because -0 == 0 would let a lost sign pass.
                    EXPECT_TRUE (std::signbit (polar.im[0])) << "sin (-0) keeps its sign";
                }
            }
}

// Elements go eight, four or one at a time depending on the processor and their position; an element's
// result must not depend on which.
TEST (ComplexVector, PolarFormOfAnElementDoesNotDependOnItsPosition)
{
    vkltest::Random random (12);
    // 12 is 8 + 4, 29 is 3 * 8 + 4 + 1, and 64 is whole groups, so the lengths between them reach
    // each group size.
    for (const int n : { 12, 29, 64 })
    {
        Vector<float> radii (n), angles (n), radius (1), angle (1);
        for (int k = 0; k < n; ++k)
        {
            radii.data[k] = static_cast<float> (random.uniform (0.0, 10.0));
            angles.data[k] = static_cast<float> (random.uniform (-40.0, 40.0));
        }
        ComplexVector together (n), alone (1);
        together.setPolar (radii, angles);
        for (int k = 0; k < n; ++k)
        {
            radius.data[0] = radii.data[k];
            angle.data[0] = angles.data[k];
            alone.setPolar (radius, angle);
            // Exact equality is the point: a tolerance would accept paths that round differently,
            // and then a result would change when a buffer is split elsewhere.
            EXPECT_EQ (together.re[2 * k], alone.re[0]) << n << " " << k;
            EXPECT_EQ (together.im[2 * k], alone.im[0]) << n << " " << k;
        }
    }
}
