/*
 * Shows the audio device setup as rows of boxes and writes the user's choices back to the device
 * manager. A box's handler edits a copy of the manager's setup and applies it; updateDeviceRows
 * then refills the boxes from what the manager reports, without notifications, so that the
 * handlers do not fire again. A change of device type finishes later through a callback, and until
 * then switchingTo holds its name and keeps the problem line hidden. The boxes are first filled
 * when the page is on screen. Posted and deferred calls hold the page through a SafePointer, since
 * it may be destroyed before they run.
 */
#include "overlays/preferences/AudioSettings.h"

#include "controllers/AudioDeviceController.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "model/Model.h"
#include "overlays/preferences/GeneralPages.h"

#include <cmath>

namespace velmora::Lirado::Features::Preferences
{
namespace
{
/** The index of the selected item of `box`, or -1 without a selection. */
int getSelectedIndex (const juce::ComboBox& box)
{
    return box.getSelectedId() > 0 ? box.getSelectedItemIndex() : -1;
}

/** A rate as the box lists it: whole rates without decimals ("44100 Hz"). */
juce::String formatSampleRate (double rate)
{
    // The text is also a key: updateDeviceRows selects the current rate by it, and
    // applyDeviceChange reads the number back out of it. Both the list and the selection must
    // therefore be formatted here. A fractional rate keeps its decimals, as in "22050.5 Hz".
    const auto whole = std::round (rate);
    return (std::abs (rate - whole) < 1.0e-9 ? juce::String ((juce::int64) whole) : juce::String (rate)) + " Hz";
}
} // namespace

AudioSettings::AudioSettings (ControllerHost& applicationToUse)
    : application (applicationToUse),
      systemDevices (TRANS ("labelUseSystemAudioDevices")),
      deviceType (TRANS ("labelAudioDeviceType"), applicationToUse),
      outputDevice (TRANS ("labelOutputDeviceName"), applicationToUse),
      outputChannels (TRANS ("labelOutputChannels"), applicationToUse),
      inputDevice (TRANS ("labelInputDeviceName"), applicationToUse),
      inputChannel (TRANS ("labelInputChannel"), applicationToUse),
      sampleRate (TRANS ("labelSampleRate"), applicationToUse),
      bufferSize (TRANS ("labelBufferSize"), applicationToUse)
{
    auto& typeBox = deviceType.getValue().boxes[0];
    auto& settings = application.getModel().getSettings();
    systemDevices.getButton().getToggleStateValue().referTo (getSettingValue (settings.useSystemAudioDevices));

    typeBox.onChange = [this] { changeDeviceType(); };
    // Each of these handlers sets exactly one flag, which picks the branch taken in
    // applyDeviceChange.
    outputDevice.getBox (0).onChange = [this] { applyDeviceChange (true, false, false, false); };
    inputDevice.getBox (0).onChange = [this] { applyDeviceChange (false, true, false, false); };
    sampleRate.getBox (0).onChange = [this] { applyDeviceChange (false, false, true, false); };
    bufferSize.getBox (0).onChange = [this] { applyDeviceChange (false, false, false, true); };
    outputChannels.getBox (0).onChange = [this] { applyOutputChannels(); };
    outputChannels.getBox (1).onChange = [this] { applyOutputChannels(); };
    inputChannel.getBox (0).onChange = [this] { applyInputChannel(); };

    auto& testButton = deviceType.getValue().testButton;
    auto& controlPanelButton = deviceType.getValue().controlPanelButton;
    testButton.setButtonText (TRANS ("labelTestAudioSetup"));
    controlPanelButton.setButtonText (TRANS ("labelOpenAudioControlPanel"));
    testButton.onClick = [this] { playTestSound(); };
    controlPanelButton.onClick = [this]
    {
        if (auto* device = getManager().getCurrentAudioDevice(); device != nullptr && device->hasControlPanel())
            device->showControlPanel();
    };

    getManager().addChangeListener (this);

    fixedRows = { &systemDevices, &deviceType };
    deviceRows = { &outputDevice, &outputChannels, &inputDevice, &inputChannel, &sampleRate, &bufferSize };
    rows = getAllRows();

    for (auto* row : rows)
        addAndMakeVisible (*row);

    problemLabel.setName ("AudioDeviceProblem");
    problemLabel.setFont (juce::Font (15.0f));
    problemLabel.setJustificationType (juce::Justification::centredLeft);
    // A scale of 1 keeps a long reason from being squeezed horizontally; it can wrap within the
    // two row heights that resized gives it.
    problemLabel.setMinimumHorizontalScale (1.0f);
    // Added invisible: updateProblem shows the label once there is a text.
    addChildComponent (problemLabel);

    listenTo (settings.useSystemAudioDevices);
    postRowVisibilityUpdate();

    // Created after the rows are in place, because its callbacks can lead to updateDeviceRows,
    // which writes to them.
    shownWatcher = std::make_unique<ShownWatcher> (*this);
    fillOnceShown();
}

AudioSettings::~AudioSettings()
{
    // The watcher goes first, while the page its callbacks use is still whole. Removing the
    // listener reaches the manager through the application, which must therefore outlive the page.
    shownWatcher.reset();
    getManager().removeChangeListener (this);
}

/** Tells the page when it, or a component holding it, is shown or put on screen. */
class AudioSettings::ShownWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ShownWatcher (AudioSettings& pageToWatch)
        : juce::ComponentMovementWatcher (&pageToWatch),
          page (pageToWatch)
    {
    }

