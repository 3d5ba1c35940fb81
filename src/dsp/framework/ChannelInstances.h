#pragma once

#include "dsp/framework/NumElementsSpecification.h"
#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Vector.h"

#include <memory>

namespace velmora
{
/** Destroys a channel object of createInstance and frees its memory with vmrfFree. */
template <typename T>
struct ChannelInstanceDeleter
{
    void operator() (T* instance) const noexcept;
};

/** An owning pointer to a channel object of createInstance. */
template <typename T>
using ChannelInstancePtr = std::unique_ptr<T, ChannelInstanceDeleter<T>>;

/** A new channel buffer (T = Vector<float> or ComplexVector) of `elements`' maximum count, zero-filled and
    owning its samples; a count of 0 gives an empty, non-owning one. The object is allocated with vmrfMalloc
    and its samples from the vector-operation table. Throws AlgorithmExceptions::InvalidState "cannot create
    an instance with an unbounded number of elements" (no source) without a maximum, std::bad_alloc when the
    memory cannot be had. [any thread] Allocates. */
template <typename T>
ChannelInstancePtr<T> createInstance (const NumElementsSpecification& elements);

/** Releases the samples `instance` owned and gives it `elements`' maximum count of zeroed, owned samples
    (0: empty). Throws AlgorithmExceptions::InvalidState "cannot initialize an instance with an unbounded
    number of elements" (no source, instance unchanged) without a maximum. [any thread] Allocates. */
void initializeInstance (const NumElementsSpecification& elements, Vector<float>& instance);

/** As above for a complex vector. [any thread] Allocates. */
void initializeInstance (const NumElementsSpecification& elements, ComplexVector& instance);

/** The number of elements of a channel buffer. */
[[nodiscard]] inline int getNumElementsOf (const Vector<float>& channel) noexcept { return channel.size; }

/** The number of elements of a channel buffer. */
[[nodiscard]] inline int getNumElementsOf (const ComplexVector& channel) noexcept { return channel.size(); }

extern template struct ChannelInstanceDeleter<Vector<float>>;
extern template struct ChannelInstanceDeleter<ComplexVector>;
extern template ChannelInstancePtr<Vector<float>> createInstance (const NumElementsSpecification&);
extern template ChannelInstancePtr<ComplexVector> createInstance (const NumElementsSpecification&);
} // namespace velmora
