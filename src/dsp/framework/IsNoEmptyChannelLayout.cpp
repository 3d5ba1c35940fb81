/*
 * Validates a layout by its channel count alone; its name and identity play no part.
 */
#include "dsp/framework/IsNoEmptyChannelLayout.h"

namespace velmora
{
IsNoEmptyChannelLayout::IsNoEmptyChannelLayout() : Validator (" is no empty channel layout") {}

bool IsNoEmptyChannelLayout::test (const ReferenceWrapper<const MultiChannelLayout>& value) const
{
    return value.get().getNumChannels() > 0;
}
} // namespace velmora
