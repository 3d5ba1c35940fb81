#include "engine/DeviceManager.h"

#include "engine/SoundServerDeviceType.h"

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

/** A system type as the manager holds it, standing in for the type it holds. While `answerFromList` is
    set (the rest of the message that took the types listed ahead) a request to list again is answered by
    the list already made. It can take a type of its name listed elsewhere, and hands out a device made
    for it while that device is offered. */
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

        offered.reset();
        type->removeListener (this);
    }

    /** Holds `listed` (a type of this name that has listed its devices) from now on. The type held so far
        is kept, unheard, for the devices it made that may still be around. */
    void take (std::unique_ptr<juce::AudioIODeviceType> listed)
    {
        type->removeListener (this);
        retired.push_back (std::move (type));
        type = std::move (listed);
        type->addListener (this);
    }

    /** Hands out `device` when a device named so is asked for, until `withdraw`. */
    void offer (std::unique_ptr<juce::AudioIODevice> device, const juce::String& outputDeviceName, const juce::String& inputDeviceName)
    {
        offered = std::move (device);
        offeredOutput = outputDeviceName;
        offeredInput = inputDeviceName;
    }

    /** Deletes the device offered if it was not handed out. */
    void withdraw() { offered.reset(); }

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
        if (offered != nullptr && offeredOutput == outputDeviceName && offeredInput == inputDeviceName)
            return offered.release();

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
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> retired;
    std::unique_ptr<juce::AudioIODevice> offered;
    juce::String offeredOutput, offeredInput;
};

/** A device made off the message thread for a request: the type that listed it and the names it was made
    for, or why none was made. */
struct DeviceManager::PreparedDevice
{
    ControllerEngine::AudioDeviceRequest request; // with the names chosen
    std::unique_ptr<juce::AudioIODeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
    juce::String error;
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
    *alive = false;

    // A listing ahead still running holds this object: the start-up ends it before the engine goes.
    std::unique_lock<std::mutex> lock (mutex);
    listingEnded.wait (lock, [this] { return ahead != Ahead::listing; });
}

void DeviceManager::createSystemTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (factory != nullptr)
    {
        factory (types);
        return;
    }

    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    // JACK's type opens clients only where a server may be found (see SoundServerDeviceType).
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == SoundServerDeviceType::heldTypeName)
            types.insert (i, new SoundServerDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (i))));
}