    void componentMovedOrResized (bool, bool) override {}
    // A page can come on screen by getting a window or by a parent becoming visible, so both
    // events lead to the same check.
    void componentPeerChanged() override { page.fillOnceShown(); }
    void componentVisibilityChanged() override { page.fillOnceShown(); }

private:
    AudioSettings& page;
};

void AudioSettings::fillOnceShown()
{
    // updateDeviceRows sets filled, so after the first fill further events from the watcher end
    // here.
    if (! filled && isShowing())
        updateDeviceRows();
}

std::vector<SettingBase*> AudioSettings::getAllRows() const
{
    std::vector<SettingBase*> all (fixedRows);
    all.insert (all.end(), deviceRows.begin(), deviceRows.end());
    return all;
}

void AudioSettings::setLabelColours (juce::Colour colour)
{
    for (auto* row : getAllRows())
        row->setLabelColour (colour);

    problemLabel.setColour (juce::Label::textColourId, colour);
}

int AudioSettings::getContentHeight()
{
    // Each row takes its height plus a margin above and below. With the device rows shown that
    // makes 2 + 6 = 8 rows, with the system devices only 2. The count follows the setting, as
    // resized does, so height and layout agree even before the posted visibility update.
    const auto visibleRows = (int) fixedRows.size() + (usesSystemDevices() ? 0 : (int) deviceRows.size());
    return (rowHeight + 2 * rowMargin) * visibleRows + (problemShown ? getProblemHeight() : 0);
}

void AudioSettings::resized()
{
    // Laid out from the setting, not from the rows' visibility: until the posted visibility update
    // has run, the device rows are still visible although the setting hides them.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    const auto margin = (float) rowMargin;
    auto laidOut = fixedRows;

    if (! usesSystemDevices())
        laidOut.insert (laidOut.end(), deviceRows.begin(), deviceRows.end());

    for (auto* row : laidOut)
    {
        // Margins are given as top, right, bottom, left, so the 20 units indent the row on its
        // left.
        box.items.add (juce::FlexItem (*row).withHeight ((float) rowHeight).withMargin ({ margin, 0.0f, margin, 20.0f }));

        // Where the page shows the device: under its type.
        if (row == &deviceType && problemShown)
            box.items.add (juce::FlexItem (problemLabel).withHeight ((float) (2 * rowHeight)).withMargin ({ margin, 20.0f, margin, 20.0f }));
    }

    box.performLayout (getLocalBounds());
}

juce::AudioDeviceManager& AudioSettings::getManager()
{
    return application.getControllerEngine().getDeviceManager();
}

bool AudioSettings::usesSystemDevices()
{
    return application.getModel().getSettings().useSystemAudioDevices.get();
}

void AudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A page that is already filled is kept current even while hidden; one not yet filled waits
    // until it is on screen.
    if (filled)
        updateDeviceRows();
    else
        fillOnceShown();
}

