#pragma once

#include "model/ModelPropertyListener.h"
#include "overlays/preferences/SettingRows.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** The audio page: the switch for the system's default devices, the device type (with the test
    tone and the driver's control panel) and, unless the switch is on, the output device and its two
    channels, the input device and its channel, the sample rate and the buffer size. It edits the
    engine's device manager directly and refills itself on every change the manager broadcasts.
    The boxes are first filled when the page shows: listing the devices can take a while (a sound
    server), and the preferences page is made at start, before the start-up has listed them.
    120 high with the switch on, 480 with it off; when no device plays, a line under the device type
    says why (and the test tone says so too), which makes the page `problemHeight` higher. A change of
    the device type lists the type and makes its device in the background (see
    AudioDeviceController::switchDeviceType); so does choosing the type shown again while no device of it
    plays, and the test tone while the reason is a sound server that was not running (it plays once the
    device opens). [message thread] */
class AudioSettings : public GroupContent,
                      private juce::ChangeListener,
                      private velmora::ModelPropertyListener
{
public:
    explicit AudioSettings (ControllerHost& application);
    ~AudioSettings() override;

    int getContentHeight() override;
    void resized() override;

    ToggleSetting& getSystemDevicesRow() noexcept { return systemDevices; }
    AudioDeviceTypeSetting& getDeviceTypeRow() noexcept { return deviceType; }
    ComboBoxSetting<1>& getOutputDeviceRow() noexcept { return outputDevice; }
    ComboBoxSetting<2>& getOutputChannelsRow() noexcept { return outputChannels; }
    ComboBoxSetting<1>& getInputDeviceRow() noexcept { return inputDevice; }
    ComboBoxSetting<1>& getInputChannelRow() noexcept { return inputChannel; }
    ComboBoxSetting<1>& getSampleRateRow() noexcept { return sampleRate; }
    ComboBoxSetting<1>& getBufferSizeRow() noexcept { return bufferSize; }

    /** The line that says why no device plays; hidden while one does. */
    juce::Label& getProblemLabel() noexcept { return problemLabel; }

    /** Notes whether the engine found the device unusable (gone, or delivering no blocks) while this
        page may be the only place that says so: the problem line then shows, with the device's reason
        or, where the device claims to play, that the audio set-up has a problem. */
    void setDeviceReportedUnusable (bool unusable);

    /** Called when a problem the page showed is past: no switch is under way and a device plays again,
        however it came back. */
    std::function<void()> onProblemTakenDown;

    /** The height the problem line adds, margins included. */
    int getProblemHeight() const noexcept { return 2 * rowHeight + 2 * rowMargin; }

    /** The eight rows in page order. */
    std::vector<SettingBase*> getAllRows() const;

    /** Gives every row's label `colour` (hosts on the plain overlay background use it). */
    void setLabelColours (juce::Colour colour);

    /** Refills every box from the device manager, without notifications (the page need not show). */
    void updateDeviceRows();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    juce::AudioDeviceManager& getManager();
    bool usesSystemDevices();
    void postRowVisibilityUpdate();
    void updateRowVisibility();
    void changeDeviceType();
    void chooseDeviceTypeAgain (const juce::String& typeName);
    void switchToDeviceType (const juce::String& typeName);
    void applyDeviceChange (bool outputChanged, bool inputChanged, bool sampleRateChanged, bool bufferSizeChanged);
    void applyOutputChannels();
    void applyInputChannel();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void fillOnceShown();
    juce::String getDeviceProblem();
    void updateProblem();
    void playTestSound();
    void playTestSoundOrSayWhy();

    class ShownWatcher;

    ControllerHost& application;
    ToggleSetting systemDevices;
    AudioDeviceTypeSetting deviceType;
    ComboBoxSetting<1> outputDevice;
    ComboBoxSetting<2> outputChannels;
    ComboBoxSetting<1> inputDevice;
    ComboBoxSetting<1> inputChannel;
    ComboBoxSetting<1> sampleRate;
    ComboBoxSetting<1> bufferSize;
    std::vector<SettingBase*> fixedRows, deviceRows;
    juce::Label problemLabel;
    bool problemShown = false;
    /** A problem was shown and no device has played since (the line stays hidden during a switch). */
    bool problemStanding = false;
    bool reportedUnusable = false;
    /** The type being switched to in the background, shown meanwhile. */
    juce::String switchingTo;
    bool filled = false;
    std::unique_ptr<ShownWatcher> shownWatcher;

    JUCE_DECLARE_NON_COPYABLE (AudioSettings)
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
