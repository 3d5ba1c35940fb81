/*
 * Ties a declared parameter to the algorithm that declared it: name and type are copied into the
 * base, while the checks go through the stored pointer, so the declared parameter must outlive
 * this object.
 */
#include "dsp/framework/ParameterInfo.h"

namespace velmora
{
ParameterInfo::ParameterInfo (const ParameterBase& declaredParameter, AlgorithmBase* declaringAlgorithm)
    : ParameterBase (declaredParameter.getName(), declaredParameter.getType()),
      owner (declaringAlgorithm),
      parameter (&declaredParameter)
{
}

ParameterInfo::~ParameterInfo() = default;

bool ParameterInfo::isRequired() const { return parameter->isRequired(); }

std::string ParameterInfo::getConditionDescription() const { return parameter->getConditionDescription(); }

ValidationResult ParameterInfo::validate (const any& value) const { return parameter->validate (value); }
} // namespace velmora