void AudioSettings::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    if (property == application.getModel().getSettings().useSystemAudioDevices)
        postRowVisibilityUpdate();
}

void AudioSettings::postRowVisibilityUpdate()
{
    // The page may be gone (its host closed at once) before the call runs.
    juce::MessageManager::callAsync ([page = juce::Component::SafePointer<AudioSettings> (this)]
                                     {
                                         if (page != nullptr)
                                             page->updateRowVisibility();
                                     });
}

void AudioSettings::updateRowVisibility()
{
    const auto enabled = ! usesSystemDevices();
    deviceType.getValue().boxes[0].setEnabled (enabled);

    for (auto* row : deviceRows)
        row->setVisible (enabled);

    // Showing or hiding rows does not change the page's own bounds, so the layout has to be run by
    // hand.
    resized();

    if (onContentHeightChanged != nullptr)
        onContentHeightChanged();
}

juce::String AudioSettings::getDeviceProblem()
{
    if (auto* devices = application.getController<AudioDeviceController>())
        return devices->getDeviceProblem();

    return {};
}

void AudioSettings::setDeviceReportedUnusable (bool unusable)
{
    // Kept as a member, so that later refreshes, which also run updateProblem, still take the
    // report into account.
    reportedUnusable = unusable;
    updateProblem();
}

void AudioSettings::updateProblem()
{
    // The first match wins: during a switch there is no text, then comes the controller's own
    // reason, and only without one the general message for a device reported as unusable.
    auto problem = switchingTo.isEmpty() ? getDeviceProblem() : juce::String();

    // A device that claims to play but delivers nothing gives no reason of its own.
    if (problem.isEmpty() && switchingTo.isEmpty() && reportedUnusable)
        problem = TRANS ("msgAudioSetupProblem") + ".";

    problemLabel.setText (problem, juce::dontSendNotification);
    const auto shown = problem.isNotEmpty();

    // The line is hidden during a switch too, which may fail: a problem is past only once no switch is
    // under way and none is left.
    const auto takenDown = problemStanding && ! shown && switchingTo.isEmpty();

    // Take a problem on display when the user picks another type: the line disappears, but
    // switchingTo is set, so problemStanding stays true. If the switch ends without a problem,
    // takenDown becomes true and onProblemTakenDown runs once; if it ends with one, the line
    // returns and nothing is reported as past.
    if (shown)
        problemStanding = true;
    else if (takenDown)
        problemStanding = false;

    if (shown != problemShown)
    {
        // Set before the layout and the height callback, because resized and getContentHeight both
        // read it to reserve room for the line.
        problemShown = shown;
        problemLabel.setVisible (shown);
        resized();

        if (onContentHeightChanged != nullptr)
            onContentHeightChanged();
    }

    // Runs last, when text, flags and layout already agree, so the callback finds the page in its
    // new state.
    if (takenDown && onProblemTakenDown != nullptr)
        onProblemTakenDown();
}

void AudioSettings::playTestSound()
{
    // The reason shown asks the user to start the type's server and press Test: its device is tried again
    // first, and the tone plays once it opens.
    auto* devices = application.getController<AudioDeviceController>();

    if (const auto typeName = devices != nullptr ? devices->getTypeWithoutServer() : juce::String(); typeName.isNotEmpty())
    {
        // Set before the refresh, so that the type box names this type and the old reason
        // disappears while the attempt runs.
        switchingTo = typeName;
        updateDeviceRows();
        devices->retryTypeWithoutServer ([page = juce::Component::SafePointer<AudioSettings> (this), typeName] (const juce::String&)
                                         {
                                             if (page == nullptr)
                                                 return;

                                             // Cleared only if it still holds this name: a switch
                                             // begun in the meantime has put its own there and is
                                             // not over yet.
                                             if (page->switchingTo == typeName)
                                                 page->switchingTo.clear();

                                             page->updateDeviceRows();
                                             page->playTestSoundOrSayWhy();
                                         });
        // The callback takes over from here; going on would try the tone before the attempt has
        // finished.
        return;
    }

    playTestSoundOrSayWhy();
}

