#include "app/SettingsHandoff.h"

#include "app/ProgramLock.h"

#include <spawn.h>

#include <algorithm>
#include <string>
#include <string_view>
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

pid_t SettingsHandoff::startProcess (const juce::File& executable, const juce::StringArray& arguments,
                                     const juce::StringArray& variables)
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

    // The inherited environment, with each variable handed over replacing one of the same name.
    std::vector<std::string> added;
    for (const auto& variable : variables)
        added.push_back (variable.toStdString());

    std::vector<char*> envp;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view inherited (*entry);
        const auto replaced = std::any_of (added.begin(), added.end(), [&] (const std::string& variable) {
            const auto nameLength = variable.find ('=');
            return nameLength != std::string::npos && inherited.substr (0, nameLength + 1) == std::string_view (variable).substr (0, nameLength + 1);
        });
        if (! replaced)
            envp.push_back (*entry);
    }
    for (auto& variable : added)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    // The new process keeps standard input, output and error and nothing else of this one: a
    // descriptor handed on (the library's database, a song's audio, a file that a library move
    // deletes) would stay open, and its file on the disk, for as long as the new process runs.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init (&actions) != 0)
        return -1;

    const auto closeInheritedFiles = ::posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // The path goes straight to the kernel: no shell reads it, so blanks or quotes in it are harmless.
    pid_t pid = -1;
    const auto spawned = closeInheritedFiles == 0 && ::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    ::posix_spawn_file_actions_destroy (&actions);

    return spawned ? pid : -1;
}

bool SettingsHandoff::startRestartedInstance (const juce::String& restartToken)
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return startProcess (executable, juce::StringArray ("--restart"),
                         juce::StringArray (juce::String (ProgramLock::restartTokenVariable) + "=" + restartToken))
           > 0;
}
} // namespace velmora::Lirado
