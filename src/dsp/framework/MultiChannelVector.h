#pragma once

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/ChannelInstances.h"
#include "dsp/framework/MultiChannelBase.h"
#include "dsp/framework/SharedMultiChannelData.h"

#include <cstdint>

namespace velmora
{
/** The body of a multichannel container of T channels (Vector<float> or ComplexVector; ElementRef is the
    reference to one element of a channel, Derived the concrete container). A container holds one channel
    object per channel of its layout and a current section, the frames [start, start + length) of every
    channel, which is all that validation, copying and the algorithms look at.

    Copies and sections are views: they share the viewed container's channel storage, copy no samples and
    must not outlive the container that owns the storage. [one thread at a time] Only allocate allocates. */
template <typename T, typename ElementRef, typename Derived>
class MultiChannelVector : public MultiChannelBase
{
public:
    /** A read-only wrapper around a view, for handing part of a block on as input. */
    class ConstSection : public MultiChannelBase
    {
    public:
        explicit ConstSection (const Derived& viewed) : MultiChannelBase (viewed), view (viewed) {}

        [[nodiscard]] int getNumChannels() const override { return view.getNumChannels(); }
        [[nodiscard]] bool ownsChannelData() const override { return false; }

        /** The viewed block. */
        [[nodiscard]] const Derived& get() const noexcept { return view; }

    private:
        Derived view;
    };

    /** No layout (the empty layout), no channels, own storage, section [0, 0). */
    MultiChannelVector() noexcept : channelData (&ownChannels) {}

    /** A view of other's storage in use, with other's layout and section; copies no samples. */
    MultiChannelVector (const MultiChannelVector& other) noexcept
        : MultiChannelBase (other),
          channelData (other.channelData),
          sectionStart (other.sectionStart),
          sectionLength (other.sectionLength)
    {
    }

    MultiChannelVector& operator= (const MultiChannelVector&) = delete;

    ~MultiChannelVector() override = default;

    [[nodiscard]] int getNumChannels() const override { return channelData->getNumChannels(); }
    [[nodiscard]] bool ownsChannelData() const override { return channelData == &ownChannels; }

    /** Gives the container its own storage for its layout: one zeroed channel of `elements`' fixed count per
        layout channel, and the section [0, that count). Keeps the existing channel objects when the channel
        count is unchanged and the count is 0 or the current one, so repeating it allocates nothing. Throws
        AlgorithmExceptions::InvalidState "the number of elements is not set to a fixed value" for a range.
        [prepare time] Allocates when it rebuilds. */
    void allocate (const NumElementsSpecification& elements)
    {
        const int numChannels = layout->getNumChannels();
        const int numElements = elements.getFixedNumElements();

        const bool countChanged = numChannels != ownChannels.getNumChannels();
        const bool lengthChanged = ownChannels.getNumChannels() > 0 && numElements > 0 &&
                                   numElements != getNumElementsOf (ownChannels.getChannel (0));
        if (countChanged || lengthChanged)
            ownChannels.rebuild (numChannels, NumElementsSpecification (numElements));

        channelData = &ownChannels;
        sectionStart = 0;
        sectionLength = ownChannels.getNumChannels() > 0 ? getNumElementsOf (ownChannels.getChannel (0)) : 0;
    }

    /** Sets the layout, then allocate (elements). [prepare time] Allocates when it rebuilds. */
    void allocate (const MultiChannelLayout& newLayout, const NumElementsSpecification& elements)
    {
        layout = &newLayout;
        allocate (elements);
    }

    /** A view with the same layout and storage whose section starts `start` frames after this section's
        start and holds `length` frames. Throws AlgorithmExceptions::InvalidArgument (this container as
        source) "start index must be greater or equal than 0", "length must be greater or equal than 0" or
        "section is out of bounds" when it would reach past this section. [any thread] No allocation. */
    [[nodiscard]] Derived getSection (int start, int length) const
    {
        if (start < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "start index must be greater or equal than 0");
        if (length < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "length must be greater or equal than 0");
        if (static_cast<std::int64_t> (start) + length > sectionLength)
            throw AlgorithmExceptions::InvalidArgument (this, "section is out of bounds");

        Derived view (static_cast<const Derived&> (*this));
        view.sectionStart = sectionStart + start;
        view.sectionLength = length;
        return view;
    }

    /** The storage in use (own, or the viewed container's). */
    [[nodiscard]] SharedMultiChannelData<T>& getChannelData() const noexcept { return *channelData; }

    /** The whole channel object at `index` of the storage in use; throws InvalidArgument "channel index out
        of bounds". */
    [[nodiscard]] T& getChannel (int index) const { return channelData->getChannel (index); }

    /** First frame of the current section. */
    [[nodiscard]] int getSectionStart() const noexcept { return sectionStart; }

    /** Number of frames in the current section. */
    [[nodiscard]] int getSectionLength() const noexcept { return sectionLength; }

protected:
    SharedMultiChannelData<T> ownChannels;
    SharedMultiChannelData<T>* channelData;
    int sectionStart = 0;
    int sectionLength = 0;
};
} // namespace velmora
