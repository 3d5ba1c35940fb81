/*
 * Checks two estimators that turn the left and right magnitude of each bin into one value: an
 * azimuth, atan2 (right, left) * 4 / pi - 1, which runs from -1 (left only) through 0 (equal) to 1
 * (right only), and an amplitude, the root of the sum of squares. Small helpers build the
 * two-channel input and the length parameter. An estimator has to be prepared before it processes,
 * and one test provokes the refusal. Results are held against fixed values, double precision
 * formulas and the same bin processed alone.
 */
#include "AllocationGuard.h"
#include "ExceptionText.h"

#include "dsp/framework/MultiChannelLayout.h"
#include "dsp/framework/StereoEstimators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
using namespace velmora;
using velmora::test::textOf;
namespace AE = velmora::AlgorithmExceptions;
using Block = MultiChannel<Vector<float>>;

// Channel 0 takes the left magnitudes and channel 1 the right ones. The length comes from `left`
// alone, so `right` must hold at least as many values: the loop reads it unchecked.
Block magnitudePair (const std::vector<float>& left, const std::vector<float>& right)
{
    Block block;
    block.allocate (MultiChannelLayout::getDefault (2), NumElementsSpecification (static_cast<int> (left.size())));
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        block.getChannel (0).data[i] = left[i];
        block.getChannel (1).data[i] = right[i];
    }
    return block;
}

// Only the amplitude estimator needs this; the azimuth estimator is prepared with empty parameters
// throughout.
Parameters lengthParameters (int n)
{
    Parameters parameters;
    parameters.set ("magnitudeVectorLength", n);
    return parameters;
}

TEST (StereoEstimators, KnownPairsGiveAzimuthAndAmplitude)
{
    struct Case
    {
        float left, right, azimuth, amplitude;
    };
    // For 3 and 4, atan2 (4, 3) = 0.9273, times 4 / pi is 1.1807, less 1 gives 0.1807, and the
    // amplitude is 5. Silence has no direction, yet must give -1 rather than NaN, because atan2
    // (0, 0) is 0.
    const std::vector<Case> cases = { { 1.0f, 0.0f, -1.0f, 1.0f },       { 0.0f, 1.0f, 1.0f, 1.0f },
                                      { 0.5f, 0.5f, 0.0f, 0.70710677f }, { 3.0f, 4.0f, 0.18066883f, 5.0f },
                                      { 0.0f, 0.0f, -1.0f, 0.0f },       { 1e-30f, 1.0f, 1.0f, 1.0f } };
    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        left.push_back (c.left);
        right.push_back (c.right);
    }
    const int n = static_cast<int> (cases.size());
    const Block input = magnitudePair (left, right);

    AzimuthEstimator azimuth;
    MonoAmplitudeEstimator amplitude;
    azimuth.prepare ({}, true);
    amplitude.prepare (lengthParameters (n), true);
    Vector<float> azimuths (n), amplitudes (n);
    azimuth.process (input, azimuths);
    amplitude.process (input, amplitudes);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (azimuths.data[i], cases[static_cast<std::size_t> (i)].azimuth, 1e-6f) << i;
        EXPECT_NEAR (amplitudes.data[i], cases[static_cast<std::size_t> (i)].amplitude, 1e-6f) << i;
    }
}

TEST (StereoEstimators, AzimuthOfExtremeMagnitudesMatchesTheLibraryAtan2)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 0.41421356 is tan (pi / 8), so those two pairs lie near -0.5 and 0.5. Two infinities count
    // as equal and give 0, where a plain right / left would be NaN. The last pair is one step away
    // from a tie.
    const std::vector<float> left = { inf, 1.0f, inf, 1e-38f, 3e38f, 1.0f, 0.41421356f, 1.0f };
    const std::vector<float> right = { 1.0f, inf, inf, 3e38f, 1e-38f, 0.41421356f, 1.0f, 1.0000001f };
    const Block input = magnitudePair (left, right);
    AzimuthEstimator azimuth;
    azimuth.prepare ({}, true);
    Vector<float> azimuths (static_cast<int> (left.size()));
    azimuth.process (input, azimuths);
    for (std::size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR (azimuths.data[i], std::atan2 (double (right[i]), double (left[i])) * 4.0 / M_PI - 1.0, 1e-6) << i;

    // NaN needs its own check: EXPECT_NEAR fails on it, since no comparison with NaN holds.
    const Block withNan = magnitudePair ({ std::numeric_limits<float>::quiet_NaN() }, { 1.0f });
    Vector<float> one (1);
    azimuth.process (withNan, one);
    EXPECT_TRUE (std::isnan (one.data[0]));
}

