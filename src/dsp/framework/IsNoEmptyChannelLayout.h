#pragma once

#include "dsp/framework/MultiChannelLayout.h"
#include "dsp/framework/ReferenceWrapper.h"
#include "dsp/framework/Validator.h"

namespace velmora
{
/** Accepts a layout with at least one channel (both empty layouts fail). Its description, " is no empty
    channel layout", begins with a blank. [any thread] The constructor allocates. */
class IsNoEmptyChannelLayout : public Validator<ReferenceWrapper<const MultiChannelLayout>>
{
public:
    IsNoEmptyChannelLayout();

    [[nodiscard]] bool test (const ReferenceWrapper<const MultiChannelLayout>& value) const override;
};
} // namespace velmora
