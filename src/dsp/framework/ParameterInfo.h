#pragma once

#include "dsp/framework/ParameterBase.h"

namespace velmora
{
/** One declaration of one algorithm: copies of the declared parameter's name and type, the parameter
    object (a static declaration, not owned) and the algorithm that declared it (not owned). Its checks
    forward to the declared parameter. Copyable. [any thread] */
class ParameterInfo : public ParameterBase
{
public:
    /** [any thread] Allocates. */
    ParameterInfo (const ParameterBase& declaredParameter, AlgorithmBase* declaringAlgorithm);

    ParameterInfo (const ParameterInfo&) = default;
    ParameterInfo& operator= (const ParameterInfo&) = default;
    ~ParameterInfo() override;

    [[nodiscard]] bool isRequired() const override;
    [[nodiscard]] std::string getConditionDescription() const override;
    [[nodiscard]] ValidationResult validate (const any& value) const override;

    /** The algorithm that declared the parameter. */
    [[nodiscard]] AlgorithmBase* getOwner() const noexcept { return owner; }

    /** The declared parameter. */
    [[nodiscard]] const ParameterBase& getParameter() const noexcept { return *parameter; }

private:
    AlgorithmBase* owner;
    const ParameterBase* parameter;
};
} // namespace velmora
