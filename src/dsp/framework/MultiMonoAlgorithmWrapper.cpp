/*
 * Defines one channelLayoutParameter object for each of the three wrapper instances and then
 * instantiates the class templates themselves, so that code including the header, which only
 * declares both, links against this single copy instead of building its own.
 */
#include "dsp/framework/MultiMonoAlgorithmWrapper.h"

namespace velmora
{
template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>::channelLayoutParameter ("channelLayout");
template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>::channelLayoutParameter ("channelLayout");
template <>
const Parameter<ReferenceWrapper<const MultiChannelLayout>>
    MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>::channelLayoutParameter ("channelLayout");

template class MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
template class MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>;
template class MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>;
} // namespace velmora