void AudioSettings::playTestSoundOrSayWhy()
{
    // Without a device nothing would sound, and the user would not know why.
    if (const auto problem = getDeviceProblem(); problem.isNotEmpty())
        application.showWarning (TRANS ("msgTestSoundCannotPlay"), problem);
    else
        getManager().playTestSound();
}

void AudioSettings::updateDeviceRows()
{
    auto& manager = getManager();
    auto& typeBox = deviceType.getValue().boxes[0];

    if (! filled)
    {
        // Ids start at 1 because 0 means no selection in a ComboBox. The type at index 0 gets id
        // 1, and changeDeviceType subtracts 1 to get back to the index.
        int id = 1;

        for (auto* type : manager.getAvailableDeviceTypes())
            typeBox.addItem (type->getTypeName(), id++);

        // Choosing the type the box shows already changes nothing in the box, which then tells nobody: the
        // item's own action tells the page, which opens that type anew when its device does not play.
        for (juce::PopupMenu::MenuItemIterator item (*typeBox.getRootMenu()); item.next();)
            item.getItem().action = [page = juce::Component::SafePointer<AudioSettings> (this), typeName = item.getItem().text]
            {
                if (page != nullptr)
                    page->chooseDeviceTypeAgain (typeName);
            };

        // From now on the type items are left as they are; later calls only change which one is
        // shown.
        filled = true;
    }

    // Sent silently, as a notification would run changeDeviceType from within the refresh.
    typeBox.setText (switchingTo.isNotEmpty() ? switchingTo : manager.getCurrentAudioDeviceType(), juce::dontSendNotification);
    updateProblem();

    auto& outputBox = outputDevice.getBox (0);
    auto& inputBox = inputDevice.getBox (0);
    auto& firstChannelBox = outputChannels.getBox (0);
    auto& secondChannelBox = outputChannels.getBox (1);
    auto& inputChannelBox = inputChannel.getBox (0);
    auto& rateBox = sampleRate.getBox (0);
    auto& sizeBox = bufferSize.getBox (0);

    // Emptied before the early returns below, so that no entries of a previous device remain.
    // Without a type all seven boxes stay empty; without a device only the two device boxes are
    // filled.
    for (auto* box : { &outputBox, &firstChannelBox, &secondChannelBox, &inputBox, &inputChannelBox, &rateBox, &sizeBox })
        box->clear (juce::dontSendNotification);

    const auto setup = manager.getAudioDeviceSetup();
    auto* type = manager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    outputBox.addItemList (type->getDeviceNames (false), 1);
    inputBox.addItemList (type->getDeviceNames (true), 1);
    // setText selects the item with this text, and still shows the name when the list has no such
    // device.
    outputBox.setText (setup.outputDeviceName, juce::dontSendNotification);
    inputBox.setText (setup.inputDeviceName, juce::dontSendNotification);

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    deviceType.getValue().controlPanelButton.setVisible (device->hasControlPanel());

    const auto outputNames = device->getOutputChannelNames();
    firstChannelBox.addItemList (outputNames, 1);
    secondChannelBox.addItemList (outputNames, 1);
    const auto active = device->getActiveOutputChannels();
    // The two lowest active channels fill the two boxes, with id = channel + 1. With channels 2
    // and 3 active the boxes select ids 3 and 4; the first then disables item 4 and the second
    // item 3. With a single active channel, second is -1 and the first box disables nothing.
    const auto first = active.findNextSetBit (0);
    const auto second = first >= 0 ? active.findNextSetBit (first + 1) : -1;

    if (first >= 0)
        firstChannelBox.setSelectedId (first + 1, juce::dontSendNotification);

    if (second >= 0)
        secondChannelBox.setSelectedId (second + 1, juce::dontSendNotification);

    // A channel chosen in one box cannot be chosen in the other.
    for (int i = 0; i < outputNames.size(); ++i)
    {
        firstChannelBox.setItemEnabled (i + 1, i != second);
        secondChannelBox.setItemEnabled (i + 1, i != first);
    }

    inputChannelBox.addItemList (device->getInputChannelNames(), 1);
    // This channel comes from the setup rather than from the open device, so it may lie beyond the
    // names just listed; the box then stays without a selection.
    const auto input = setup.inputChannels.findNextSetBit (0);

    if (input >= 0 && input < inputChannelBox.getNumItems())
        inputChannelBox.setSelectedId (input + 1, juce::dontSendNotification);

    int id = 1;

    for (auto rate : device->getAvailableSampleRates())
        rateBox.addItem (formatSampleRate (rate), id++);

    // A stopped device has no rate (it reads 0): the box then names none.
    if (const auto rate = device->getCurrentSampleRate(); rate > 0.0)
        rateBox.setText (formatSampleRate (rate), juce::dontSendNotification);

    // Only powers of two are offered.
    id = 1;

    // A power of two shares no bit with the number below it: 512 & 511 is 0, so 512 is listed,
    // while 480 & 479 is 448, so 480 is not. Zero would pass that test and is excluded by size >
    // 0. A current size of 480 still appears below as text, without a selected item.
    for (auto size : device->getAvailableBufferSizes())
        if (size > 0 && (size & (size - 1)) == 0)
            sizeBox.addItem (juce::String (size) + " samples", id++);

    // Nor a block size: a sound server's client that has stopped reads 0 for both.
    if (const auto size = device->getCurrentBufferSizeSamples(); size > 0)
        sizeBox.setText (juce::String (size) + " samples", juce::dontSendNotification);
}

