#pragma once

#include "dsp/framework/MultiChannel.h"
#include "dsp/framework/NumElementsSpecification.h"
#include "dsp/framework/ReferenceWrapper.h"
#include "dsp/framework/ValidationResult.h"

#include <optional>

namespace velmora
{
/** What blocks of type T an algorithm accepts or produces. Specialised below for multichannel blocks;
    single-channel blocks are described by a NumElementsSpecification alone. */
template <typename T>
class Specification;

/** A requirement on a multichannel block: the element count of every channel (frames), the channel count
    and optionally a pinned layout, compared by identity. A plain value type. [any thread] */
template <typename T>
class Specification<MultiChannel<T>>
{
public:
    /** Unconstrained: any number of frames and channels, no layout. */
    Specification() noexcept = default;

    /** `elements` frames per channel; a generic layout fixes the channel count (no layout pinned), any
        other layout is pinned (channel count left open). */
    Specification (const MultiChannelLayout& channelLayout, NumElementsSpecification frameCount);

    /** Checks a block: a fixed channel count against the block layout's count ("actual number of channels:
        3; specified number of channels: [2, 2]"), else a pinned non-generic, non-empty layout against the
        block's layout object ("actual channel layout: 2-channel; specified channel layout: Stereo"), then
        the section length of every channel against `elements` (one message per failing channel). A channel
        range that is not fixed is not checked. Never throws for a mismatch. Allocates on failure. */
    [[nodiscard]] ValidationResult validate (const MultiChannel<T>& block) const;

    /** The generic layout of a fixed channel count (even when a layout is pinned too), else the pinned
        layout. Throws AlgorithmExceptions::InvalidState "either a channel layout or a fixed number of
        channels must be set" (this specification as source) when there is neither. Allocates on the first
        use of a generic layout. */
    [[nodiscard]] const MultiChannelLayout& getLayout() const;

    /** Narrows this specification so that it also satisfies `other`. The element ranges must be compatible;
        when either side has a fixed channel count or a pinned layout, the channel ranges must be compatible
        too and two pinned layouts must be the same object; otherwise throws
        AlgorithmExceptions::InvalidArgument "these specifications are not compatible" (this specification
        as source). Then the element range becomes the overlap; when `other` has a fixed channel count or a
        pinned layout, and this side has neither or other's layout is not generic, this side takes other's
        channel range and layout; otherwise, without a pinned layout, the channel range becomes the overlap
        (NumElementsSpecification::intersectWith, which throws with the reason). On any exception this
        specification is unchanged. */
    void merge (const Specification& other);

    NumElementsSpecification elements;                                ///< frames of every channel
    NumElementsSpecification channels;                                ///< channel count
    std::optional<ReferenceWrapper<const MultiChannelLayout>> layout; ///< pinned layout, if any
};

extern template class Specification<MultiChannel<Vector<float>>>;
extern template class Specification<MultiChannel<ComplexVector>>;
} // namespace velmora
