#pragma once

#include "dsp/framework/HalfOpenRange.h"

namespace velmora
{
/** A gain curve over one axis: gain 1 inside `range`, `attenuationInDb` dB down beyond it, joined by
    raised-cosine ramps (in dB) of `transitionLength` axis units just outside each bounded side. Inverted,
    the gain is 1 minus that. Positions, bounds and transition length share the axis unit.
    A plain value type; no allocation. [one thread at a time] */
class AttenuationRange
{
public:
    /** Range (-inf, +inf), 0 dB, no transition, not inverted: gain 1 everywhere. */
    AttenuationRange() noexcept;

    /** Throws std::invalid_argument "fAttenuationInDb must be greater or equal than 0" or, after that
        check, "fTransitionLength must be greater or equal than 0" for a negative or NaN value. */
    AttenuationRange (const HalfOpenRange& range, float fAttenuationInDb, float fTransitionLength, bool inverted);

    /** Replaces the range; the transitions follow. */
    void setRange (const HalfOpenRange& range) noexcept;
    /** The range, without its transitions. */
    [[nodiscard]] HalfOpenRange getRange() const noexcept { return m_Range; }

    /** Attenuation beyond the transitions in dB (>= 0). Throws std::invalid_argument "fAttenuationInDb must
        be greater or equal than 0" for a negative or NaN value, changing nothing. */
    void setAttenuationInDb (float fAttenuationInDb);
    [[nodiscard]] float getAttenuationInDb() const noexcept { return m_AttenuationInDb; }

    /** Length of each transition in axis units (>= 0). Throws std::invalid_argument "fTransitionLength must
        be greater or equal than 0" for a negative or NaN value, changing nothing. */
    void setTransitionLength (float fTransitionLength);
    [[nodiscard]] float getTransitionLength() const noexcept { return m_TransitionLength; }

    void setInverted (bool inverted) noexcept { m_Inverted = inverted; }
    [[nodiscard]] bool isInverted() const noexcept { return m_Inverted; }

    /** The level at `fPosition` in dB (0 or negative), ignoring inversion. */
    [[nodiscard]] float getAttenuationInDbAt (float fPosition) const noexcept;
    /** The linear gain at `fPosition`, inversion included. */
    [[nodiscard]] float getGainAt (float fPosition) const noexcept;

private:
    void updateTransitions() noexcept;
    [[nodiscard]] static float gainOfDb (float db) noexcept;

    HalfOpenRange m_Range;
    float m_AttenuationInDb = 0.0f;
    float m_TransitionLength = 0.0f;
    bool m_Inverted = false;
    float m_FloorGain = 1.0f; // 10^(-A/20), the gain beyond the transitions, kept with the attenuation
    HalfOpenRange m_LowerTransition;
    HalfOpenRange m_UpperTransition;
};
} // namespace velmora
