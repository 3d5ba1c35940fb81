/*
 * Drives the audio device controller and the observer of system devices against offline devices,
 * so no sound hardware is needed. Tests register device types with the fake host's device manager,
 * set the stored settings, then create a controller and ask it to open, switch or propose devices.
 * Results are read back from the device manager, the settings and the engine state. Much of the
 * work arrives as posted messages, so tests pump the message loop before checking later effects,
 * and skip the pump where an effect must be immediate. Tests that loop over cases build a new host
 * for each case, so no state carries over.
 */
#include "ControllerTestSupport.h"
#include "MessagePump.h"
#include "OfflineAudioDevice.h"

#include "controllers/AudioDeviceController.h"
#include "controllers/SystemAudioDeviceObserver.h"

#include <optional>

namespace
{
using lirado::test::OfflineAudioDeviceType;
using lirado::test::OfflineDeviceDescription;
using velmora::Lirado::AudioDeviceController;
using velmora::Lirado::SystemAudioDeviceObserver;

// By default the device has two inputs and two outputs; a count of 0 makes it output-only or
// input-only.
OfflineDeviceDescription makeDevice (const char* name, juce::Array<double> rates, int inputs = 2, int outputs = 2)
{
    OfflineDeviceDescription device;
    device.name = name;
    device.sampleRates = std::move (rates);
    device.numInputChannels = inputs;
    device.numOutputChannels = outputs;
    return device;
}

// Counts calls, so a test can tell one notification from none or from a doubled one.
struct CountingListener final : SystemAudioDeviceObserver::Listener
{
    void systemAudioDevicesChanged() override { ++calls; }
    int calls = 0;
};

/** A host whose device manager offers offline devices under the system type's name, inputs and outputs
    listed apart: outputs "Speakers" (default) and "Headphones", inputs "Microphone" (default) and
    "Line In", all at 44.1 and 48 kHz. */
class AudioDeviceControllerTest : public ::testing::Test
{
protected:
    // The default indices count within the outputs and within the inputs, not within the whole
    // list: with the standard devices, output 1 is "Headphones" and input 0 is "Microphone".
    void install (std::vector<OfflineDeviceDescription> devices, int defaultOutput = 0, int defaultInput = 0)
    {
        lirado::test::OfflineTypeOptions options;
        // The controller finds its system type by this name, so the offline type has to carry it.
        options.typeName = AudioDeviceController::systemDeviceTypeName;
        options.separateInputsAndOutputs = true;
        options.defaultOutputIndex = defaultOutput;
        options.defaultInputIndex = defaultInput;
        auto owned = std::make_unique<OfflineAudioDeviceType> (std::move (devices), options);
        // Kept before ownership moves to the device manager, so tests can change the defaults and
        // read the created devices later.
        type = owned.get();
        manager().addAudioDeviceType (std::move (owned));
    }

    void installStandardDevices()
    {
        install ({ makeDevice ("Speakers", { 44100.0, 48000.0 }, 0, 2), makeDevice ("Headphones", { 44100.0, 48000.0 }, 0, 2),
                   makeDevice ("Microphone", { 44100.0, 48000.0 }, 1, 0), makeDevice ("Line In", { 44100.0, 48000.0 }, 2, 0) });
    }

    // The pointer goes into host.controllers, and tests never delete it themselves.
    AudioDeviceController& createController()
    {
        auto* controller = new AudioDeviceController (host);
        host.controllers.add (controller);
        return *controller;
    }

    juce::AudioDeviceManager& manager() { return host.engine.devices; }
    velmora::Lirado::Model::Settings& settings() { return host.model.getSettings(); }

    juce::String currentOutput() { return manager().getAudioDeviceSetup().outputDeviceName; }
    juce::String currentInput() { return manager().getAudioDeviceSetup().inputDeviceName; }

    controllers_test::FakeHost host;
    // Null until install() has run.
    OfflineAudioDeviceType* type = nullptr;
};
} // namespace

TEST_F (AudioDeviceControllerTest, AMissingSettingMeansTheSystemDevices)
{
    installStandardDevices();
    // Nothing was stored, so this is the setting's own default.
    EXPECT_TRUE (settings().useSystemAudioDevices.get());

    auto& controller = createController();
    const auto result = controller.initialiseAudioDevices();
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (manager().getCurrentAudioDeviceType(), AudioDeviceController::systemDeviceTypeName);
    EXPECT_EQ (currentOutput(), "Speakers");
    EXPECT_EQ (currentInput(), "Microphone");
    EXPECT_NE (manager().getCurrentAudioDevice(), nullptr);
}

