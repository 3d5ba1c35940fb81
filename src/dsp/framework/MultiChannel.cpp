#include "dsp/framework/MultiChannel.h"

namespace velmora
{
namespace
{
// Like every signal-processing translation unit, fill the vector-operation table before main runs.
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);
} // namespace

template class MultiChannelVector<Vector<float>, float&, MultiChannel<Vector<float>>>;
template class MultiChannelVector<ComplexVector, ComplexVector::Element<float>, MultiChannel<ComplexVector>>;
template class MultiChannel<Vector<float>>;
template class MultiChannel<ComplexVector>;
} // namespace velmora
