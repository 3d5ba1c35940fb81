#pragma once

#include "dsp/framework/ParameterBase.h"
#include "dsp/framework/Parameters.h"
#include "dsp/framework/Validator.h"

#include <memory>
#include <utility>

namespace velmora
{
/** The declaration of a parameter of value type T: an optional default (none: the parameter is required)
    and an optional condition (none: every T is accepted), both owned. Declare through Parameter or
    OptionalParameter. [any thread] */
template <typename T>
class TypedParameterBase : public ParameterBase
{
public:
    ~TypedParameterBase() override = default;

    [[nodiscard]] bool isRequired() const override { return defaultValue == nullptr; }

    [[nodiscard]] std::string getConditionDescription() const override
    {
        return validator != nullptr ? validator->getDescription() : std::string();
    }

    /** Type check of a loose value (an empty handle has type void), then the condition. Allocates on
        failure. */
    [[nodiscard]] ValidationResult validate (const any& value) const override
    {
        if (value.type() != getType())
            return invalidTypeResult (value.type());
        if (validator == nullptr)
            return ValidationResult (true);
        return validator->validate (any_cast<T> (value));
    }

    /** The default, or null when the parameter is required. */
    [[nodiscard]] const T* getDefaultValue() const noexcept { return defaultValue.get(); }

    /** The condition, or null when there is none. */
    [[nodiscard]] const Validator<T>* getValidator() const noexcept { return validator.get(); }

    /** The value for `scope` (may be null: then only the plain key counts) by the typed scoped lookup, else
        the default; the condition is checked on either. Throws AlgorithmExceptions::MissingRequiredParameter
        (detail: the bare name) when there is neither, AlgorithmExceptions::InvalidParameterValue with the
        condition's message when the value violates it; both name the scope as source. [any thread] */
    [[nodiscard]] T getValue (const Parameters& parameters, const AlgorithmBase* scope) const
    {
        const T value = lookUp (parameters, scope);
        if (validator != nullptr)
        {
            const auto result = validator->validate (value);
            if (! result.isValid())
                throwInvalidValue (scope, result);
        }
        return value;
    }

    /** As getValue, but reports instead of throwing: "Missing required parameter: " + name, or the
        condition's result. [any thread] Allocates on failure. */
    [[nodiscard]] ValidationResult checkValue (const Parameters& parameters, const AlgorithmBase* scope) const
    {
        const auto position = parameters.template find<T> (getName(), scope);
        if (position == parameters.end() && defaultValue == nullptr)
            return missingRequiredResult();

        if (validator == nullptr)
            return ValidationResult (true);

        return validator->validate (position != parameters.end() ? any_cast<T> (position->second) : *defaultValue);
    }

protected:
    TypedParameterBase (const std::string& parameterName, std::unique_ptr<T> defaultValueToOwn,
                        std::unique_ptr<Validator<T>> validatorToOwn)
        : ParameterBase (parameterName, typeid (T)),
          defaultValue (std::move (defaultValueToOwn)),
          validator (std::move (validatorToOwn))
    {
    }

private:
    T lookUp (const Parameters& parameters, const AlgorithmBase* scope) const
    {
        const auto position = parameters.template find<T> (getName(), scope);
        if (position != parameters.end())
            return any_cast<T> (position->second);
        if (defaultValue == nullptr)
            throwMissingRequired (scope);
        return *defaultValue;
    }

    std::unique_ptr<T> defaultValue;
    std::unique_ptr<Validator<T>> validator;
};
} // namespace velmora