TEST_F (AudioDeviceControllerTest, TheObserverTellsOnlyOfChangedDefaultsAndLater)
{
    installStandardDevices();
    // The defaults are opened before the observer exists, so it starts from a settled state.
    ASSERT_TRUE (createController().initialiseAudioDevices().wasOk());
    SystemAudioDeviceObserver observer (manager());
    CountingListener listener;
    observer.addListener (&listener);
    // Added twice, and a null after it; the single call counted below shows that a repeated
    // listener is told once.
    observer.addListener (&listener);
    observer.addListener (nullptr);

    manager().sendChangeMessage();
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (listener.calls, 0) << "same type, same defaults";

    // Second output, same input: one real change of default.
    type->setDefaultDevices (1, 0);
    // Delivers the manager's change at once, while the observer's own message to its listeners
    // still waits in the queue.
    manager().dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 0) << "the notification is posted";
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (currentOutput(), "Headphones") << "the controller moved to the new default output";
    EXPECT_EQ (observer.getDefaultDeviceName (true), "Headphones");
    EXPECT_EQ (observer.getDefaultDeviceName (false), "Microphone");

    // The type has two outputs, so index 7 names none and the answer is an empty name.
    type->setDefaultDevices (7, 0);
    EXPECT_EQ (observer.getDefaultDeviceName (true), "") << "an index outside the list";
}

TEST_F (AudioDeviceControllerTest, ANotificationQueuedWhenTheObserverGoesRunsNothing)
{
    installStandardDevices();
    // Declared outside the scope, so it outlives the observer and can still count a late call.
    CountingListener listener;
    {
        SystemAudioDeviceObserver observer (manager());
        observer.addListener (&listener);
        type->setDefaultDevices (1, 1);
        // Lets the observer see the change while it is alive; otherwise no notification would be
        // queued when it is destroyed.
        manager().dispatchPendingMessages();
    }
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (AudioDeviceControllerTest, SwitchingTheSettingOnAppliesTheSystemDevicesSwitchingOffNothing)
{
    installStandardDevices();
    // Turned off before the controller is created, so that turning it on later is a change it can
    // react to.
    settings().useSystemAudioDevices = false;
    createController();
    // One input and two outputs, no saved state, no fall-back on failure, and a preferred device
    // name. An empty string means success.
    ASSERT_TRUE (manager().initialise (1, 2, nullptr, false, "Headphones", nullptr).isEmpty());
    ASSERT_EQ (currentOutput(), "Headphones");

    // No messages are pumped before the check, so the controller must react within the assignment.
    settings().useSystemAudioDevices = true;
    EXPECT_EQ (currentOutput(), "Speakers") << "applied at once";

    // Moves away from the default again, so that a wrong reaction to switching off would show as
    // "Speakers".
    ASSERT_TRUE (manager().initialise (1, 2, nullptr, false, "Headphones", nullptr).isEmpty());
    settings().useSystemAudioDevices = false;
    // Gives any posted reaction time to run before the output is checked.
    lirado::test::pumpMessagesFor (30);
    EXPECT_EQ (currentOutput(), "Headphones");
}

TEST_F (AudioDeviceControllerTest, WithoutACommonRateTheFirstInputThatPairsIsTaken)
{
    // The default input runs at 48 kHz only, the output at 44.1 kHz only.
    install ({ makeDevice ("Speakers", { 44100.0 }, 0, 2), makeDevice ("Microphone", { 48000.0 }, 1, 0),
               makeDevice ("USB Mic", { 96000.0 }, 1, 0), makeDevice ("Line In", { 44100.0 }, 2, 0) });
    auto& controller = createController();
    // "Microphone" offers 48 kHz and "USB Mic" 96 kHz, so neither pairs with the 44.1 kHz output;
    // "Line In" is the first that does.
    const auto result = controller.applySystemAudioDevices();
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (currentOutput(), "Speakers");
    EXPECT_EQ (currentInput(), "Line In");
}

TEST_F (AudioDeviceControllerTest, WithoutAnyInputThatPairsTheSetUpIsNotRepeated)
{
    install ({ makeDevice ("Speakers", { 44100.0 }, 0, 2), makeDevice ("Microphone", { 48000.0 }, 1, 0),
               makeDevice ("USB Mic", { 96000.0 }, 1, 0) });
    auto& controller = createController();
    manager().initialise (1, 2, nullptr, false, {}, nullptr);

    const auto result = controller.applySystemAudioDevices();
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), juce::translate ("The input and output devices don't share a common sample rate!"));
    // The set-up of the defaults, then one trial device per input in the type's order, and nothing after.
    const auto& created = type->getCreatedDevices();
    // Keeps the index size - 3 from going below zero.
    ASSERT_GE (created.size(), 3);
    // Entries read as output|input. They are counted from the end because earlier set-ups may have
    // left entries of their own; one more set-up after the trials would shift these three and fail
    // the test.
    EXPECT_EQ (created[created.size() - 3], "Speakers|Microphone");
    EXPECT_EQ (created[created.size() - 2], "Speakers|Microphone");
    EXPECT_EQ (created[created.size() - 1], "Speakers|USB Mic");
}

