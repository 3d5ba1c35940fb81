#pragma once

#include "dsp/framework/Range.h"
#include "dsp/vector/Vector.h"

/** Takes the amplitude range of one block of one channel's source samples (full scale 1). The three
    kinds are small data-less classes chosen by AmplitudeMode. [any thread; one object per thread]
    extract does not allocate. */
class AmplitudeExtractor
{
public:
    virtual ~AmplitudeExtractor() = default;

    /** The range of `block`; an empty block gives [0, 0]. */
    virtual Range<float> extract (const Vector<float>& block) const noexcept = 0;

protected:
    /** Makes sure the vector-operation table is filled. */
    AmplitudeExtractor();
};

/** The absolute maximum m of the block as the range [-m, m]. */
class AbsMaxAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const Vector<float>& block) const noexcept override;
};

/** The smallest and largest sample of the block. */
class MinAndMaxAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const Vector<float>& block) const noexcept override;
};

/** The RMS r of the block as the range [-r, r]. */
class RMSAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const Vector<float>& block) const noexcept override;
};
