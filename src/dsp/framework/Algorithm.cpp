/*
 * Compiles the algorithm template once for eight pairs of block types; the header's extern
 * declarations spare other translation units that work, so a pair added to one list must be added
 * to both.
 */
#include "dsp/framework/Algorithm.h"

namespace velmora
{
template class Algorithm<Vector<float>, Vector<float>>;
template class Algorithm<Vector<float>, ComplexVector>;
template class Algorithm<ComplexVector, Vector<float>>;
template class Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>;
template class Algorithm<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>;
template class Algorithm<MultiChannel<Vector<float>>, MultiChannel<ComplexVector>>;
template class Algorithm<MultiChannel<ComplexVector>, MultiChannel<Vector<float>>>;
template class Algorithm<MultiChannel<Vector<float>>, Vector<float>>;
} // namespace velmora
