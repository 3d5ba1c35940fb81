#pragma once

#include "dsp/framework/ValidationResult.h"
#include "dsp/framework/ValueText.h"

#include <string>
#include <utility>

namespace velmora
{
/** A condition on a parameter value of type T, with its description in words ("> 0"), used in failure
    messages. Derived kinds implement test. [any thread] */
template <typename T>
class Validator
{
public:
    virtual ~Validator() = default;

    /** True when `value` meets the condition. */
    [[nodiscard]] virtual bool test (const T& value) const = 0;

    /** A valid result without messages when test passes, otherwise a failed result with the single message
        "value: " + the value as a stream writes it + "; violated condition: " + the description.
        Allocates on failure. */
    [[nodiscard]] ValidationResult validate (const T& value) const
    {
        if (test (value))
            return ValidationResult (true);
        return ValidationResult (false, "value: " + formatValueText (value) + "; violated condition: " + description);
    }

    /** The condition in words. */
    [[nodiscard]] const std::string& getDescription() const noexcept { return description; }

protected:
    explicit Validator (std::string conditionDescription = {}) : description (std::move (conditionDescription)) {}

    Validator (const Validator&) = default;
    Validator& operator= (const Validator&) = default;

private:
    std::string description;
};
} // namespace velmora
