// The device manager's types listed ahead on another thread: taken by the first listing and listed
// once for it, listed again afterwards, waited for when the message thread lists meanwhile, skipped
// when the manager listed first; a taken type's devices open and its list changes reach the manager.
// Devices opened later are listed and made off the message thread: a switch of type, a device tried
// again while its server is away and once it is back, a type without devices.
#include "MessagePump.h"
#include "OfflineAudioDevice.h"

#include "engine/DeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace velmora::Lirado
{
namespace
{
/** Offline devices that count their listings and can hold one until let go. */
class CountedType : public lirado::test::OfflineAudioDeviceType
{
public:
    CountedType (std::atomic<int>& listingsToCount, juce::WaitableEvent* holdToUse,
                 std::vector<lirado::test::OfflineDeviceDescription> offered = { lirado::test::OfflineDeviceDescription {} })
        : lirado::test::OfflineAudioDeviceType (std::move (offered), [] {
              lirado::test::OfflineTypeOptions typeOptions;
              typeOptions.typeName = "Counted";
              return typeOptions;
          }()),
          listings (listingsToCount),
          hold (holdToUse)
    {
    }

    void scanForDevices() override
    {
        if (hold != nullptr)
            hold->wait (10000);

        ++listings;
        lirado::test::OfflineAudioDeviceType::scanForDevices();
    }

private:
    std::atomic<int>& listings;
    juce::WaitableEvent* hold;
};

struct Counts
{
    std::atomic<int> made { 0 }, listings { 0 };
    juce::WaitableEvent hold { true };
    bool holding = false;
    CountedType* lastMade = nullptr;
    std::vector<lirado::test::OfflineDeviceDescription> devices { lirado::test::OfflineDeviceDescription {} };

    DeviceManager::TypeFactory factory()
    {
        return [this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            lastMade = new CountedType (listings, holding ? &hold : nullptr, devices);
            types.add (lastMade);
            ++made;
        };
    }
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

TEST (DeviceManagerListedAhead, TheFirstListingTakesTheTypesAndListsThemOnceForItsMessage)
{
    Counts counts;
    DeviceManager manager (counts.factory());
    std::thread ([&manager] { manager.listDeviceTypesAhead(); }).join();
    ASSERT_EQ (counts.listings, 1);

    // The manager asks twice on its first listing, the caller may ask once more: all from the list.
    const auto& types = manager.getAvailableDeviceTypes();
    ASSERT_EQ (types.size(), 1);
    types[0]->scanForDevices();
    EXPECT_EQ (types[0]->getTypeName(), "Counted");
    EXPECT_EQ (counts.made, 1);
    EXPECT_EQ (counts.listings, 1);
    EXPECT_TRUE (manager.tookTypesListedAhead());

    // In a later message a listing lists.
    lirado::test::pumpMessagesFor (20);
    types[0]->scanForDevices();
    EXPECT_EQ (counts.listings, 2);

    // A device opens through the held type and is told apart by it.
    ASSERT_EQ (manager.initialise (0, 2, nullptr, true), juce::String());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "Counted");
    EXPECT_EQ (types[0]->getIndexOfDevice (device, false), 0);
}

TEST (DeviceManagerListedAhead, AListingOnTheMessageThreadWaitsForTheOneUnderWay)
{
    Counts counts;
    counts.holding = true;
    DeviceManager manager (counts.factory());
    std::thread lister ([&manager] { manager.listDeviceTypesAhead(); });

    while (counts.made == 0)
        juce::Thread::sleep (1);

    std::thread release ([&counts] {
        juce::Thread::sleep (100);
        counts.hold.signal();
    });
    EXPECT_EQ (manager.getAvailableDeviceTypes().size(), 1);
    lister.join();
    release.join();
    EXPECT_EQ (counts.made, 1) << "the types are made once";
    EXPECT_EQ (counts.listings, 1);
    EXPECT_TRUE (manager.tookTypesListedAhead());
}

TEST (DeviceManagerListedAhead, AListingAheadAfterTheManagersOwnDoesNothing)
{
    Counts counts;
    DeviceManager manager (counts.factory());
    EXPECT_EQ (manager.getAvailableDeviceTypes().size(), 1);
    const int listed = counts.listings;
    std::thread ([&manager] { manager.listDeviceTypesAhead(); }).join();
    EXPECT_EQ (counts.made, 1);
    EXPECT_EQ (counts.listings, listed);
    EXPECT_EQ (manager.getAvailableDeviceTypes().size(), 1);
}

TEST (DeviceManagerListedAhead, AChangedDeviceListOfATakenTypeReachesTheManager)
{
    Counts counts;
    DeviceManager manager (counts.factory());
    std::thread ([&manager] { manager.listDeviceTypesAhead(); }).join();
    ASSERT_EQ (manager.initialise (0, 2, nullptr, true), juce::String());
    lirado::test::pumpMessagesFor (20);

    ChangeCounter counter;
    manager.addChangeListener (&counter);
    ASSERT_NE (counts.lastMade, nullptr);
    EXPECT_NE (manager.getAvailableDeviceTypes()[0], counts.lastMade) << "the manager holds a stand-in";

    // The offline type tells its listeners when its default devices move, as a system type does when its
    // devices change.
    counts.lastMade->setDefaultDevices (0, 0);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return counter.changes > 0; }, 2000));
    manager.removeChangeListener (&counter);
}
struct MadeAheadCase
{
    const char* name;
    std::optional<DeviceManager::DeviceToMakeAhead> device;
    /** The devices the stored set-up names (output, input). */
    juce::String output, input;
    /** Whether the types are taken by a listing in an earlier message than the set-up's. */
    bool takenEarlier;
    /** Every device made, oldest first, as "<output>|<input>". */
    juce::StringArray made;
    /** Whether the device made ahead is the one opened. */
    bool tookMadeAhead;
};

