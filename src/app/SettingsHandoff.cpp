#include "app/SettingsHandoff.h"

#include <spawn.h>

#include <string>
#include <vector>

extern char** environ;

namespace velmora::Lirado
{
SettingsHandoff::Result SettingsHandoff::restart (const WriteSettings& writeSettings, const StartProcess& startProcess)
{
    if (handedOver)
        return Result::restarted;

    if (! writeSettings || ! writeSettings())
        return Result::writeFailed;

    if (! startProcess || ! startProcess())
        return Result::startFailed;

    handedOver = true;
    return Result::restarted;
}

pid_t SettingsHandoff::startProcess (const juce::File& executable, const juce::StringArray& arguments)
{
    const std::string path = executable.getFullPathName().toStdString();
    if (! executable.existsAsFile())
        return -1;

    std::vector<std::string> texts;
    texts.reserve (static_cast<std::size_t> (arguments.size()) + 1);
    texts.push_back (path);
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    // The path goes straight to the kernel: no shell reads it, so blanks or quotes in it are harmless.
    pid_t pid = -1;
    if (::posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    return pid;
}

bool SettingsHandoff::startRestartedInstance()
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return startProcess (executable, juce::StringArray ("--restart")) > 0;
}
} // namespace velmora::Lirado
