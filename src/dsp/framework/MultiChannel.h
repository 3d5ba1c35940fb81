#pragma once

#include "dsp/framework/MultiChannelVector.h"
#include "dsp/vector/VectorOperations.h"

#include <concepts>
#include <cstring>
#include <stdexcept>

namespace velmora
{
/** Element reference and section types of the channel types. */
template <typename T>
struct ChannelTraits;

template <>
struct ChannelTraits<Vector<float>>
{
    using ElementRef = float&;
    using Section = Vector<float>::Section;
};

template <>
struct ChannelTraits<ComplexVector>
{
    using ElementRef = ComplexVector::Element<float>;
    using Section = ComplexVector::Section;
};

/** The multichannel block of the framework's algorithms: audio blocks (T = Vector<float>) and spectra
    (T = ComplexVector), one channel per channel of the layout, with a current section (see
    MultiChannelVector). Copies and sections are views of the same samples. [one thread at a time] */
template <typename T>
class MultiChannel : public MultiChannelVector<T, typename ChannelTraits<T>::ElementRef, MultiChannel<T>>
{
    using Base = MultiChannelVector<T, typename ChannelTraits<T>::ElementRef, MultiChannel<T>>;

public:
    /** Empty: the empty layout, no channels, section [0, 0). */
    MultiChannel() noexcept = default;

    /** A view of other's samples (see MultiChannelVector). */
    MultiChannel (const MultiChannel& other) noexcept = default;

    MultiChannel& operator= (const MultiChannel&) = delete;

    ~MultiChannel() override = default;

    /** Default construction followed by attach with the same arguments. Allocates. */
    MultiChannel (const MultiChannelLayout& newLayout, int numFrames, float** channelPointers,
                  bool ownsData) requires std::same_as<T, Vector<float>>
    {
        attach (newLayout, numFrames, channelPointers, ownsData);
    }

    /** Makes the container a view of the caller's buffers: sets the layout, gives it one empty channel object
        per layout channel (keeping existing ones of the same count), points channel i at channelPointers[i]
        with numFrames samples, and sets the section to [0, numFrames). With ownsData the buffers are handed
        over and must come from vmrfAllocFloat or vmrfMalloc; without it the caller keeps them alive while
        the container uses them. A null channelPointers is accepted only with 0 frames (empty section).
        Throws AlgorithmExceptions::InvalidArgument (this container as source) "numFrames must be greater or
        equal than 0" or "channel data must not be null when numFrames is greater than 0", changing nothing.
        [audio thread once prepared with the same layout] Allocates only when the channel count changes. */
    void attach (const MultiChannelLayout& newLayout, int numFrames, float** channelPointers,
                 bool ownsData) requires std::same_as<T, Vector<float>>
    {
        if (numFrames < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "numFrames must be greater or equal than 0");
        if (channelPointers == nullptr && numFrames > 0)
            throw AlgorithmExceptions::InvalidArgument (
                this, "channel data must not be null when numFrames is greater than 0");

        this->layout = &newLayout;
        this->allocate (NumElementsSpecification (0));

        if (channelPointers != nullptr)
        {
            for (int i = 0; i < newLayout.getNumChannels(); ++i)
            {
                auto& channel = this->ownChannels.getChannel (i);
                channel = Vector<float>(); // releases the samples it owned
                channel.size = numFrames;
                channel.data = channelPointers[i];
                channel.ownsData = ownsData;
            }
        }

        this->sectionStart = 0;
        this->sectionLength = numFrames;
    }

    /** A view of the current section of channel `index`; throws InvalidArgument "channel index out of
        bounds". [any thread] No allocation. */
    [[nodiscard]] typename ChannelTraits<T>::Section getChannelSection (int index) const
    {
        auto& channel = this->getChannel (index);
        if constexpr (std::same_as<T, Vector<float>>)
            return typename ChannelTraits<T>::Section (channel.data + this->sectionStart, this->sectionLength);
        else
            return typename ChannelTraits<T>::Section (channel, this->sectionStart, this->sectionLength);
    }

    /** Sets the section's samples of every channel with storage to `value` (zeroed, then `value` added).
        [audio thread] No allocation. */
    void fill (float value) requires std::same_as<T, Vector<float>>
    {
        vmrfInitDispatch (-1);
        for (int i = 0; i < this->getNumChannels(); ++i)
        {
            auto& channel = this->getChannel (i);
            if (channel.data == nullptr || this->sectionLength <= 0)
                continue;
            float* samples = channel.data + this->sectionStart;
            vmrfZero (samples, this->sectionLength);
            vmrfAddC (samples, value, this->sectionLength);
        }
    }

    /** Copies source's section of every channel into this container's section. Throws
        AlgorithmExceptions::InvalidState (this container as source) "cannot copy: different number of
        channels", "... of elements" or "... channel layouts" (layouts compared by identity) before it changes
        anything. [audio thread] No allocation. */
    void copyFrom (const MultiChannel& source) requires std::same_as<T, Vector<float>>
    {
        if (source.getNumChannels() != this->getNumChannels())
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different number of channels");
        if (source.getSectionLength() != this->sectionLength)
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different number of elements");
        if (&source.getLayout() != this->layout)
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different channel layouts");

        if (this->layout->getNumChannels() < 1 || this->sectionLength < 1 || this->getNumChannels() < 1)
            return;

        for (int i = 0; i < this->getNumChannels(); ++i)
        {
            const float* from = source.getChannel (i).data + source.getSectionStart();
            float* to = this->getChannel (i).data + this->sectionStart;
            // memmove: a block copied onto itself (or an overlapping view) stays well defined.
            std::memmove (to, from, static_cast<std::size_t> (this->sectionLength) * sizeof (float));
        }
    }

    /** Writes the mean of all channels' sections into `out`, whose size must equal the section length
        (else std::runtime_error "Number of samples in of input and output must match."). Without channels
        out is left unchanged. [audio thread] No allocation. */
    void mixToMono (Vector<float>& out) const requires std::same_as<T, Vector<float>>
    {
        if (out.size != this->sectionLength)
            throw std::runtime_error ("Number of samples in of input and output must match.");

        const int numChannels = this->getNumChannels();
        if (numChannels == 0 || this->sectionLength == 0)
            return;

        vmrfInitDispatch (-1);
        std::memmove (out.data, this->getChannel (0).data + this->sectionStart,
                      static_cast<std::size_t> (out.size) * sizeof (float));
        for (int i = 1; i < numChannels; ++i)
            vmrfAdd (out.data, this->getChannel (i).data + this->sectionStart, out.size);
        vmrfMulC (out.data, 1.0f / static_cast<float> (numChannels), out.size);
    }

private:
    friend Base;
};

extern template class MultiChannelVector<Vector<float>, float&, MultiChannel<Vector<float>>>;
extern template class MultiChannelVector<ComplexVector, ComplexVector::Element<float>, MultiChannel<ComplexVector>>;
extern template class MultiChannel<Vector<float>>;
extern template class MultiChannel<ComplexVector>;
} // namespace velmora
