// The device manager's types listed ahead on another thread: taken by the first listing and listed
// once for it, listed again afterwards, waited for when the message thread lists meanwhile, skipped
// when the manager listed first; a taken type's devices open and its list changes reach the manager.
#include "MessagePump.h"
#include "OfflineAudioDevice.h"

#include "engine/DeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::Lirado
{
namespace
{
/** Offline devices that count their listings and can hold one until let go. */
class CountedType : public lirado::test::OfflineAudioDeviceType
{
public:
    CountedType (std::atomic<int>& listingsToCount, juce::WaitableEvent* holdToUse)
        : lirado::test::OfflineAudioDeviceType ({ lirado::test::OfflineDeviceDescription {} }, [] {
              lirado::test::OfflineTypeOptions options;
              options.typeName = "Counted";
              return options;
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

    DeviceManager::TypeFactory factory()
    {
        return [this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            lastMade = new CountedType (listings, holding ? &hold : nullptr);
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
} // namespace
} // namespace velmora::Lirado
