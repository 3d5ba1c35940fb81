/*
 * Creates and refills channel buffers whose size is the maximum of an element specification. The
 * object itself sits in vmrfMalloc memory and is built by placement new, so it has to be released
 * by ChannelInstanceDeleter and not by plain delete. An unbounded specification is refused before
 * any memory is touched.
 */
#include "dsp/framework/ChannelInstances.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/vector/VectorOperations.h"

#include <new>

namespace velmora
{
namespace
{
// Channel objects need no more than the alignment of their pointer and int fields.
constexpr int kChannelObjectAlignment = 8;

int requireMaximum (const NumElementsSpecification& elements, const char* detail)
{
    if (! elements.getMaxNumElements().has_value())
        throw AlgorithmExceptions::InvalidState (nullptr, detail);
    return *elements.getMaxNumElements();
}
} // namespace

template <typename T>
void ChannelInstanceDeleter<T>::operator() (T* instance) const noexcept
{
    if (instance == nullptr)
        return;
    // Placement new has no matching delete expression, so the destructor is called by hand, and it
    // must run before the memory is returned.
    instance->~T();
    vmrfFree (instance);
}

template <typename T>
ChannelInstancePtr<T> createInstance (const NumElementsSpecification& elements)
{
    const int numElements = requireMaximum (elements, "cannot create an instance with an unbounded number of elements");

    void* memory = vmrfMalloc (static_cast<int> (sizeof (T)), kChannelObjectAlignment);
    try
    {
        // The smart pointer takes ownership only after the constructor has succeeded. If that
        // throws, no object exists to destroy, and the handler returns just the raw memory.
        return ChannelInstancePtr<T> (new (memory) T (numElements));
    }
    catch (...)
    {
        vmrfFree (memory);
        throw;
    }
}

void initializeInstance (const NumElementsSpecification& elements, Vector<float>& instance)
{
    // Evaluated before the assignment, so an unbounded specification throws while the instance
    // still has its old samples.
    const int numElements =
        requireMaximum (elements, "cannot initialize an instance with an unbounded number of elements");
    // The move assignment frees what the vector owned and takes the new samples.
    instance = Vector<float> (numElements);
}

void initializeInstance (const NumElementsSpecification& elements, ComplexVector& instance)
{
    const int numElements =
        requireMaximum (elements, "cannot initialize an instance with an unbounded number of elements");
    instance.resize (numElements);
}

// Each further channel type needs both a deleter and a createInstance instantiation here, matching
// the extern declarations.
template struct ChannelInstanceDeleter<Vector<float>>;
template struct ChannelInstanceDeleter<ComplexVector>;
template ChannelInstancePtr<Vector<float>> createInstance (const NumElementsSpecification&);
template ChannelInstancePtr<ComplexVector> createInstance (const NumElementsSpecification&);
} // namespace velmora
