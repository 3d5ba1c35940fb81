#include "OfflineAudioDevice.h"

#include "engine/SoundServerDeviceType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
/** Offline devices standing in for JUCE's JACK type, counting how often they are listed (each listing of
    the real type opens a client). */
class CountedServerType : public lirado::test::OfflineAudioDeviceType
{
public:
    explicit CountedServerType (int& listingsToCount)
        : lirado::test::OfflineAudioDeviceType ({ lirado::test::OfflineDeviceDescription { "system" } },
                                                [] {
                                                    lirado::test::OfflineTypeOptions options;
                                                    options.typeName = "JACK";
                                                    return options;
                                                }()),
          listings (listingsToCount)
    {
    }

    void scanForDevices() override
    {
        ++listings;
        lirado::test::OfflineAudioDeviceType::scanForDevices();
    }

private:
    int& listings;
};

/** Sets an environment variable (or unsets it, for nullopt) for as long as it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const std::optional<std::string>& value) : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

TEST (SoundServerDeviceType, ListsAndMakesDevicesOnlyWhileTheServersSocketIsThere)
{
    // A server name of this process alone; its "socket" is a plain file, which is all the check looks at.
    const std::string server = "lirado-absent-" + std::to_string (::getpid());
    const juce::File socket ("/dev/shm/jack_" + server + "_" + std::to_string (::getuid()) + "_0");
    ScopedVariable serverName ("JACK_DEFAULT_SERVER", server);
    ScopedVariable promiscuous ("JACK_PROMISCUOUS_SERVER", std::nullopt);
    socket.deleteFile();

    int listings = 0;
    SoundServerDeviceType type (std::make_unique<CountedServerType> (listings));
    EXPECT_EQ (type.getTypeName(), "JACK");

    struct Step
    {
        const char* what;
        bool socketThere;
        int listingsAfter;
        bool offersSystem;
    };

    const Step steps[] = {
        { "no server yet", false, 0, false },
        { "the server has started", true, 1, true },
        { "the server has ended", false, 1, false },
        { "the server is back", true, 2, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.socketThere ? socket.create().wasOk() : socket.deleteFile());

        type.scanForDevices();
        EXPECT_EQ (listings, step.listingsAfter);
        EXPECT_EQ (type.getDeviceNames (false).contains ("system"), step.offersSystem);
        EXPECT_EQ (type.getDeviceNames (true).contains ("system"), step.offersSystem);
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        EXPECT_EQ (device != nullptr, step.offersSystem);
    }

    socket.deleteFile();
}

TEST (SoundServerDeviceType, AServerSharedWithOtherUsersIsAlwaysAsked)
{
    // Such a server's socket is not named after this user: only libjack can tell whether it runs.
    ScopedVariable serverName ("JACK_DEFAULT_SERVER", "lirado-absent-" + std::to_string (::getpid()));
    ScopedVariable promiscuous ("JACK_PROMISCUOUS_SERVER", "1");

    int listings = 0;
    SoundServerDeviceType type (std::make_unique<CountedServerType> (listings));
    type.scanForDevices();
    EXPECT_EQ (listings, 1);
    EXPECT_TRUE (type.getDeviceNames (false).contains ("system"));
}
} // namespace
} // namespace velmora::Lirado
