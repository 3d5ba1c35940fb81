/*
 * Describes what a multichannel block must look like, checks blocks against that and combines two
 * such descriptions. The channel side is stated either as a count range in channels or as a pinned
 * layout, and merge and getLayout both depend on which of the two is set. A pinned layout is held
 * by reference, so the layout object must outlive the specification.
 */
#include "dsp/framework/BlockFormat.h"

#include "dsp/framework/AlgorithmExceptions.h"

#include <string>

namespace velmora
{
template <typename T>
Specification<MultiChannel<T>>::Specification (const MultiChannelLayout& channelLayout,
                                               NumElementsSpecification frameCount)
    : elements (frameCount)
{
    if (channelLayout.isGeneric())
        channels = NumElementsSpecification (channelLayout.getNumChannels());
    else
        layout = ReferenceWrapper<const MultiChannelLayout> (channelLayout);
}

template <typename T>
ValidationResult Specification<MultiChannel<T>>::validate (const MultiChannel<T>& block) const
{
    ValidationResult result (true);
    const auto& blockLayout = block.getLayout();

    // A wrong count ends the channel checks, so a block does not also get a layout message for the
    // same mismatch.
    if (channels.isFixed() && channels.getFixedNumElements() != blockLayout.getNumChannels())
    {
        result.addError ("actual number of channels: " + std::to_string (blockLayout.getNumChannels()) +
                         "; specified number of channels: " + channels.toString());
    }
    else if (layout.has_value())
    {
        const auto& pinned = layout->get();
        // A pinned empty layout (SurroundChannelLayout::Empty) matches every block.
        if (! pinned.isGeneric() && pinned.getNumChannels() > 0 && &blockLayout != &pinned)
            result.addError ("actual channel layout: " + blockLayout.getName() +
                             "; specified channel layout: " + pinned.getName());
    }

    // The section length is shared by all channels, so a wrong length is reported once per
    // channel, and a block without channels gets no length check.
    for (int i = 0; i < block.getNumChannels(); ++i)
        result.merge (elements.validate (block.getSectionLength()));

    return result;
}

template <typename T>
const MultiChannelLayout& Specification<MultiChannel<T>>::getLayout() const
{
    if (channels.isFixed())
        return MultiChannelLayout::getDefault (channels.getFixedNumElements());
    if (layout.has_value())
        return layout->get();
    throw AlgorithmExceptions::InvalidState (this, "either a channel layout or a fixed number of channels must be set");
}

template <typename T>
void Specification<MultiChannel<T>>::merge (const Specification& other)
{
    const bool statesChannels = channels.isFixed() || layout.has_value();
    const bool otherStatesChannels = other.channels.isFixed() || other.layout.has_value();

    bool compatible = elements.isCompatibleWith (other.elements).isValid();
    // Two open channel ranges are not compared here; if they do not overlap, intersectWith below
    // is what refuses them.
    if (compatible && (statesChannels || otherStatesChannels))
    {
        if (! channels.isCompatibleWith (other.channels).isValid())
            compatible = false;
        if (layout.has_value() && other.layout.has_value() && ! (*layout == *other.layout))
            compatible = false;
    }
    if (! compatible)
        throw AlgorithmExceptions::InvalidArgument (this, "these specifications are not compatible");

    // Narrow a copy so that a failure below leaves this specification as it was.
    Specification narrowed (*this);
    narrowed.elements.intersectWith (other.elements);

    // getLayout throws when neither a count nor a layout is set, so otherStatesChannels has to be
    // tested first. If this side fixes 2 channels and other only pins a non-generic layout, the
    // result holds that layout and other's open channel range.
    if (otherStatesChannels && (! statesChannels || ! other.getLayout().isGeneric()))
    {
        narrowed.channels = other.channels;
        narrowed.layout = other.layout;
    }
    else if (! layout.has_value())
    {
        // Reached when this side pins no layout and has nothing to take over from other: ranges
        // [1, 4] and [2, 8] become [2, 4]. A throw here only abandons the copy.
        narrowed.channels.intersectWith (other.channels);
    }

    *this = narrowed;
}

// The member definitions are visible only here, so a block type without a line of its own would
// fail to link.
template class Specification<MultiChannel<Vector<float>>>;
template class Specification<MultiChannel<ComplexVector>>;
} // namespace velmora
