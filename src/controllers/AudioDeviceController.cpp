#include "controllers/AudioDeviceController.h"

#include "controllers/ControllerEngine.h"
#include "controllers/SystemAudioDeviceObserver.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
class AudioDeviceController::Impl : public SystemAudioDeviceObserver::Listener,
                                    public velmora::ModelPropertyListener,
                                    private juce::ChangeListener,
                                    private juce::Timer
{
public:
    Impl (ControllerHost& hostToUse, AudioDeviceController& ownerToUse)
        : host (hostToUse),
          owner (ownerToUse),
          observer (host.getControllerEngine().getDeviceManager())
    {
        observer.addListener (this);
        listenTo (host.getModel().getSettings().useSystemAudioDevices);
        getDeviceManager().addChangeListener (this);
    }

    ~Impl() override
    {
        *alive = false;
        stopTimer();
        getDeviceManager().removeChangeListener (this);
        observer.removeListener (this);
    }

    /** True when the current device has stopped under us: it is there, has channels to open and does not
        play (a sound server's device whose server ended). */
    bool isDeviceLost()
    {
        auto& manager = getDeviceManager();
        auto* device = manager.getCurrentAudioDevice();
        const auto setup = manager.getAudioDeviceSetup();
        return device != nullptr && ! device->isPlaying() && ! (setup.inputChannels.isZero() && setup.outputChannels.isZero());
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (isDeviceLost())
        {
            if (! isTimerRunning())
                startTimer (reopenIntervalMs);
        }
        else if (! reopening)
        {
            stopTimer();
        }
    }

    void timerCallback() override
    {
        // A switch under way decides the device; an attempt under way is waited for.
        if (reopening || switches > 0)
            return;

        if (! isDeviceLost())
        {
            stopTimer();
            return;
        }

        auto& manager = getDeviceManager();
        ControllerEngine::AudioDeviceRequest request;
        request.typeName = manager.getCurrentAudioDeviceType();
        request.setup = manager.getAudioDeviceSetup();
        request.inputChannelsNeeded = inputChannelsNeeded;
        request.outputChannelsNeeded = outputChannelsNeeded;
        request.onlyIfAvailable = true;
        reopening = true;

        host.getControllerEngine().openAudioDevice (request, [this, weak = std::weak_ptr<bool> (alive)] (const juce::String& error)
                                                    {
                                                        if (auto flag = weak.lock(); flag == nullptr || ! *flag)
                                                            return;

                                                        reopening = false;

                                                        if (error.isEmpty())
                                                        {
                                                            note (juce::Result::ok());
                                                            stopTimer();
                                                            juce::Logger::writeToLog ("the audio device is open again");
                                                        }
                                                    });
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& setting = host.getModel().getSettings().useSystemAudioDevices;

        if (property == setting && setting.get())
            owner.applySystemAudioDevices();
    }

    void systemAudioDevicesChanged() override
    {
        if (host.getModel().getSettings().useSystemAudioDevices.get())
            owner.applySystemAudioDevices();
    }

    juce::AudioDeviceManager& getDeviceManager() { return host.getControllerEngine().getDeviceManager(); }

    /** Notes the outcome of an attempt to open a device. */
    juce::Result note (const juce::Result& result)
    {
        lastError = result.failed() ? result.getErrorMessage() : juce::String();
        typeWithoutServer.clear();
        return result;
    }

    /** Notes that no device of `typeName` could be opened because its sound server `serverName` does not
        run: the failure says so, and what to do. */
    juce::Result noteAbsentServer (const juce::String& typeName, const juce::String& serverName)
    {
        note (juce::Result::fail (replacePlaceholder (TRANS ("msgNoSoundServer"), serverName)));
        typeWithoutServer = typeName;
        return juce::Result::fail (lastError);
    }

    /** Notes the outcome `error` (empty on success) of an attempt to open a device of `typeName`. The audio
        library's text for a server's type that lists nothing ("No such device: system") hides the cause
        when the server is not running: that is said instead. */
    juce::Result noteAttempt (const juce::String& typeName, const juce::String& error)
    {
        if (error.isNotEmpty())
            if (const auto server = host.getControllerEngine().getAbsentSoundServer (typeName); server.isNotEmpty())
                return noteAbsentServer (typeName, server);

        return note (error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error));
    }

    ControllerHost& host;
    AudioDeviceController& owner;
    SystemAudioDeviceObserver observer;
    juce::String lastError;
    /** The type whose sound server was not running at the last failed attempt, while that is why no
        device plays. */
    juce::String typeWithoutServer;
    bool reopening = false;
    int switches = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

