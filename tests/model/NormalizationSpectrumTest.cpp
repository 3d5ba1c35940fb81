/*
 * Checks how a spectrum weights its bins and turns a frequency band into a correction factor. The
 * expected values come from one small spectrum with magnitudes of 1: a band's factor is the total
 * of the weighted bins divided by the sum inside the band, held between 1 and 2. The last test
 * covers the empty state, copies and rejected constructor arguments.
 */
#include "model/NormalizationSpectrum.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
using velmora::Lirado::NormalizationSpectrum;
using velmora::MusicTheory::Frequency;

/** Eight-point FFT at 8 Hz: bins 0 .. 4 lie 1 Hz apart. With every magnitude 1 the weighted bins are
    1, 2, 3/2, 4/3, 5/4 (total 85/12). */
NormalizationSpectrum makeFlatSpectrum()
{
    const std::vector<float> magnitudes (5, 1.0f);
    return NormalizationSpectrum (Frequency (8.0), 8, magnitudes);
}

TEST (NormalizationSpectrum, WeightsEachBinByTheRatioOfItsNeighboursFrequencies)
{
    const auto spectrum = makeFlatSpectrum();
    ASSERT_EQ (spectrum.getNumBins(), 5);
    const float expected[] = { 1.0f, 2.0f, 1.5f, 4.0f / 3.0f, 1.25f };
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (spectrum.getWeightedMagnitude (k), expected[k]) << k;
    EXPECT_FLOAT_EQ (spectrum.getTotal(), 85.0f / 12.0f);
}

TEST (NormalizationSpectrum, FactorsOfBandsStayInsideTheSpectrum)
{
    constexpr float total = 85.0f / 12.0f;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double lowerHz, upperHz;
        float expected;
    };
    // The lower bin counts and the upper one does not: 1 to 4 Hz covers bins 1, 2 and 3, so 7.083
    // / 4.833 gives about 1.466. Where the quotient passes 2 or the band holds no bin the result
    // is 2, as with -50 to 2 Hz, where 7.083 / 3 is about 2.36. Equal ends are an exception and
    // give 1.
    const Case cases[] = {
        { "equal ends", 2.0, 2.0, 1.0f },
        { "0 Hz to half the sample rate leaves out the last bin", 0.0, 4.0, total / (total - 1.25f) },
        { "a band beyond half the sample rate takes every bin", 0.0, 100.0, 1.0f },
        { "a band beyond half the sample rate on both ends holds nothing", 50.0, 100.0, 2.0f },
        { "below 0 Hz starts at bin 0", -50.0, 2.0, std::min (2.0f, total / 3.0f) },
        { "inner band", 1.0, 4.0, total / (2.0f + 1.5f + 4.0f / 3.0f) },
        { "fractions are cut towards zero", 1.9, 2.7, 2.0f },
        { "reversed band", 4.0, 1.0, 2.0f },
        { "infinite upper end", 1.0, infinity, total / (total - 1.0f) },
    };

    const auto spectrum = makeFlatSpectrum();
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (spectrum.getNormalizationFactor (Frequency (c.lowerHz), Frequency (c.upperHz)), c.expected) << c.name;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float withNan = spectrum.getNormalizationFactor (Frequency (nan), Frequency (4.0));
    // No exact value is asked for, just the range; a NaN result would fail too, since it compares
    // false with both limits.
    EXPECT_TRUE (withNan >= 1.0f && withNan <= 2.0f) << withNan;
}

TEST (NormalizationSpectrum, EmptyCopiedAndResetSpectra)
{
    const NormalizationSpectrum empty;
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_EQ (empty.getNumBins(), 0);
    EXPECT_EQ (empty.getNormalizationFactor (Frequency (0.0), Frequency (1000.0)), 1.0f);

    auto spectrum = makeFlatSpectrum();
    const NormalizationSpectrum copy (spectrum);
    NormalizationSpectrum assigned;
    assigned = spectrum;
    // Clearing the source after copying shows that both copies keep their own bins.
    spectrum.reset();

    EXPECT_TRUE (spectrum.isEmpty());
    EXPECT_EQ (spectrum.getNormalizationFactor (Frequency (1.0), Frequency (4.0)), 1.0f);
    // The cast gives both entries the same pointer type, which the braced list needs.
    for (const NormalizationSpectrum* other : { &copy, static_cast<const NormalizationSpectrum*> (&assigned) })
        EXPECT_FLOAT_EQ (other->getNormalizationFactor (Frequency (1.0), Frequency (4.0)), 85.0f / 12.0f / (2.0f + 1.5f + 4.0f / 3.0f));

    const std::vector<float> none;
    const std::vector<float> one (1, 1.0f);
    EXPECT_THROW (NormalizationSpectrum (Frequency (0.0), 8, one), std::invalid_argument);
    EXPECT_THROW (NormalizationSpectrum (Frequency (8.0), 0, one), std::invalid_argument);
    EXPECT_THROW (NormalizationSpectrum (Frequency (8.0), 8, none), std::invalid_argument);
}
} // namespace