juce::String DeviceManager::getAbsentServerName (const juce::String& typeName) const
{
    if (factory != nullptr || typeName != SoundServerDeviceType::heldTypeName || SoundServerDeviceType::mayHaveServer())
        return {};

    return SoundServerDeviceType::getServerName();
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
        // Held by stand-ins all the same, so that they can take a list made elsewhere later.
        createSystemTypes (listed);
        first = std::make_shared<FirstMessage>();
        first->answerFromList = false;

        while (! listed.isEmpty())
            types.add (new ListedType (std::unique_ptr<juce::AudioIODeviceType> (listed.removeAndReturn (0)), first));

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

DeviceManager::ListedType* DeviceManager::findListedType (const juce::String& typeName)
{
    for (auto* type : getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return dynamic_cast<ListedType*> (type);

    return nullptr;
}

void DeviceManager::openDevice (const ControllerEngine::AudioDeviceRequest& request, std::function<void (const juce::String& error)> done)
{
    if (findListedType (request.typeName) == nullptr)
    {
        const auto error = ControllerEngine::openAudioDeviceNow (*this, request);

        if (done != nullptr)
            done (error);

        return;
    }

    preparer.addJob ([this, request, done = std::move (done), weakAlive = std::weak_ptr<bool> (alive)]
                     {
                         std::shared_ptr<PreparedDevice> prepared = prepareDevice (request);
                         juce::MessageManager::callAsync ([this, prepared, done, weakAlive]
                                                          {
                                                              if (auto flag = weakAlive.lock(); flag == nullptr || ! *flag)
                                                                  return;

                                                              const auto error = openPreparedDevice (*prepared);

                                                              if (done != nullptr)
                                                                  done (error);
                                                          });
                     });
}

std::unique_ptr<DeviceManager::PreparedDevice> DeviceManager::prepareDevice (const ControllerEngine::AudioDeviceRequest& request)
{
    auto prepared = std::make_unique<PreparedDevice>();
    prepared->request = request;

    juce::OwnedArray<juce::AudioIODeviceType> types;
    createSystemTypes (types);

    for (int i = 0; i < types.size() && prepared->type == nullptr; ++i)
        if (types[i]->getTypeName() == request.typeName)
            prepared->type.reset (types.removeAndReturn (i));

    if (prepared->type == nullptr)
    {
        prepared->error = "No such device type: " + request.typeName;
        return prepared;
    }

    auto& type = *prepared->type;
    type.scanForDevices();
    const auto outputs = type.getDeviceNames (false);
    const auto inputs = type.getDeviceNames (true);
    const auto nameOrDefault = [&type] (const juce::String& name, const juce::StringArray& names, bool input)
    { return name.isNotEmpty() || names.isEmpty() ? name : names[juce::jmax (0, type.getDefaultDeviceIndex (input))]; };
    auto& setup = prepared->request.setup;
    setup.outputDeviceName = nameOrDefault (setup.outputDeviceName, outputs, false);

    if (request.inputChannelsNeeded > 0 || setup.inputDeviceName.isNotEmpty())
        setup.inputDeviceName = nameOrDefault (setup.inputDeviceName, inputs, true);

    if (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty())
    {
        prepared->error = ControllerEngine::noDeviceText();
        return prepared;
    }

    for (const auto& [name, names] : { std::pair { setup.outputDeviceName, outputs }, std::pair { setup.inputDeviceName, inputs } })
    {
        if (name.isNotEmpty() && ! names.contains (name))
        {
            prepared->error = "No such device: " + name;
            return prepared;
        }
    }

    const auto make = [&type] (const juce::String& output, const juce::String& input)
    { return std::unique_ptr<juce::AudioIODevice> (type.createDevice (output, input)); };
    prepared->device = make (setup.outputDeviceName, setup.inputDeviceName);

    // An input and an output listed apart may share no rate: then another input that does, or none.
    if (prepared->device != nullptr && type.hasSeparateInputsAndOutputs() && setup.inputDeviceName.isNotEmpty()
        && setup.outputDeviceName.isNotEmpty() && prepared->device->getAvailableSampleRates().isEmpty())
    {
        prepared->device.reset();
        auto candidates = inputs;
        candidates.removeString (setup.inputDeviceName);
        candidates.add ({});

        for (const auto& input : candidates)
        {
            if (auto device = make (setup.outputDeviceName, input); device != nullptr && ! device->getAvailableSampleRates().isEmpty())
            {
                setup.inputDeviceName = input;
                prepared->device = std::move (device);
                break;
            }
        }
    }

    if (prepared->device == nullptr)
        prepared->error = "The device " + setup.outputDeviceName + " could not be made";
    else if (const auto error = prepared->device->getLastError(); error.isNotEmpty())
        prepared->error = error;

    // A device that failed is not offered: the manager would only fail with it again.
    if (prepared->error.isNotEmpty())
        prepared->device.reset();

    return prepared;
}

juce::String DeviceManager::openPreparedDevice (PreparedDevice& prepared)
{
    if (prepared.device == nullptr && prepared.request.onlyIfAvailable)
        return prepared.error;

    auto* listed = findListedType (prepared.request.typeName);

    if (listed == nullptr || prepared.type == nullptr)
        return prepared.error.isNotEmpty() ? prepared.error : "No such device type: " + prepared.request.typeName;

    // The device goes before the type that made it may be retired: the current one is closed first.
    closeAudioDevice();
    listed->take (std::move (prepared.type));
    const auto& setup = prepared.request.setup;
    listed->offer (std::move (prepared.device), setup.outputDeviceName, setup.inputDeviceName);

    auto request = prepared.request;
    request.onlyIfAvailable = false; // listed already
    auto error = ControllerEngine::openAudioDeviceNow (*this, request);
    listed->withdraw();

    if (error == ControllerEngine::noDeviceText() && prepared.error.isNotEmpty())
        error = prepared.error;

    return error;
}
} // namespace velmora::Lirado
