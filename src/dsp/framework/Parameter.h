#pragma once

#include "dsp/framework/TypedParameterBase.h"

namespace velmora
{
/** A required parameter of type T: no default; optionally a condition, owned by the parameter.
    [any thread] The constructor allocates. */
template <typename T>
class Parameter : public TypedParameterBase<T>
{
public:
    explicit Parameter (const std::string& parameterName, std::unique_ptr<Validator<T>> validatorToOwn = nullptr)
        : TypedParameterBase<T> (parameterName, nullptr, std::move (validatorToOwn))
    {
    }
};
} // namespace velmora