void AudioSettings::changeDeviceType()
{
    auto& manager = getManager();
    // Without a selection the id is 0 and the index -1, which the range check turns away.
    const auto index = deviceType.getValue().boxes[0].getSelectedId() - 1;
    const auto& types = manager.getAvailableDeviceTypes();

    // The current type is skipped here; opening it anew is left to chooseDeviceTypeAgain.
    if (index < 0 || index >= types.size() || types[index]->getTypeName() == manager.getCurrentAudioDeviceType())
        return;

    switchToDeviceType (types[index]->getTypeName());
}

// Called from the menu item's action, also when the choice leaves the box unchanged. It acts only
// if no switch is under way, the name is the current type and the problem line is showing.
void AudioSettings::chooseDeviceTypeAgain (const juce::String& typeName)
{
    // Another type is switched to by the box's change; a device that plays is left as it is.
    if (switchingTo.isNotEmpty() || typeName != getManager().getCurrentAudioDeviceType() || ! problemShown)
        return;

    switchToDeviceType (typeName);
}

void AudioSettings::switchToDeviceType (const juce::String& typeName)
{
    // Listing a type and making its device opens a sound server's client: that runs in the background,
    // and the page shows the type chosen meanwhile.
    switchingTo = typeName;
    // Refreshed before the request goes out, so that the box shows the new type and the problem
    // line is hidden from the start.
    updateDeviceRows();

    const auto done = [page = juce::Component::SafePointer<AudioSettings> (this), typeName] (const juce::String&)
    {
        if (page == nullptr)
            return;

        // If the user picks A and then B before A is done, A's callback finds B here and leaves
        // it; only B's own callback clears the name.
        if (page->switchingTo == typeName)
            page->switchingTo.clear();

        // The error text passed in is not used: the refresh asks the controller for the current
        // reason through updateProblem.
        page->updateDeviceRows();
    };

    if (auto* devices = application.getController<AudioDeviceController>())
    {
        // Both ways end in the same callback. With a controller the switch goes through it;
        // without one the engine is asked directly, with nothing but the type name set.
        devices->switchDeviceType (typeName, done);
    }
    else
    {
        ControllerEngine::AudioDeviceRequest request;
        request.typeName = typeName;
        application.getControllerEngine().openAudioDevice (request, done);
    }
}