//======================================================================================================
AudioDeviceController::AudioDeviceController (ControllerHost& host)
    : ControllerBase (host),
      impl (std::make_unique<Impl> (host, *this))
{
}

AudioDeviceController::~AudioDeviceController() = default;

juce::Result AudioDeviceController::initialiseAudioDevices()
{
    auto& settings = app.getModel().getSettings();

    if (settings.useSystemAudioDevices.get())
        return applySystemAudioDevices();

    auto& deviceManager = impl->getDeviceManager();
    const auto state = settings.audioDeviceManagerState.get().createXml();
    const auto error = deviceManager.initialise (inputChannelsNeeded, outputChannelsNeeded, state.get(), false, {}, nullptr);
    return impl->noteAttempt (deviceManager.getCurrentAudioDeviceType(), error);
}

std::optional<ControllerEngine::ExpectedAudioDevice> AudioDeviceController::getExpectedFirstDevice (bool firstStart) const
{
    // The first start proposes the sound server's default devices.
    if (firstStart)
        return ControllerEngine::ExpectedAudioDevice { serverDeviceTypeName, {}, {} };

    auto& settings = app.getModel().getSettings();

    if (settings.useSystemAudioDevices.get())
        return std::nullopt;

    // The stored set-up names its devices as the audio library reads them; where it names none the library
    // picks them itself.
    const auto state = settings.audioDeviceManagerState.get().createXml();

    if (state == nullptr)
        return std::nullopt;

    const auto both = state->getStringAttribute ("audioDeviceName");
    ControllerEngine::ExpectedAudioDevice device { state->getStringAttribute ("deviceType"),
                                                   both.isNotEmpty() ? both : state->getStringAttribute ("audioOutputDeviceName"),
                                                   both.isNotEmpty() ? both : state->getStringAttribute ("audioInputDeviceName") };

    if (device.typeName.isEmpty() || device.outputDeviceName.isEmpty() || device.inputDeviceName.isEmpty())
        return std::nullopt;

    return device;
}

juce::Result AudioDeviceController::proposeInitialAudioDevices()
{
    auto& deviceManager = impl->getDeviceManager();
    juce::AudioIODeviceType* server = nullptr;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == serverDeviceTypeName)
            server = type;

    if (server != nullptr)
    {
        server->scanForDevices();

        if (! server->getDeviceNames (false).isEmpty())
        {
            // Opened as a later start opens the set-up this one stores: the manager is told the channels
            // the program needs first, or it opens the input device with none of its channels.
            ControllerEngine::AudioDeviceRequest request;
            request.typeName = serverDeviceTypeName;
            request.inputChannelsNeeded = inputChannelsNeeded;
            request.outputChannelsNeeded = outputChannelsNeeded;
            const auto error = ControllerEngine::openAudioDeviceNow (deviceManager, request);

            if (error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr)
            {
                // Switched off before the device manager's posted change arrives: the observer would
                // otherwise set the system devices up again.
                app.getModel().getSettings().useSystemAudioDevices.set (false, nullptr);
                return impl->note (juce::Result::ok());
            }

            juce::Logger::writeToLog ("the running sound server could not be opened: " + error);
        }
    }

    const auto result = initialiseAudioDevices();

    // The system offers no device either: what is missing is the server that was to be proposed.
    if (result.failed() && result.getErrorMessage() == ControllerEngine::noDeviceText())
        if (const auto serverName = app.getControllerEngine().getAbsentSoundServer (serverDeviceTypeName); serverName.isNotEmpty())
            return impl->noteAbsentServer (serverDeviceTypeName, serverName);

    return result;
}

