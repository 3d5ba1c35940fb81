/*
 * Builds the two kinds of failure a parameter check can end in, each carrying the parameter's name
 * or its expected type: exceptions for callers that need a value, ValidationResult objects for
 * callers that only collect the outcome.
 */
#include "dsp/framework/ParameterBase.h"

#include "dsp/framework/AlgorithmBase.h"
#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/TypeNames.h"

namespace velmora
{
// The type is kept as an address because a type_info cannot be copied; typeid objects live until
// the program ends, so the pointer stays valid.
ParameterBase::ParameterBase (const std::string& parameterName, const std::type_info& valueType)
    : name (parameterName), type (&valueType)
{
}

ParameterBase::~ParameterBase() = default;

void ParameterBase::throwMissingRequired (const AlgorithmBase* scope) const
{
    throw AlgorithmExceptions::MissingRequiredParameter (scope, name);
}

void ParameterBase::throwInvalidValue (const AlgorithmBase* scope, const ValidationResult& result) const
{
    throw AlgorithmExceptions::InvalidParameterValue (scope, name, result.getMessage());
}

ValidationResult ParameterBase::missingRequiredResult() const
{
    return ValidationResult (false, "Missing required parameter: " + name);
}

ValidationResult ParameterBase::invalidTypeResult (const std::type_info& actualType) const
{
    return ValidationResult (false, "invalid type: " + readableTypeName (actualType) +
                                        "; expected: " + readableTypeName (*type));
}
} // namespace velmora
