#pragma once

#include <string>

namespace velmora::test
{
/** The message of the `Exception` that `raise` throws, or "<nothing thrown>". Other exception types pass through. */
template <typename Exception, typename Function>
std::string textOf (Function&& raise)
{
    try
    {
        raise();
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}
} // namespace velmora::test
