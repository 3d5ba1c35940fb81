#include "dsp/framework/AttenuationRange.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;

// Written as "not >= 0" so that NaN is refused like a negative value.
void checkAttenuation (float fAttenuationInDb)
{
    if (! (fAttenuationInDb >= 0.0f))
        throw std::invalid_argument ("fAttenuationInDb must be greater or equal than 0");
}

void checkTransitionLength (float fTransitionLength)
{
    if (! (fTransitionLength >= 0.0f))
        throw std::invalid_argument ("fTransitionLength must be greater or equal than 0");
}

// Phase of x across the transition [s, e), from -pi/2 at s towards +pi/2 at e.
float rampPhase (float x, const HalfOpenRange& transition) noexcept
{
    const float s = *transition.lower;
    const float e = *transition.upper;
    return (x - s) / std::abs (e - s) * pi - halfPi;
}
} // namespace

AttenuationRange::AttenuationRange() noexcept
    : m_Range { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() }
{
    updateTransitions();
}

AttenuationRange::AttenuationRange (const HalfOpenRange& range, float fAttenuationInDb, float fTransitionLength,
                                    bool inverted)
    : m_Range (range), m_AttenuationInDb (fAttenuationInDb), m_TransitionLength (fTransitionLength), m_Inverted (inverted)
{
    checkAttenuation (fAttenuationInDb);
    checkTransitionLength (fTransitionLength);
    m_FloorGain = gainOfDb (-fAttenuationInDb);
    updateTransitions();
}

void AttenuationRange::setRange (const HalfOpenRange& range) noexcept
{
    m_Range = range;
    updateTransitions();
}

void AttenuationRange::setAttenuationInDb (float fAttenuationInDb)
{
    checkAttenuation (fAttenuationInDb);
    m_AttenuationInDb = fAttenuationInDb;
    m_FloorGain = gainOfDb (-fAttenuationInDb);
}

void AttenuationRange::setTransitionLength (float fTransitionLength)
{
    checkTransitionLength (fTransitionLength);
    m_TransitionLength = fTransitionLength;
    updateTransitions();
}

void AttenuationRange::updateTransitions() noexcept
{
    const float d = m_TransitionLength;
    m_LowerTransition = {};
    m_UpperTransition = {};
    if (m_Range.lower.has_value())
    {
        const float lower = *m_Range.lower;
        m_LowerTransition = { lower - d, std::max (lower, lower - d) };
    }
    if (m_Range.upper.has_value())
    {
        const float upper = *m_Range.upper;
        m_UpperTransition = { upper, std::max (upper, upper + d) };
    }
}

float AttenuationRange::getAttenuationInDbAt (float fPosition) const noexcept
{
    const float a = m_AttenuationInDb;
    if (m_Range.contains (fPosition))
        return 0.0f;
    // A missing transition (open side) must not match every position, so test for its bounds.
    if (m_LowerTransition.lower.has_value() && m_LowerTransition.contains (fPosition))
        return (a * std::sin (rampPhase (fPosition, m_LowerTransition)) - a) * 0.5f;
    if (m_UpperTransition.lower.has_value() && m_UpperTransition.contains (fPosition))
        return (-a * std::sin (rampPhase (fPosition, m_UpperTransition)) - a) * 0.5f;
    return -a;
}

float AttenuationRange::gainOfDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

float AttenuationRange::getGainAt (float fPosition) const noexcept
{
    // The separator asks once per bin and block; most positions lie inside the range or beyond the
    // transitions, whose gains are known without a power function (and equal to what it would give).
    const float db = getAttenuationInDbAt (fPosition);
    const float gain = db == 0.0f ? 1.0f : (db == -m_AttenuationInDb ? m_FloorGain : gainOfDb (db));
    if (m_Inverted)
        return static_cast<float> (1.0 - static_cast<double> (gain));
    return gain;
}
} // namespace velmora
