/*
 * Checks the curve of AttenuationRange: 0 dB inside a half-open range, full attenuation far
 * outside, and a raised-cosine slope between. Expected values come from a hand-worked table and
 * from referenceDb, which recomputes the curve in double precision. Later tests change a live
 * curve through its setters, or offer negative and NaN arguments, and then read the curve again to
 * see what moved and what stayed.
 */
#include "ExceptionText.h"

#include "dsp/framework/AttenuationRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
using namespace velmora;
using velmora::test::textOf;

AttenuationRange fullWidthCurve (float transitionLength = 0.5f, bool inverted = false)
{
    return AttenuationRange (HalfOpenRange { -1.0f, 1.0f }, 20.0f, transitionLength, inverted);
}

// Independent reference: raised-cosine ramp in dB written in terms of t across the transition.
double referenceDb (double x, double lower, double upper, double a, double d)
{
    // The upper bound is excluded: x == upper goes on to the upper ramp, which starts at 0 dB, or
    // straight to -a when d is 0.
    if (x >= lower && x < upper)
        return 0.0;
    // Testing d > 0 first also keeps the division away from zero. Halfway, at x = lower - d / 2,
    // the cosine is 0 and the result is -a / 2.
    if (d > 0.0 && x >= lower - d && x < lower)
        return -a * (1.0 + std::cos (M_PI * (x - (lower - d)) / d)) / 2.0;
    if (d > 0.0 && x >= upper && x < upper + d)
        return -a * (1.0 - std::cos (M_PI * (x - upper) / d)) / 2.0;
    return -a;
}

TEST (AttenuationRange, GainsAtKnownPositions)
{
    struct Case
    {
        float position, db, gain, invertedGain;
    };
    // With a transition of 0.5, position 1.25 is halfway down the slope: -20 * (1 - cos (pi / 2))
    // / 2 = -10 dB, a gain of 10^(-10 / 20) = 0.3162. The inverted gain is one minus that, 0.6838.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f },          { 1.0f, 0.0f, 1.0f, 0.0f },
        { 1.25f, -10.0f, 0.31622776f, 0.6837722f }, { -1.25f, -10.0f, 0.31622776f, 0.6837722f },
        { 1.5f, -20.0f, 0.1f, 0.9f },        { -1.5f, -20.0f, 0.1f, 0.9f },
        { 3.0f, -20.0f, 0.1f, 0.9f },        { -0.999f, 0.0f, 1.0f, 0.0f },
    };
    const auto curve = fullWidthCurve();
    const auto inverted = fullWidthCurve (0.5f, true);
    for (const auto& c : cases)
    {
        EXPECT_NEAR (curve.getAttenuationInDbAt (c.position), c.db, 1e-4f) << c.position;
        EXPECT_NEAR (curve.getGainAt (c.position), c.gain, 1e-6f) << c.position;
        EXPECT_NEAR (inverted.getGainAt (c.position), c.invertedGain, 1e-6f) << c.position;
    }
}

TEST (AttenuationRange, FollowsRaisedCosineReferenceAcrossTheAxis)
{
    struct Case
    {
        float lower, upper, attenuation, transition;
    };
    const Case cases[] = { { -1.0f, 1.0f, 20.0f, 0.5f }, { -0.2f, 0.2f, 20.0f, 0.5f }, { 0.1f, 0.3f, 120.0f, 0.05f },
                           { -1.0f, 1.0f, 6.0f, 0.0f } };
    for (const auto& c : cases)
    {
        const AttenuationRange curve (HalfOpenRange { c.lower, c.upper }, c.attenuation, c.transition, false);
        for (int i = 0; i <= 400; ++i)
        {
            const float x = -2.0f + 0.01f * static_cast<float> (i);
            const double expected = referenceDb (x, c.lower, c.upper, c.attenuation, c.transition);
            // The tolerance scales with the attenuation: 0.04 dB at 20 dB, 0.24 dB at 120 dB.
            EXPECT_NEAR (curve.getAttenuationInDbAt (x), expected, 2e-3 * c.attenuation) << "x " << x;
        }
    }
    // The transition may be longer than the range: the slope still starts at 0.2, has its midpoint
    // at 0.45 and ends at 0.7.
    const AttenuationRange narrow (HalfOpenRange { -0.2f, 0.2f }, 20.0f, 0.5f, false);
    EXPECT_NEAR (narrow.getAttenuationInDbAt (0.45f), -10.0f, 1e-3f);
    EXPECT_NEAR (narrow.getAttenuationInDbAt (0.7f), -20.0f, 1e-3f);
}

