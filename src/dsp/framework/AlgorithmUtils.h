#pragma once

#include <string>

namespace velmora
{
class AlgorithmBase;
}

namespace velmora::AlgorithmUtils
{
/** How messages name an algorithm: "[" + type identifier + "]", then " " + instance name when that is not
    empty ("[Hopping] left"). Built fresh on every call. [any thread] Allocates. */
[[nodiscard]] std::string getDescription (const AlgorithmBase& algorithm);
} // namespace velmora::AlgorithmUtils