TEST_F (AudioDeviceControllerTest, PlaybackResumesAtTheSamePositionOnlyAfterASuccessfulSetUp)
{
    struct Case
    {
        const char* what;
        juce::String outputError;
        bool resumes;
    };

    for (const auto& c : { Case { "success", {}, true }, Case { "failure", "Device is busy", false } })
    {
        SCOPED_TRACE (c.what);
        controllers_test::FakeHost fresh;
        auto speakers = makeDevice ("Speakers", { 44100.0 }, 0, 2);
        // An empty text lets the device open; any other makes opening fail with that text.
        speakers.openError = c.outputError;
        lirado::test::OfflineTypeOptions options;
        options.typeName = AudioDeviceController::systemDeviceTypeName;
        options.separateInputsAndOutputs = true;
        fresh.engine.devices.addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (
            std::vector<OfflineDeviceDescription> { speakers, makeDevice ("Microphone", { 44100.0 }, 1, 0) }, options));
        auto* controller = new AudioDeviceController (fresh);
        fresh.controllers.add (controller);
        // The result is left unchecked because the failure case already fails here.
        controller->initialiseAudioDevices();
        // Runs the messages of the first set-up now, so they cannot disturb the playing state set
        // below.
        lirado::test::pumpMessagesFor (50);

        auto& engineState = fresh.model.getFile().engineState;
        engineState.setPlaying (true);
        engineState.setPlayPosition (juce::RelativeTime (12.5));

        // One flag serves both expectations: the set-up succeeds exactly where playback should
        // resume.
        EXPECT_EQ (controller->applySystemAudioDevices().wasOk(), c.resumes);
        EXPECT_FALSE (engineState.isPlaying()) << "stopped while the devices change";
        // The restart is posted, so it can be seen only after pumping.
        lirado::test::pumpMessagesFor (50);
        EXPECT_EQ (engineState.isPlaying(), c.resumes);
        // Success sends the engine to 12.5 s once; failure must not touch the position at all.
        EXPECT_EQ (fresh.engine.positions, c.resumes ? std::vector<double> { 12.5 } : std::vector<double> {});
    }
}

TEST_F (AudioDeviceControllerTest, AMissingStoredDeviceFailsWithoutFallingBack)
{
    installStandardDevices();
    // With the system devices switched off, the stored set-up below decides what is opened.
    settings().useSystemAudioDevices = false;
    // Written in the form in which JUCE's device manager saves its own state, with a device name
    // that is not installed.
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", AudioDeviceController::systemDeviceTypeName);
    state.setAttribute ("audioOutputDeviceName", "Unplugged Interface");
    state.setAttribute ("audioInputDeviceName", "Unplugged Interface");
    settings().audioDeviceManagerState = velmora::XmlProperty (&state);

    const auto result = createController().initialiseAudioDevices();
    // The checks ask only for some message, so its wording is printed for the reader of the log.
    std::printf ("missing stored device: \"%s\"\n", result.getErrorMessage().toRawUTF8());
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    EXPECT_EQ (manager().getCurrentAudioDevice(), nullptr) << "no fall-back to the default device";
}

TEST_F (AudioDeviceControllerTest, ASystemTypeWithoutOutputsFails)
{
    install ({ makeDevice ("Microphone", { 44100.0 }, 1, 0) });
    const auto result = createController().initialiseAudioDevices();
    EXPECT_TRUE (result.failed()) << "not a success with no device open";
    EXPECT_EQ (result.getErrorMessage(), "No audio output device was found.");
    auto* device = manager().getCurrentAudioDevice();
    // Either no device is open or the open one has no active output; both mean that nothing can
    // play.
    EXPECT_TRUE (device == nullptr || device->getActiveOutputChannels().isZero());
}

