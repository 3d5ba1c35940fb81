#pragma once

#include "dsp/framework/Any.h"
#include "dsp/framework/ValidationResult.h"

#include <string>
#include <typeinfo>

namespace velmora
{
class AlgorithmBase;

/** The declaration of one named algorithm parameter: its key and the value type it accepts. Declarations
    are static objects that outlive every algorithm using them. [any thread] */
class ParameterBase
{
public:
    /** [any thread] Allocates. */
    ParameterBase (const std::string& name, const std::type_info& type);

    virtual ~ParameterBase();

    /** True when the parameter has no default and must be in the set. */
    [[nodiscard]] virtual bool isRequired() const = 0;

    /** The condition a value must meet in words; empty when any value of the type is accepted. */
    [[nodiscard]] virtual std::string getConditionDescription() const = 0;

    /** Checks a loose value: its type first ("invalid type: float; expected: int"), then the condition. */
    [[nodiscard]] virtual ValidationResult validate (const any& value) const = 0;

    /** The parameter's key, e.g. "blockSize". */
    [[nodiscard]] const std::string& getName() const noexcept { return name; }

    /** The value type the parameter accepts. */
    [[nodiscard]] const std::type_info& getType() const noexcept { return *type; }

protected:
    ParameterBase (const ParameterBase&) = default;
    ParameterBase& operator= (const ParameterBase&) = default;

    /** Throws AlgorithmExceptions::MissingRequiredParameter for this parameter with `scope` as source. */
    [[noreturn]] void throwMissingRequired (const AlgorithmBase* scope) const;

    /** Throws AlgorithmExceptions::InvalidParameterValue for this parameter with `scope` as source. */
    [[noreturn]] void throwInvalidValue (const AlgorithmBase* scope, const ValidationResult& result) const;

    /** The failed result of a check that finds no value for a required parameter. */
    [[nodiscard]] ValidationResult missingRequiredResult() const;

    /** The failed result for a value of `actualType`; allocates. */
    [[nodiscard]] ValidationResult invalidTypeResult (const std::type_info& actualType) const;

private:
    std::string name;
    const std::type_info* type;
};
} // namespace velmora
