/*
 * Compares the current device type and its two default device names with the last ones seen
 * whenever the device manager reports a change, and tells the listeners only when one of the three
 * differs. The state sits in a shared `Impl`, so that a queued notification can hold a weak
 * pointer and lapse once the observer is gone. The manager is kept by reference and has to outlive
 * the observer, whose destructor still calls it.
 */
#include "controllers/SystemAudioDeviceObserver.h"

namespace velmora::Lirado
{
namespace
{
juce::String defaultDeviceName (juce::AudioDeviceManager& deviceManager, bool isOutput)
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return {};

    // JUCE's flag asks for the input names, hence the negation. An index that is negative or past
    // the list's end gives an empty name.
    const auto names = type->getDeviceNames (! isOutput);
    const int index = type->getDefaultDeviceIndex (! isOutput);
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}
} // namespace

class SystemAudioDeviceObserver::Impl : public juce::ChangeListener,
                                        public std::enable_shared_from_this<Impl>
{
public:
    explicit Impl (juce::AudioDeviceManager& manager) : deviceManager (manager)
    {
        if (deviceManager.getCurrentDeviceTypeObject() != nullptr)
        {
            typeName = deviceManager.getCurrentAudioDeviceType();
            defaultInput = defaultDeviceName (deviceManager, false);
            defaultOutput = defaultDeviceName (deviceManager, true);
        }
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (deviceManager.getCurrentDeviceTypeObject() == nullptr)
            return;

        const auto newType = deviceManager.getCurrentAudioDeviceType();
        const auto newInput = defaultDeviceName (deviceManager, false);
        const auto newOutput = defaultDeviceName (deviceManager, true);

        if (newType != typeName || newInput != defaultInput || newOutput != defaultOutput)
        {
            juce::MessageManager::callAsync ([weak = std::weak_ptr<Impl> (shared_from_this())]
                                             {
                                                 // The locked pointer keeps `Impl` alive through the
                                                 // loop, even if a listener deletes the observer
                                                 // while being told.
                                                 if (auto self = weak.lock())
                                                     self->notify();
                                             });
        }

        typeName = newType;
        defaultInput = newInput;
        defaultOutput = newOutput;
    }

    void notify()
    {
        // Listeners may be removed during a callback, so the index is checked again: if the call
        // at index 2 of three removes two, index 1 is skipped.
        for (int i = listeners.size(); --i >= 0;)
        {
            if (i >= listeners.size())
                continue;

            listeners.getUnchecked (i)->systemAudioDevicesChanged();
        }
    }

    juce::AudioDeviceManager& deviceManager;
    juce::String typeName, defaultInput, defaultOutput;
    juce::Array<Listener*> listeners;
};

SystemAudioDeviceObserver::SystemAudioDeviceObserver (juce::AudioDeviceManager& deviceManager)
    : impl (std::make_shared<Impl> (deviceManager))
{
    // Registered after construction, because the callback uses `shared_from_this`, which needs a
    // shared pointer to own the object already.
    deviceManager.addChangeListener (impl.get());
}

SystemAudioDeviceObserver::~SystemAudioDeviceObserver()
{
    impl->deviceManager.removeChangeListener (impl.get());
}

void SystemAudioDeviceObserver::addListener (Listener* listener)
{
    if (listener != nullptr)
        impl->listeners.addIfNotAlreadyThere (listener);
}

void SystemAudioDeviceObserver::removeListener (Listener* listener)
{
    impl->listeners.removeFirstMatchingValue (listener);
}

juce::String SystemAudioDeviceObserver::getDefaultDeviceName (bool isOutput) const
{
    return defaultDeviceName (impl->deviceManager, isOutput);
}
} // namespace velmora::Lirado