juce::Result AudioDeviceController::applySystemAudioDevices()
{
    auto& deviceManager = impl->getDeviceManager();

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        deviceManager.initialise (inputChannelsNeeded, outputChannelsNeeded, nullptr, false, {}, nullptr);

    auto& engineState = app.getModel().getFile().engineState;
    const bool wasPlaying = engineState.isPlaying();
    const auto position = engineState.getPlayPosition();

    if (wasPlaying)
        engineState.setPlaying (false);

    // The manager pauses 1.5 s after closing a device of another type itself; closed first, it has none to close.
    if (deviceManager.getCurrentAudioDeviceType() != systemDeviceTypeName)
        deviceManager.closeAudioDevice();

    deviceManager.setCurrentAudioDeviceType (systemDeviceTypeName, false);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = impl->observer.getDefaultDeviceName (true);
    setup.inputDeviceName = impl->observer.getDefaultDeviceName (false);
    setup.sampleRate = 0.0;
    setup.bufferSize = 0;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;

    // Without an output device the audio library would report success with no device open. A sound server
    // found missing while the system offered none either (the first start's proposal) stays the reason.
    if (setup.outputDeviceName.isEmpty())
        return impl->typeWithoutServer.isNotEmpty() ? juce::Result::fail (impl->lastError)
                                                    : impl->note (juce::Result::fail (ControllerEngine::noDeviceText()));

    auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error == juce::translate ("The input and output devices don't share a common sample rate!"))
    {
        juce::String pairedInput;

        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        {
            for (const auto& input : type->getDeviceNames (true))
            {
                const std::unique_ptr<juce::AudioIODevice> device (type->createDevice (setup.outputDeviceName, input));

                if (device != nullptr && ! device->getAvailableSampleRates().isEmpty())
                {
                    pairedInput = input;
                    break;
                }
            }
        }

        if (pairedInput.isNotEmpty())
        {
            setup.inputDeviceName = pairedInput;
            error = deviceManager.setAudioDeviceSetup (setup, true);
        }
    }

    if (wasPlaying && error.isEmpty())
    {
        juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (impl->alive), &host = app, position]
                                         {
                                             if (auto flag = alive.lock(); flag == nullptr || ! *flag)
                                                 return;

                                             host.getModel().getFile().engineState.setPlaying (true);
                                             host.getControllerEngine().setPosition (position);
                                         });
    }

    // The audio library's text does not always name the device it could not open: the reason shown does.
    if (error.isEmpty())
        impl->note (juce::Result::ok());
    else
        impl->note (juce::Result::fail (error.contains (setup.outputDeviceName) ? error : setup.outputDeviceName + ": " + error));

    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
}

void AudioDeviceController::switchDeviceType (const juce::String& typeName, std::function<void (const juce::String& error)> done)
{
    ControllerEngine::AudioDeviceRequest request;
    request.typeName = typeName;
    request.inputChannelsNeeded = inputChannelsNeeded;
    request.outputChannelsNeeded = outputChannelsNeeded;
    ++impl->switches;

    app.getControllerEngine().openAudioDevice (request, [weak = std::weak_ptr<bool> (impl->alive), state = impl.get(), typeName, done] (const juce::String& error)
                                               {
                                                   auto told = error;

                                                   if (auto flag = weak.lock(); flag != nullptr && *flag)
                                                   {
                                                       --state->switches;
                                                       const auto result = state->noteAttempt (typeName, error);
                                                       told = result.failed() ? result.getErrorMessage() : juce::String();
                                                   }

                                                   if (done != nullptr)
                                                       done (told);
                                               });
}

juce::String AudioDeviceController::getTypeWithoutServer() const
{
    return getDeviceProblem().isNotEmpty() ? impl->typeWithoutServer : juce::String();
}

void AudioDeviceController::retryTypeWithoutServer (std::function<void (const juce::String& error)> done)
{
    const auto typeName = getTypeWithoutServer();

    if (typeName.isEmpty())
    {
        if (done != nullptr)
            done (getDeviceProblem());

        return;
    }

    switchDeviceType (typeName, [weak = std::weak_ptr<bool> (impl->alive), &host = app, done] (const juce::String& error)
                      {
                          // As the first start does when it finds a server: switched off before the device
                          // manager's posted change arrives, which would set the system devices up again.
                          if (auto flag = weak.lock(); flag != nullptr && *flag && error.isEmpty())
                              host.getModel().getSettings().useSystemAudioDevices.set (false, nullptr);

                          if (done != nullptr)
                              done (error);
                      });
}

void AudioDeviceController::noteSetUpResult (const juce::String& error)
{
    impl->note (error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error));
}

juce::String AudioDeviceController::getDeviceProblem() const
{
    auto* device = impl->getDeviceManager().getCurrentAudioDevice();

    if (device != nullptr && device->isPlaying() && ! device->getActiveOutputChannels().isZero())
        return {};

    if (impl->isDeviceLost())
        return TRANS ("msgAudioDeviceStopped");

    // A device with no output chosen, and no failure: it plays nothing on purpose.
    if (device != nullptr && impl->lastError.isEmpty())
        return {};

    return TRANS ("msgNoSoundDeviceOpened") + ": " + (impl->lastError.isNotEmpty() ? impl->lastError : ControllerEngine::noDeviceText());
}
} // namespace velmora::Lirado