TEST (DeviceManagerListedAhead, TheDeviceMadeAheadIsOpenedWhenTheSetUpAsksForItsNames)
{
    const MadeAheadCase cases[] = {
        { "names as stored", DeviceManager::DeviceToMakeAhead { "Counted", "Two", "One" }, "Two", "One", false, { "Two|One" }, true },
        { "empty names are the defaults", DeviceManager::DeviceToMakeAhead { "Counted", {}, {} }, "One", "One", false, { "One|One" }, true },
        { "other names: made again", DeviceManager::DeviceToMakeAhead { "Counted", "One", "One" }, "Two", "Two", false, { "One|One", "Two|Two" }, false },
        { "unknown type: nothing ahead", DeviceManager::DeviceToMakeAhead { "Elsewhere", "Two", "Two" }, "Two", "Two", false, { "Two|Two" }, false },
        { "no device asked for", std::nullopt, "Two", "Two", false, { "Two|Two" }, false },
        { "types taken in an earlier message", DeviceManager::DeviceToMakeAhead { "Counted", "Two", "Two" }, "Two", "Two", true, { "Two|Two", "Two|Two" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Counts counts;
        lirado::test::OfflineDeviceDescription one, two;
        one.name = "One";
        two.name = "Two";
        counts.devices = { one, two };
        DeviceManager manager (counts.factory());
        std::thread ([&manager, &c] { manager.listDeviceTypesAhead (c.device); }).join();

        if (c.takenEarlier)
        {
            ASSERT_EQ (manager.getAvailableDeviceTypes().size(), 1);
            lirado::test::pumpMessagesFor (20);
        }

        juce::XmlElement stored ("DEVICESETUP");
        stored.setAttribute ("deviceType", "Counted");
        stored.setAttribute ("audioOutputDeviceName", c.output);
        stored.setAttribute ("audioInputDeviceName", c.input);
        ASSERT_EQ (manager.initialise (1, 2, &stored, false), juce::String());

        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.output);
        EXPECT_TRUE (device->isOpen());
        ASSERT_NE (counts.lastMade, nullptr);
        EXPECT_EQ (counts.lastMade->getCreatedDevices().joinIntoString (" "), c.made.joinIntoString (" "));
        EXPECT_EQ (manager.tookDeviceMadeAhead(), c.tookMadeAhead);

        // A device made ahead and not taken is deleted after the message; the one open stays.
        lirado::test::pumpMessagesFor (20);
        EXPECT_EQ (manager.getCurrentAudioDevice(), device);
    }
}
/** Offline devices under a name of their own, counting the listings and devices made on the message
    thread. */
class WatchedType : public lirado::test::OfflineAudioDeviceType
{
public:
    WatchedType (const juce::String& name, std::vector<lirado::test::OfflineDeviceDescription> offered, std::atomic<int>& onMessageThreadToCount)
        : lirado::test::OfflineAudioDeviceType (std::move (offered), [&name] {
              lirado::test::OfflineTypeOptions typeOptions;
              typeOptions.typeName = name;
              return typeOptions;
          }()),
          onMessageThread (onMessageThreadToCount)
    {
    }

    void scanForDevices() override
    {
        count();
        lirado::test::OfflineAudioDeviceType::scanForDevices();
    }

    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        count();
        return lirado::test::OfflineAudioDeviceType::createDevice (output, input);
    }

private:
    void count()
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++onMessageThread;
    }

    std::atomic<int>& onMessageThread;
};

