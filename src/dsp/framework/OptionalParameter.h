#pragma once

#include "dsp/framework/TypedParameterBase.h"

namespace velmora
{
/** A parameter of type T with a default (copied into an owned object), used when the set has no value;
    optionally a condition, owned by the parameter, which the default must meet as well when it is read.
    [any thread] The constructor allocates. */
template <typename T>
class OptionalParameter : public TypedParameterBase<T>
{
public:
    OptionalParameter (const std::string& parameterName, const T& defaultValueToCopy,
                       std::unique_ptr<Validator<T>> validatorToOwn = nullptr)
        : TypedParameterBase<T> (parameterName, std::make_unique<T> (defaultValueToCopy), std::move (validatorToOwn))
    {
    }
};
} // namespace velmora