TEST (AttenuationRange, DefaultPassesEverythingAndOpenSidesHaveNoTransition)
{
    const AttenuationRange all;
    for (const float x : { -1e30f, -1.0f, 0.0f, 1.0f, 1e30f })
        EXPECT_EQ (all.getGainAt (x), 1.0f);

    // With no lower bound, -100 is still inside the range and there is no lower slope.
    const AttenuationRange upperOnly (HalfOpenRange { std::nullopt, 0.0f }, 20.0f, 0.5f, false);
    EXPECT_EQ (upperOnly.getAttenuationInDbAt (-100.0f), 0.0f);
    EXPECT_NEAR (upperOnly.getAttenuationInDbAt (0.25f), -10.0f, 1e-4f);
    EXPECT_EQ (upperOnly.getAttenuationInDbAt (0.5f), -20.0f);
}

TEST (AttenuationRange, TransitionsFollowTheirSetters)
{
    auto curve = fullWidthCurve (0.0f);
    // 1.0 is the excluded upper bound, so without a slope it gets the full 20 dB at once.
    EXPECT_EQ (curve.getAttenuationInDbAt (1.0f), -20.0f); // both transitions empty

    curve.setTransitionLength (0.25f);
    EXPECT_GT (curve.getAttenuationInDbAt (1.2f), -20.0f);
    EXPECT_EQ (curve.getAttenuationInDbAt (1.25f), -20.0f);

    curve.setRange (HalfOpenRange { 0.0f, 0.5f });
    EXPECT_EQ (curve.getAttenuationInDbAt (0.0f), 0.0f);
    // The slope moves with the range and keeps its length of 0.25, so its midpoint is now 0.5 +
    // 0.125.
    EXPECT_NEAR (curve.getAttenuationInDbAt (0.625f), -10.0f, 1e-4f);
    EXPECT_EQ (curve.getRange().lower, 0.0f);
    EXPECT_EQ (curve.getRange().upper, 0.5f);

    curve.setInverted (true);
    EXPECT_EQ (curve.getGainAt (0.25f), 0.0f);
}

TEST (AttenuationRange, RefusesNegativeAndNanArgumentsWithoutChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string attenuationText = "fAttenuationInDb must be greater or equal than 0";
    const std::string transitionText = "fTransitionLength must be greater or equal than 0";

    // Both values are negative, so the text proves that the attenuation is checked before the
    // transition length.
    EXPECT_EQ (textOf<std::invalid_argument> ([] { AttenuationRange (HalfOpenRange { -1.0f, 1.0f }, -1.0f, -1.0f, false); }),
               attenuationText);
    EXPECT_EQ (textOf<std::invalid_argument> ([] { AttenuationRange (HalfOpenRange { -1.0f, 1.0f }, 1.0f, -1.0f, false); }),
               transitionText);
    // NaN compares false with any number, so a plain "value < 0" check would let it through.
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { AttenuationRange (HalfOpenRange { -1.0f, 1.0f }, nan, 0.5f, false); }),
               attenuationText);

    auto curve = fullWidthCurve();
    for (const float bad : { -0.5f, nan })
    {
        EXPECT_EQ (textOf<std::invalid_argument> ([&] { curve.setAttenuationInDb (bad); }), attenuationText);
        EXPECT_EQ (textOf<std::invalid_argument> ([&] { curve.setTransitionLength (bad); }), transitionText);
    }
    // After the refused calls both values, and the curve built from them, must be as before.
    EXPECT_EQ (curve.getAttenuationInDb(), 20.0f);
    EXPECT_EQ (curve.getTransitionLength(), 0.5f);
    EXPECT_NEAR (curve.getAttenuationInDbAt (1.25f), -10.0f, 1e-4f);
}
} // namespace