TEST_F (AudioDeviceControllerTest, TheFirstStartProposesARunningSoundServerBeforeTheSystemDefault)
{
    // An empty server list stands for a server that is not running. The last field is the setting
    // expected afterwards: off when the server was chosen, on when the system's devices were.
    struct Case
    {
        const char* what;
        std::vector<OfflineDeviceDescription> serverDevices;
        juce::String expectedType;
        juce::String expectedOutput;
        bool expectedSystemSetting;
    };

    // One device with two inputs and two outputs. A non-empty error makes it refuse to open, so
    // the server is listed but unusable.
    const auto running = [] (juce::String openError)
    {
        auto device = makeDevice ("system", { 48000.0 });
        device.openError = openError;
        return std::vector<OfflineDeviceDescription> { device };
    };

    const Case cases[] = {
        { "a server runs", running ({}), AudioDeviceController::serverDeviceTypeName, "system", false },
        { "no server runs", {}, AudioDeviceController::systemDeviceTypeName, "Speakers", true },
        { "the server refuses", running ("Server is busy"), AudioDeviceController::systemDeviceTypeName, "Speakers", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A machine with these devices: the server's type first, as the audio library lists it; the system
        // type with its default.
        const auto addDevices = [&c] (controllers_test::FakeHost& machine)
        {
            lirado::test::OfflineTypeOptions serverOptions;
            serverOptions.typeName = AudioDeviceController::serverDeviceTypeName;
            machine.engine.devices.addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (c.serverDevices, serverOptions));
            lirado::test::OfflineTypeOptions systemOptions;
            systemOptions.typeName = AudioDeviceController::systemDeviceTypeName;
            systemOptions.separateInputsAndOutputs = true;
            machine.engine.devices.addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (
                std::vector<OfflineDeviceDescription> { makeDevice ("Speakers", { 44100.0 }, 0, 2), makeDevice ("Microphone", { 44100.0 }, 1, 0) },
                systemOptions));
        };

        // Plays the first start; a second host further down plays the next one on the same
        // machine.
        controllers_test::FakeHost fresh;
        addDevices (fresh);
        auto* controller = new AudioDeviceController (fresh);
        fresh.controllers.add (controller);

        const auto result = controller->proposeInitialAudioDevices();
        // The device manager's posted change must not take the proposal back.
        lirado::test::pumpMessagesFor (50);

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (fresh.engine.devices.getCurrentAudioDeviceType(), c.expectedType);
        EXPECT_EQ (fresh.engine.devices.getAudioDeviceSetup().outputDeviceName, c.expectedOutput);
        auto* device = fresh.engine.devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (fresh.model.getSettings().useSystemAudioDevices.get(), c.expectedSystemSetting);

        // The instrument is heard from the first start on: its first input is open, as the next start
        // opens it from the set-up the first one leaves.
        EXPECT_EQ (device->getActiveInputChannels().toString (2), "1") << "the first input alone";

        // Takes over just what would be stored, the setting and the device state, so matching
        // channels show that both survive a restart.
        controllers_test::FakeHost next;
        addDevices (next);
        next.model.getSettings().useSystemAudioDevices = fresh.model.getSettings().useSystemAudioDevices.get();
        const auto stored = fresh.engine.devices.createStateXml();
        // The device manager gives no state when no set-up was chosen explicitly, and the next
        // start would then have nothing to open.
        ASSERT_NE (stored, nullptr) << "the first start's set-up is stored as chosen";
        next.model.getSettings().audioDeviceManagerState = velmora::XmlProperty (stored.get());
        auto* nextController = new AudioDeviceController (next);
        next.controllers.add (nextController);
        ASSERT_TRUE (nextController->initialiseAudioDevices().wasOk());
        auto* nextDevice = next.engine.devices.getCurrentAudioDevice();
        ASSERT_NE (nextDevice, nullptr);
        EXPECT_EQ (next.engine.devices.getCurrentAudioDeviceType(), c.expectedType);
        EXPECT_EQ (nextDevice->getActiveInputChannels().toString (2), device->getActiveInputChannels().toString (2)) << "as the next start";
        EXPECT_EQ (nextDevice->getActiveOutputChannels().toString (2), device->getActiveOutputChannels().toString (2)) << "as the next start";
    }
}

