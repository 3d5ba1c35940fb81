#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace lirado::test
{
/** The argument vector that posix_spawn takes: the executable, then `arguments`, then a null. The
    strings live as long as the object. */
class ArgumentVector
{
public:
    ArgumentVector (const char* executable, const juce::StringArray& arguments)
    {
        strings.emplace_back (executable);

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        for (auto& s : strings)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
    }

    char* const* get() noexcept { return pointers.data(); }

private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};
} // namespace lirado::test