/** A machine with a sound server's type ("Server", device "Desk" while the server runs) and the system's
    type ("System", device "Card"). */
struct Machine
{
    std::atomic<int> onMessageThread { 0 };
    std::atomic<bool> serverRuns { true };

    DeviceManager::TypeFactory factory()
    {
        return [this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            lirado::test::OfflineDeviceDescription desk, card;
            desk.name = "Desk";
            card.name = "Card";
            types.add (new WatchedType ("Server", serverRuns ? std::vector { desk } : std::vector<lirado::test::OfflineDeviceDescription> {}, onMessageThread));
            types.add (new WatchedType ("System", { card }, onMessageThread));
        };
    }
};

struct OpenCase
{
    const char* name;
    const char* typeName;
    bool onlyIfAvailable;
    bool serverRunsThen;
    /** The result: the error, the current type and device (empty: none), and whether the device that was
        open before is still the current one. */
    juce::String error;
    const char* currentType;
    const char* currentDevice;
    bool keptTheDevice;
};

TEST (DeviceManagerOpensDevices, ListsTheTypeAndMakesTheDeviceOffTheMessageThread)
{
    const OpenCase cases[] = {
        { "switch to the system's type", "System", false, true, {}, "System", "Card", false },
        { "the server's device tried again while the server is away", "Server", true, false, "No such device: Desk", "Server", "Desk", true },
        { "the server's device tried again once it is back", "Server", true, true, {}, "Server", "Desk", false },
        { "switch to a type without devices", "Server", false, false, ControllerEngine::noDeviceText(), "Server", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Machine machine;
        DeviceManager manager (machine.factory());
        juce::XmlElement stored ("DEVICESETUP");
        stored.setAttribute ("deviceType", "Server");
        stored.setAttribute ("audioOutputDeviceName", "Desk");
        stored.setAttribute ("audioInputDeviceName", "Desk");
        ASSERT_EQ (manager.initialise (1, 2, &stored, false), juce::String());
        auto* before = manager.getCurrentAudioDevice();
        ASSERT_NE (before, nullptr);

        machine.serverRuns = c.serverRunsThen;
        machine.onMessageThread = 0;
        ControllerEngine::AudioDeviceRequest request;
        request.typeName = c.typeName;
        request.onlyIfAvailable = c.onlyIfAvailable;

        if (c.onlyIfAvailable)
            request.setup = manager.getAudioDeviceSetup();

        std::optional<juce::String> error;
        manager.openDevice (request, [&error] (const juce::String& text) { error = text; });
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return error.has_value(); }, 10000));

        EXPECT_EQ (*error, c.error);
        EXPECT_EQ (machine.onMessageThread, 0) << "listed or made on the message thread";
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.currentType);
        auto* device = manager.getCurrentAudioDevice();
        EXPECT_EQ (device != nullptr ? device->getName() : juce::String(), c.currentDevice);
        EXPECT_EQ (device == before, c.keptTheDevice);

        if (device != nullptr && ! c.keptTheDevice)
        {
            EXPECT_TRUE (device->isPlaying());
            EXPECT_EQ (manager.getAvailableDeviceTypes()[c.typeName == juce::String ("Server") ? 0 : 1]->getIndexOfDevice (device, false), 0);
        }
    }
}

TEST (DeviceManagerOpensDevices, ARequestEndingAfterTheManagerTellsNobody)
{
    Machine machine;
    bool told = false;
    {
        DeviceManager manager (machine.factory());
        ASSERT_EQ (manager.getAvailableDeviceTypes().size(), 2);
        ControllerEngine::AudioDeviceRequest request;
        request.typeName = "System";
        manager.openDevice (request, [&told] (const juce::String&) { told = true; });
    }

    lirado::test::pumpMessagesFor (100);
    EXPECT_FALSE (told);
}
} // namespace
} // namespace velmora::Lirado
