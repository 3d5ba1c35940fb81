/*
 * Opens files, folders and web addresses in other programs, through a command template or
 * xdg-open. A file goes down a chain: the template's program, then xdg-open on the file, then
 * xdg-open on its folder; onNothingOpened runs once that last step fails too. A failing xdg-open
 * shows either at once, when it cannot be started, or later as a non-zero exit code that a
 * message-thread timer polls for. A fallback may therefore run inside the call or after it has
 * returned.
 */
#include "app/OutsideApplications.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace velmora
{
namespace
{
bool isExecutableFile (const juce::File& file)
{
    // Folders can carry the execute permission as well, so access alone would accept them.
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

/** True when execvp would find `program`: a path with a slash names the file itself (relative to the
    working folder), a bare name is looked up in PATH. JUCE's child process cannot report a failed
    exec, so a program that is not there has to be caught beforehand. */
bool canStartProgram (const juce::String& program)
{
    if (program.isEmpty())
        return false;

    if (program.containsChar ('/'))
        return isExecutableFile (juce::File::getCurrentWorkingDirectory().getChildFile (program));

    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    // Empty and relative PATH entries are skipped, so a bare name does not count as found through
    // the working folder.
    for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", ""))
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder)
            && isExecutableFile (juce::File (folder).getChildFile (program)))
            return true;

    return false;
}

/** Watches started openers on the message thread, reaps them when they end, and runs the fallback
    of one that reports failure. */
class OpenerWatcher final : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    static OpenerWatcher& getInstance()
    {
        if (instance == nullptr)
            instance = new OpenerWatcher();

        return *instance;
    }

    ~OpenerWatcher() override
    {
        stopTimer();
        instance = nullptr;
    }

    void watch (std::unique_ptr<juce::ChildProcess> process, std::function<void()> onFailure)
    {
        watched.push_back ({ std::move (process), std::move (onFailure) });
        startTimer (100);
    }

private:
    struct Watched
    {
        std::unique_ptr<juce::ChildProcess> process;
        std::function<void()> onFailure;
    };

    void timerCallback() override
    {
        // Fallbacks are collected here and run after the loop, because one may call watch again,
        // and its push_back would invalidate the iterator.
        std::vector<std::function<void()>> failures;

        for (auto it = watched.begin(); it != watched.end();)
        {
            if (it->process->isRunning())
            {
                ++it;
                continue;
            }

            if (it->process->getExitCode() != 0 && it->onFailure)
                failures.push_back (std::move (it->onFailure));

            it = watched.erase (it);
        }

        // Stopped before the fallbacks run: one that starts another opener restarts the timer, and
        // stopping it afterwards would leave that opener unwatched.
        if (watched.empty())
            stopTimer();

        for (auto& failure : failures)
            failure();
    }

    static inline OpenerWatcher* instance = nullptr;
    std::vector<Watched> watched;
};

// True means only that xdg-open started; its failure can still reach onFailure from a later timer
// tick. False means onFailure, if given, has already run inside this call.
bool startOpener (const juce::String& target, std::function<void()> onFailure)
{
    const juce::String opener ("xdg-open");

    if (canStartProgram (opener))
    {
        auto process = std::make_unique<juce::ChildProcess>();

        if (process->start (juce::StringArray { opener, target }, 0))
        {
            OpenerWatcher::getInstance().watch (std::move (process), std::move (onFailure));
            return true;
        }
    }

    if (onFailure)
        onFailure();

    return false;
}

void revealFile (const juce::String& filePath, std::function<void()> onNothingOpened)
{
    // /songs/a.wav opens /songs; a relative path opens the working folder itself, whatever
    // subfolder it names.
    const auto folder = juce::File::isAbsolutePath (filePath) ? juce::File (filePath).getParentDirectory()
                                                              : juce::File::getCurrentWorkingDirectory();
    startOpener (folder.getFullPathName(), std::move (onNothingOpened));
}
} // namespace

juce::StringArray makeOpenWithApplicationArguments (const juce::String& commandTemplate, const juce::String& filePath)
{
    const juce::String placeholder ("%s");

    if (! commandTemplate.contains (placeholder))
    {
        // Without a placeholder the whole template is the program, spaces included, so /opt/my
        // app/run needs no quotes.
        auto program = commandTemplate.trim();

        if (program.length() >= 2 && program.startsWithChar ('"') && program.endsWithChar ('"'))
            program = program.substring (1, program.length() - 1);

        return { program, filePath };
    }

    juce::StringArray arguments;
    juce::String current;
    bool inQuotes = false;
    bool hasArgument = false;

    for (auto p = commandTemplate.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '"')
        {
            inQuotes = ! inQuotes;
            // Quotes alone make an argument, so "" yields an empty one instead of vanishing.
            hasArgument = true;
        }
        else if (! inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            if (hasArgument)
                arguments.add (current);

            current.clear();
            hasArgument = false;
        }
        else
        {
            current += juce::String::charToString (c);
            hasArgument = true;
        }
    }

    if (hasArgument)
        arguments.add (current);

    // Filled in only after splitting, so spaces or quotes in the path cannot break it up: player
    // "%s" with /a b.wav gives the two arguments player and /a b.wav.
    for (auto& argument : arguments)
        argument = argument.replace (placeholder, filePath);

    return arguments;
}

// The caller owns the returned process, whose exit code is not watched here. Null means the file
// was passed on to openFileWithSystemDialog.
std::unique_ptr<juce::ChildProcess> openFileWithApplication (const juce::String& commandTemplate,
                                                              const juce::String& filePath,
                                                              std::function<void()> onNothingOpened)
{
    if (commandTemplate.trim().isNotEmpty())
    {
        const auto arguments = makeOpenWithApplicationArguments (commandTemplate, filePath);

        if (canStartProgram (arguments[0]))
        {
            auto process = std::make_unique<juce::ChildProcess>();

            if (process->start (arguments, 0))
                return process;
        }
    }

    openFileWithSystemDialog (filePath, std::move (onNothingOpened));
    return nullptr;
}

void openFileWithSystemDialog (const juce::String& filePath, std::function<void()> onNothingOpened)
{
    // The folder is the fallback; only when that fails too has nothing opened.
    startOpener (filePath, [filePath, onNothingOpened = std::move (onNothingOpened)]() mutable
                 { revealFile (filePath, std::move (onNothingOpened)); });
}

bool isWebAddress (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (trimmed != address || trimmed.containsAnyOf (" \t\r\n"))
        return false;

    const auto lower = trimmed.toLowerCase();
    const auto rest = lower.startsWith ("https://") ? trimmed.substring (8)
                    : lower.startsWith ("http://")  ? trimmed.substring (7)
                                                    : juce::String();
    return rest.isNotEmpty() && ! rest.startsWithChar ('/');
}

// False covers two cases: an address that is not accepted, where onNothingOpened is not called,
// and an opener that could not start, where it already has been.
bool openWebAddress (const juce::String& address, std::function<void()> onNothingOpened)
{
    if (! isWebAddress (address))
        return false;

    return startOpener (address, std::move (onNothingOpened));
}
} // namespace velmora
