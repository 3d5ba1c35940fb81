#include "engine/DeviceManager.h"

namespace velmora::Lirado
{
/** What the stand-in types share for the message that took them: whether a listing is answered from
    the list made ahead, and the device made ahead with the names it was made for. */
struct DeviceManager::FirstMessage
{
    bool answerFromList = true; // [message thread once taken]
    juce::String typeName, outputDeviceName, inputDeviceName;
    std::unique_ptr<juce::AudioIODevice> device;
    bool handedOut = false;
};

/** A type listed ahead, standing in for the type it holds. While `answerFromList` is set (the rest of
    the message that took it) a request to list again is answered by the list already made. */
class DeviceManager::ListedType : public juce::AudioIODeviceType,
                                  private juce::AudioIODeviceType::Listener
{
public:
    ListedType (std::unique_ptr<juce::AudioIODeviceType> typeToHold, std::shared_ptr<FirstMessage> firstMessageToUse)
        : juce::AudioIODeviceType (typeToHold->getTypeName()),
          firstMessage (std::move (firstMessageToUse)),
          type (std::move (typeToHold))
    {
        type->addListener (this);
    }

    ~ListedType() override
    {
        // A device made ahead and never handed out goes before the type that made it.
        if (firstMessage->typeName == getTypeName())
            firstMessage->device.reset();

        type->removeListener (this);
    }

    void scanForDevices() override
    {
        if (! firstMessage->answerFromList)
            type->scanForDevices();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return type->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override { return type->getDefaultDeviceIndex (forInput); }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override { return type->getIndexOfDevice (device, asInput); }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        auto& first = *firstMessage;

        if (first.answerFromList && first.device != nullptr && first.typeName == getTypeName()
            && first.outputDeviceName == outputDeviceName && first.inputDeviceName == inputDeviceName)
        {
            first.handedOut = true;
            return first.device.release();
        }

        return type->createDevice (outputDeviceName, inputDeviceName);
    }

private:
    // The held type's device list changed (a server's ports came or went): the manager hears it from us.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::shared_ptr<FirstMessage> firstMessage;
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

void DeviceManager::listDeviceTypesAhead (const std::optional<DeviceToMakeAhead>& device)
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

    auto first = std::make_shared<FirstMessage>();

    if (device.has_value())
    {
        for (auto* type : types)
        {
            if (type->getTypeName() != device->typeName)
                continue;

            const auto nameOrDefault = [type] (const juce::String& name, bool input)
            { return name.isNotEmpty() ? name : type->getDeviceNames (input)[juce::jmax (0, type->getDefaultDeviceIndex (input))]; };

            first->typeName = device->typeName;
            first->outputDeviceName = nameOrDefault (device->outputDeviceName, false);
            first->inputDeviceName = nameOrDefault (device->inputDeviceName, true);

            if (first->outputDeviceName.isNotEmpty() && first->inputDeviceName.isNotEmpty())
                first->device.reset (type->createDevice (first->outputDeviceName, first->inputDeviceName));

            break;
        }
    }

    {
        std::lock_guard<std::mutex> lock (mutex);
        typesListedAhead.swapWith (types);
        firstMessage = std::move (first);
        ahead = Ahead::listed;
    }

    listingEnded.notify_all();
}

bool DeviceManager::tookTypesListedAhead() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return ahead == Ahead::taken;
}

bool DeviceManager::tookDeviceMadeAhead() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return firstMessage != nullptr && ahead == Ahead::taken && firstMessage->handedOut;
}

void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> listed;
    std::shared_ptr<FirstMessage> first;
    {
        std::unique_lock<std::mutex> lock (mutex);

        // Being listed ahead: waiting costs less than listing again, and the types are made once.
        listingEnded.wait (lock, [this] { return ahead != Ahead::listing; });

        if (ahead == Ahead::listed)
        {
            listed.swapWith (typesListedAhead);
            first = firstMessage;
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
    // made ahead answers for the rest of this message, and the device made ahead is handed out during it.
    while (! listed.isEmpty())
        types.add (new ListedType (std::unique_ptr<juce::AudioIODeviceType> (listed.removeAndReturn (0)), first));

    juce::MessageManager::callAsync ([first]
                                     {
                                         first->answerFromList = false;
                                         first->device.reset();
                                     });
}
} // namespace velmora::Lirado