TEST_F (AudioDeviceControllerTest, TellsWhyNoDevicePlays)
{
    struct Case
    {
        const char* what;
        std::vector<OfflineDeviceDescription> devices;
        juce::String storedOutput; // empty: the system's devices
        juce::String problem;
    };

    // Translated here the same way as in the expected text, so the test holds in whichever
    // language is loaded. The third case expects this prefix followed by "No such device:
    // Unplugged Interface".
    const auto noDevice = TRANS ("msgNoSoundDeviceOpened") + ": ";
    const Case cases[] = {
        { "a device plays", { makeDevice ("Speakers", { 44100.0 }, 0, 2) }, {}, {} },
        { "the system offers no output", { makeDevice ("Microphone", { 44100.0 }, 1, 0) }, {}, noDevice + "No audio output device was found." },
        { "the stored device is missing", { makeDevice ("Speakers", { 44100.0 }, 0, 2) }, "Unplugged Interface", noDevice + "No such device: Unplugged Interface" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controllers_test::FakeHost fresh;
        lirado::test::OfflineTypeOptions options;
        options.typeName = AudioDeviceController::systemDeviceTypeName;
        options.separateInputsAndOutputs = true;
        fresh.engine.devices.addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (c.devices, options));

        // A stored name needs the system setting off as well, or the stored state would not be the
        // one used.
        if (c.storedOutput.isNotEmpty())
        {
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", AudioDeviceController::systemDeviceTypeName);
            state.setAttribute ("audioOutputDeviceName", c.storedOutput);
            fresh.model.getSettings().useSystemAudioDevices = false;
            fresh.model.getSettings().audioDeviceManagerState = velmora::XmlProperty (&state);
        }

        auto* controller = new AudioDeviceController (fresh);
        fresh.controllers.add (controller);
        // The failure is left unread here, since getDeviceProblem() has to tell it afterwards.
        controller->initialiseAudioDevices();
        EXPECT_EQ (controller->getDeviceProblem(), c.problem);
    }
}

TEST_F (AudioDeviceControllerTest, ADeviceThatStoppedUnderTheProgramIsOpenedAgain)
{
    installStandardDevices();
    auto& controller = createController();
    ASSERT_TRUE (controller.initialiseAudioDevices().wasOk());
    ASSERT_EQ (controller.getDeviceProblem(), juce::String());

    // As a sound server's device whose server ended: it stops and stays the current device.
    auto* device = manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Stops the device directly and not through the manager, which therefore still holds it as
    // current.
    device->stop();
    // Reported at once, before any message has run and so before the device is reopened.
    EXPECT_EQ (controller.getDeviceProblem(), TRANS ("msgAudioDeviceStopped"));

    // Waits up to 5 seconds. The current device is fetched anew on each check because reopening
    // may replace the object, so the pointer taken above must not be used here.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] {
        auto* current = manager().getCurrentAudioDevice();
        return current != nullptr && current->isPlaying();
    }, 5000));
    EXPECT_EQ (currentOutput(), "Speakers");
    EXPECT_EQ (currentInput(), "Microphone");
    EXPECT_EQ (controller.getDeviceProblem(), juce::String());
}

TEST_F (AudioDeviceControllerTest, ASwitchOfTypeOpensTheTypesDefaultDevices)
{
    installStandardDevices();
    lirado::test::OfflineTypeOptions serverOptions;
    serverOptions.typeName = AudioDeviceController::serverDeviceTypeName;
    manager().addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (std::vector { makeDevice ("system", { 48000.0 }) }, serverOptions));
    auto& controller = createController();
    ASSERT_TRUE (controller.initialiseAudioDevices().wasOk());

    // Stays empty until the callback runs. An empty string means success, so the text alone could
    // not tell "done" from "not yet".
    std::optional<juce::String> error;
    controller.switchDeviceType (AudioDeviceController::serverDeviceTypeName, [&error] (const juce::String& text) { error = text; });
    // Ends the test on a timeout, before the empty optional would be read below.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return error.has_value(); }, 5000));
    EXPECT_EQ (*error, juce::String());
    EXPECT_EQ (manager().getCurrentAudioDeviceType(), AudioDeviceController::serverDeviceTypeName);
    // The server type offers just this device, which makes it the type's default.
    EXPECT_EQ (currentOutput(), "system");
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager().getCurrentAudioDevice()->isPlaying());
}