TEST (StereoEstimators, MatchDoublePrecisionReferenceWithoutAllocating)
{
    // 2049 = 4 * 512 + 1, so one bin is left over after the groups of four.
    constexpr int n = 2049;
    std::mt19937 random (22);
    std::uniform_real_distribution<float> magnitude (0.0f, 10.0f);
    std::vector<float> left (n), right (n);
    for (int i = 0; i < n; ++i)
    {
        left[static_cast<std::size_t> (i)] = magnitude (random);
        right[static_cast<std::size_t> (i)] = magnitude (random);
    }
    const Block input = magnitudePair (left, right);
    AzimuthEstimator azimuth;
    MonoAmplitudeEstimator amplitude;
    azimuth.prepare ({}, true);
    amplitude.prepare (lengthParameters (n), true);
    // The outputs are allocated here, ahead of the guarded block, so that only the process calls
    // are measured.
    Vector<float> azimuths (n), amplitudes (n);
    EXPECT_NO_ALLOCATION ({
        azimuth.process (input, azimuths);
        amplitude.process (input, amplitudes);
    });
    for (int i = 0; i < n; ++i)
    {
        const double l = left[static_cast<std::size_t> (i)], r = right[static_cast<std::size_t> (i)];
        EXPECT_NEAR (azimuths.data[i], std::atan2 (r, l) * 4.0 / M_PI - 1.0, 1e-6) << i;
        // The tolerance grows with the amplitude, as float rounding does; the constant 1e-7 keeps
        // it above zero for amplitudes near zero.
        EXPECT_NEAR (amplitudes.data[i], std::sqrt (l * l + r * r), 2e-6 * std::sqrt (l * l + r * r) + 1e-7) << i;
    }
}

TEST (StereoEstimators, RefuseBlocksOfTheWrongShape)
{
    AzimuthEstimator azimuth;
    azimuth.prepare ({}, true);
    const Block four = magnitudePair ({ 1, 2, 3, 4 }, { 1, 2, 3, 4 });
    // One output too short and one too long for the four input bins. Nothing fixed a length in
    // prepare, so process itself has to compare the two.
    for (const int outputLength : { 3, 5 })
    {
        Vector<float> output (outputLength);
        const auto text = textOf<AE::CannotProcess> ([&] { azimuth.process (four, output); });
        EXPECT_NE (text.find ("number of samples in of input and output must match"), std::string::npos) << text;
    }

    // The order matters from here on: the "was not prepared" check needs an estimator that no
    // prepare call has completed on.
    MonoAmplitudeEstimator amplitude;
    Vector<float> output (4);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { amplitude.process (four, output); }).find ("was not prepared"),
               std::string::npos);
    EXPECT_NE (textOf<AE::CannotPrepare> ([&] { amplitude.prepare ({}, true); }).find (
                   "Missing required parameter: magnitudeVectorLength"),
               std::string::npos);
    EXPECT_NE (textOf<AE::CannotPrepare> ([&] { amplitude.prepare (lengthParameters (0), true); }).find ("> 0"),
               std::string::npos);

    // A good prepare still works after the two refused ones. It fixes both lengths at 2049, so
    // four bins are now refused although input and output agree with each other.
    amplitude.prepare (lengthParameters (2049), true);
    EXPECT_EQ (amplitude.getInputRequirements().elements.getFixedNumElements(), 2049);
    EXPECT_EQ (amplitude.getOutputRequirements().getFixedNumElements(), 2049);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { amplitude.process (four, output); }).find ("invalid input"),
               std::string::npos);

    // The length matches the output here, which leaves the single channel as the only reason to
    // refuse.
    Block mono;
    mono.allocate (MultiChannelLayout::getDefault (1), NumElementsSpecification (4));
    Vector<float> azimuthOut (4);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { azimuth.process (mono, azimuthOut); }).find ("invalid input"),
               std::string::npos);
}
} // namespace

// Bins are estimated four at a time with the tail one by one: every bin's azimuth must not depend on
// where in the vector it sits (random, tied, extreme, zero, infinite and NaN magnitudes).
TEST (StereoEstimators, AzimuthOfABinDoesNotDependOnItsPositionInTheVector)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> left = { 0.0f, 1.0f, 0.0f, inf, inf, 1.0f, nan, 2.0f, 0.41421356f, 1.0f, 1e-38f, 3e38f, 1e-45f, 5.0f };
    std::vector<float> right = { 0.0f, 0.0f, 1.0f, 1.0f, inf, inf, 1.0f, nan, 1.0f, 0.41421357f, 3e38f, 1e-38f, 0.0f, 5.0f };
    std::mt19937 random (2201);
    std::uniform_real_distribution<float> magnitude (0.0f, 4.0f);
    std::uniform_real_distribution<float> exponent (-40.0f, 38.0f);
    // 4099 = 4 * 1024 + 3, which leaves a tail of three bins.
    while (left.size() < 4099)
    {
        // `wide` looks at the size before the push and the tie test at the size after it. With 20
        // values stored, 20 % 3 is 2, so the new left value is a plain one, and 21 % 7 is 0, so
        // right repeats it. Wide values reach down to 1e-40, below the smallest normal float.
        const bool wide = left.size() % 3 == 0;
        left.push_back (wide ? std::pow (10.0f, exponent (random)) : magnitude (random));
        right.push_back (left.size() % 7 == 0 ? left.back() : (wide ? std::pow (10.0f, exponent (random)) : magnitude (random)));
    }
    const int n = static_cast<int> (left.size());
    AzimuthEstimator azimuth;
    azimuth.prepare ({}, true);
    Vector<float> together (n), alone (1);
    azimuth.process (magnitudePair (left, right), together);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        // A vector of one bin has no group of four, so this takes the one-by-one path. The
        // comparison below is exact, with no tolerance for the two paths to differ.
        azimuth.process (magnitudePair ({ left[k] }, { right[k] }), alone);
        if (std::isnan (alone.data[0]))
            EXPECT_TRUE (std::isnan (together.data[i])) << i;
        else
            EXPECT_EQ (together.data[i], alone.data[0]) << i << ": " << left[k] << ", " << right[k];
    }
}
