#include "engine/DeviceManager.h"

namespace velmora::Lirado
{
/** A type listed ahead, standing in for the type it holds. While `answerFromList` is set (the rest of
    the message that took it) a request to list again is answered by the list already made. */
class DeviceManager::ListedType : public juce::AudioIODeviceType,
                                  private juce::AudioIODeviceType::Listener
{
public:
    ListedType (std::unique_ptr<juce::AudioIODeviceType> typeToHold, std::shared_ptr<bool> answerFromListToUse)
        : juce::AudioIODeviceType (typeToHold->getTypeName()),
          answerFromList (std::move (answerFromListToUse)),
          type (std::move (typeToHold))
    {
        type->addListener (this);
    }

    ~ListedType() override { type->removeListener (this); }

    void scanForDevices() override
    {
        if (! *answerFromList)
            type->scanForDevices();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return type->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override { return type->getDefaultDeviceIndex (forInput); }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override { return type->getIndexOfDevice (device, asInput); }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        return type->createDevice (outputDeviceName, inputDeviceName);
    }

private:
    // The held type's device list changed (a server's ports came or went): the manager hears it from us.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::shared_ptr<bool> answerFromList; // [message thread]
    std::unique_ptr<juce::AudioIODeviceType> type;
};

//======================================================================================================
DeviceManager::DeviceManager()
    : DeviceManager (TypeFactory {})
{
}

DeviceManager::DeviceManager (TypeFactory factoryToUse)
    : factory (std::move (factoryToUse))
{
}

DeviceManager::~DeviceManager()
{
    // A listing ahead still running holds this object: the start-up ends it before the engine goes.
    std::unique_lock<std::mutex> lock (mutex);
    listingEnded.wait (lock, [this] { return ahead != Ahead::listing; });
}

void DeviceManager::createSystemTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (factory != nullptr)
        factory (types);
    else
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

void DeviceManager::listDeviceTypesAhead()
{
    {
        std::lock_guard<std::mutex> lock (mutex);

        if (ahead != Ahead::none)
            return;

        ahead = Ahead::listing;
    }

    juce::OwnedArray<juce::AudioIODeviceType> types;
    createSystemTypes (types);

    for (auto* type : types)
        type->scanForDevices();

    {
        std::lock_guard<std::mutex> lock (mutex);
        typesListedAhead.swapWith (types);
        ahead = Ahead::listed;
    }

    listingEnded.notify_all();
}

bool DeviceManager::tookTypesListedAhead() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return ahead == Ahead::taken;
}

void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> listed;
    {
        std::unique_lock<std::mutex> lock (mutex);

        // Being listed ahead: waiting costs less than listing again, and the types are made once.
        listingEnded.wait (lock, [this] { return ahead != Ahead::listing; });

        if (ahead == Ahead::listed)
        {
            listed.swapWith (typesListedAhead);
            ahead = Ahead::taken;
        }
        else
        {
            // A listing ahead asked for from now on does nothing.
            ahead = Ahead::taken;
        }
    }

    if (listed.isEmpty())
    {
        createSystemTypes (types);
        return;
    }

    // The manager lists the types it has just made (twice), and the caller may list again: the list
    // made ahead answers for the rest of this message.
    auto answerFromList = std::make_shared<bool> (true);

    while (! listed.isEmpty())
        types.add (new ListedType (std::unique_ptr<juce::AudioIODeviceType> (listed.removeAndReturn (0)), answerFromList));

    juce::MessageManager::callAsync ([answerFromList] { *answerFromList = false; });
}
} // namespace velmora::Lirado
