/*
 * Builds the label that names an algorithm in messages; without an instance name it is just
 * "[Hopping]", with no trailing space.
 */
#include "dsp/framework/AlgorithmUtils.h"

#include "dsp/framework/AlgorithmBase.h"

namespace velmora::AlgorithmUtils
{
std::string getDescription (const AlgorithmBase& algorithm)
{
    std::string description = "[" + algorithm.getTypeId() + "]";
    const auto instanceName = algorithm.getInstanceName();
    if (! instanceName.empty())
        description += " " + instanceName;
    return description;
}
} // namespace velmora::AlgorithmUtils
