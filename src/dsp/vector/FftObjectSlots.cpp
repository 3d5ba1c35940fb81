/*
 * Creates and destroys FFT objects for each level, with two templates doing the work and thin
 * functions binding them to a class and its largest order. Creation validates, constructs, then
 * runs Init, and publishes the pointer only after Init succeeds. Destruction compares the object's
 * dynamic type with the classes its level accepts, so an FFT has to be destroyed at a level that
 * matches the one it was created at.
 */
#include "dsp/vector/FftObjectSlots.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/FftGen.h"
#include "dsp/vector/FftKernelClasses.h"
#include "dsp/vector/kernels/VklFft.h"

#include <typeinfo>

namespace vmrf
{
namespace
{
constexpr int kPortableLastOrder = 29;

// lastOrder: the largest order the class transforms; larger lengths are refused before anything is
// allocated.
template <class Fft>
int createFft (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType, int lastOrder)
{
    out = nullptr;
    // The order of the tests matters: the product is formed only after the arguments are known to
    // give at most 2^29, so it cannot overflow int.
    if (! areFftArgumentsValid (blockLength, zeroPadFactor, windowType)
        || CvmrfFFT_If::GetOrder (blockLength * zeroPadFactor) > lastOrder)
        return vmrfStatusInvalidArgument;

    CvmrfFFT_If* fft = new Fft (blockLength, zeroPadFactor, windowType);
    int status = vmrfStatusInvalidArgument;
    try
    {
        status = fft->Init();
    }
    catch (...)
    {
        // Init may have allocated some arrays before throwing; the destructor releases those, and
        // the exception goes on to the caller.
        delete fft;
        throw;
    }
    if (status != vmrfStatusOk)
    {
        delete fft;
        return vmrfStatusInvalidArgument;
    }
    out = fft;
    return vmrfStatusOk;
}

template <class... Accepted>
int destroyFft (CvmrfFFT_If*& fft)
{
    if (fft == nullptr)
        return vmrfStatusInvalidArgument;
    // The null test above must come first, as typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    const std::type_info& type = typeid (*fft);
    // The fold compares with each accepted class in turn. A mismatch leaves both the object and
    // the caller's pointer as they were.
    if (! ((type == typeid (Accepted)) || ...))
        return vmrfStatusInvalidArgument;
    delete fft;
    fft = nullptr;
    return vmrfStatusOk;
}
} // namespace

int createFftGeneric (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType)
{
    return createFft<CvmrfFFTGen> (out, blockLength, zeroPadFactor, windowType, kPortableLastOrder);
}

int createFftAvx (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType)
{
    return createFft<CvmrfFFTAVX> (out, blockLength, zeroPadFactor, windowType, vkl::avx::vklFFTLastOrder());
}

int createFftSse4 (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType)
{
    return createFft<CvmrfFFTSSE4> (out, blockLength, zeroPadFactor, windowType, vkl::sse41::vklFFTLastOrder());
}

int createFftSse2OrSse3 (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType)
{
    // The level is read at each creation. Both branches use the same kernel build and the same
    // largest order; they differ in the resulting type.
    if (vmrfGetCpuLevel() == vmrfLevelSse3)
        return createFft<CvmrfFFTSSE3> (out, blockLength, zeroPadFactor, windowType, vkl::sse2::vklFFTLastOrder());
    return createFft<CvmrfFFTSSE2> (out, blockLength, zeroPadFactor, windowType, vkl::sse2::vklFFTLastOrder());
}

int destroyFftGeneric (CvmrfFFT_If*& fft)
{
    return destroyFft<CvmrfFFTGen> (fft);
}

int destroyFftAvx (CvmrfFFT_If*& fft)
{
    return destroyFft<CvmrfFFTAVX> (fft);
}

int destroyFftSse4 (CvmrfFFT_If*& fft)
{
    return destroyFft<CvmrfFFTSSE4> (fft);
}

int destroyFftSse2OrSse3 (CvmrfFFT_If*& fft)
{
    return destroyFft<CvmrfFFTSSE3, CvmrfFFTSSE2> (fft);
}
} // namespace vmrf