void AudioSettings::applyDeviceChange (bool outputChanged, bool inputChanged, bool sampleRateChanged, bool bufferSizeChanged)
{
    auto& manager = getManager();
    // Works on a copy of the current setup, so whatever the chosen branch does not touch is
    // applied again as it was.
    auto setup = manager.getAudioDeviceSetup();

    if (outputChanged || inputChanged)
    {
        auto& outputBox = outputDevice.getBox (0);
        auto& inputBox = inputDevice.getBox (0);
        setup.outputDeviceName = outputBox.getText();
        setup.inputDeviceName = inputBox.getText();
        auto* type = manager.getCurrentDeviceTypeObject();

        // A type that opens inputs and outputs as one device takes the changed side for both.
        if (type != nullptr && ! type->hasSeparateInputsAndOutputs())
        {
            if (outputChanged)
                setup.inputDeviceName = setup.outputDeviceName;
            else
                setup.outputDeviceName = setup.inputDeviceName;
        }

        // The channel bits kept in the setup counted the channels of the device before, so the
        // changed side starts again from the default channels.
        if (inputChanged)
            setup.useDefaultInputChannels = true;
        else
            setup.useDefaultOutputChannels = true;

        applySetup (setup);

        // Looked up only after the setup was applied, which may have closed or replaced the
        // device.
        auto* device = manager.getCurrentAudioDevice();
        type = manager.getCurrentDeviceTypeObject();

        if (type != nullptr)
        {
            const auto outputIndex = device != nullptr ? type->getIndexOfDevice (device, false) : -1;
            const auto inputIndex = device != nullptr ? type->getIndexOfDevice (device, true) : -1;
            // The boxes now follow the device that is really open, not the one asked for. Index 0
            // becomes id 1; without a device the index is -1 and id 0 clears the selection.
            outputBox.setSelectedId (outputIndex + 1, juce::dontSendNotification);
            inputBox.setSelectedId (inputIndex + 1, juce::dontSendNotification);
        }

        deviceType.getValue().controlPanelButton.setVisible (device != nullptr && device->hasControlPanel());
    }
    else if (sampleRateChanged)
    {
        auto& rateBox = sampleRate.getBox (0);

        // A text that is no list item has id 0, and nothing is applied.
        if (rateBox.getSelectedId() > 0)
        {
            // Reading stops at the unit: "44100 Hz" gives 44100.
            setup.sampleRate = rateBox.getText().getDoubleValue();
            applySetup (setup);
        }
    }
    else if (bufferSizeChanged)
    {
        auto& sizeBox = bufferSize.getBox (0);

        if (sizeBox.getSelectedId() > 0)
        {
            // Likewise "256 samples" gives 256.
            setup.bufferSize = sizeBox.getText().getIntValue();
            applySetup (setup);
        }
    }
}

void AudioSettings::applyOutputChannels()
{
    auto setup = getManager().getAudioDeviceSetup();
    // Collects one bit per chosen channel: items 0 and 1 give binary 11. A box without a selection
    // adds no bit.
    juce::BigInteger channels;

    for (int i = 0; i < 2; ++i)
        if (const auto index = getSelectedIndex (outputChannels.getBox (i)); index >= 0)
            channels.setBit (index);

    // Picking what is already in use must not set up the device again.
    if (channels != setup.outputChannels)
    {
        setup.outputChannels = channels;
        // With a default flag on, the manager would choose channels itself and ignore the bits.
        // Both flags go off, so the other side keeps the bits it has in the setup.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        applySetup (setup);
    }
}

void AudioSettings::applyInputChannel()
{
    auto setup = getManager().getAudioDeviceSetup();
    juce::BigInteger channels;

    // A single bit replaces the previous selection, so this box chooses at most one input channel.
    if (const auto index = getSelectedIndex (inputChannel.getBox (0)); index >= 0)
        channels.setBit (index);

    if (channels != setup.inputChannels)
    {
        setup.inputChannels = channels;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        applySetup (setup);
    }
}

void AudioSettings::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The true argument marks the setup as the user's own choice, which the manager then includes
    // in the state it can save.
    const auto error = getManager().setAudioDeviceSetup (setup, true);

    // Told of success (an empty text) as well as failure, and before the refresh below, which asks
    // this controller for the reason to display.
    if (auto* devices = application.getController<AudioDeviceController>())
        devices->noteSetUpResult (error);

    if (error.isNotEmpty())
        application.showWarning (TRANS ("errorOpenAudioDevice"), error);

    // Runs after a failure too, so that the boxes return from the rejected choice to what the
    // manager reports.
    updateDeviceRows();
}
} // namespace velmora::Lirado::Features::Preferences
