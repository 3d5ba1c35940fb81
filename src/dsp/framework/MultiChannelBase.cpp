/*
 * Anchors the virtual destructor of the multichannel containers' base class here.
 */
#include "dsp/framework/MultiChannelBase.h"

namespace velmora
{
MultiChannelBase::~MultiChannelBase() = default;
} // namespace velmora
