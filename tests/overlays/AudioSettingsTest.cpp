// The audio page on offline device types (one listing inputs and outputs apart, one opening both as
// one device): buffer sizes and rates (none named for a stopped device), the two output-channel boxes,
// device changes, a refused set-up and the reason the page and its Test button then give, the height with
// and without the system's devices, and the two start-up overlays that hold the page (the change
// overlay's message going once a device plays, not while a switch runs).
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "engine/Engine.h"
#include "model/Model.h"
#include "overlays/AudioSettingsOverlays.h"
#include "overlays/MessageOverlay.h"
#include "overlays/preferences/AudioSettings.h"

using namespace velmora::Lirado::Features::Preferences;
using velmora::Lirado::ChangeAudioSettingsOverlay;
using velmora::Lirado::InitialAudioSettingsOverlay;
using velmora::Lirado::MessageOverlay;

namespace lirado::test
{
namespace
{
// Sets the name alone; the other fields keep the defaults of OfflineDeviceDescription, so a test
// states only what matters to it.
OfflineDeviceDescription makeDevice (const juce::String& name)
{
    OfflineDeviceDescription device;
    device.name = name;
    return device;
}

// Every test starts with two device types: the separate one with Interface, Headset and Broken,
// and Combined with its two cards. The tests choose by menu id, which is the one-based place in
// these lists (2 is Headset, 3 is Broken), so reordering or inserting a device here changes what
// those ids select.
class AudioSettingsTest : public OverlayFixture
{
protected:
    // The first type is described before startWithTheme, the second is added after it because
    // manager() goes through the app.
    void SetUp() override
    {
        OverlayFixture::SetUp();

        auto interface = makeDevice ("Interface");
        // The page lists only 64, 128 and 256 of these five. The default of 96 therefore gives a
        // working device whose size has no item in the box.
        interface.bufferSizes = { 64, 96, 128, 256, 480 };
        interface.defaultBufferSize = 96;
        // Four outputs leave room for a pair other than the first two, so a test can tell a chosen
        // pair from a default one.
        interface.numOutputChannels = 4;
        auto broken = makeDevice ("Broken");
        // This text is looked for again in the warning overlay and in the reason on the page.
        broken.openError = "The device is in use by another program";
        audioDevices = { interface, makeDevice ("Headset"), broken };
        audioDeviceOptions.separateInputsAndOutputs = true;
        startWithTheme();

        // With the system's devices in use the page hides its device rows and disables the type
        // box, so the tests that work those boxes need the switch off.
        app->getModel().getSettings().useSystemAudioDevices = false;
        OfflineTypeOptions combined;
        combined.typeName = "Combined";
        combined.separateInputsAndOutputs = false;
        // Added second, so it is item 2 of the type box.
        manager().addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (std::vector { makeDevice ("Left card"), makeDevice ("Right card") }, combined));
        // Lets messages posted by the start and by the new type arrive before the test body
        // begins.
        pumpMessagesFor (20);
    }

    // The engine's own manager, so a test can change devices behind the page's back and check what
    // the page did to them.
    juce::AudioDeviceManager& manager() { return app->getEngine().getDeviceManager(); }

    /** Opens the interface at 96 samples with its third and fourth outputs. */
    void openInterface()
    {
        // Starts from the current set-up, so that fields not named below, such as the sample rate,
        // keep their values.
        auto setup = manager().getAudioDeviceSetup();
        setup.outputDeviceName = "Interface";
        setup.inputDeviceName = "Interface";
        setup.bufferSize = 96;
        // setBit only adds bits, so the mask is emptied first; bits 2 and 3 then give 0b1100, the
        // third and fourth outputs.
        setup.outputChannels = 0;
        setup.outputChannels.setBit (2);
        setup.outputChannels.setBit (3);
        // While this flag is true JUCE replaces the mask with the default channels, and the two
        // bits above would be lost.
        setup.useDefaultOutputChannels = false;
        // An empty string means success. A failed ASSERT leaves only this helper; the calling test
        // carries on.
        ASSERT_EQ (manager().setAudioDeviceSetup (setup, true), juce::String());
    }

    // The caller owns the page and the window gets a plain pointer to it. The page has to be in
    // the window because it fills its boxes only once it shows; the pumping gives that time to
    // happen.
    std::unique_ptr<AudioSettings> makePage()
    {
        auto page = std::make_unique<AudioSettings> (*app);
        page->setSize (1000, page->getContentHeight());
        app->getMainWindow().setContent (page.get());
        pumpMessagesFor (20);
        return page;
    }

    // Writes each item as text and id, such as "128 samples#2", so one comparison covers the
    // wording, the order and the ids.
    static juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
        return texts;
    }
};

TEST_F (AudioSettingsTest, BufferSizesRatesAndTypesFromTheManager)
{
    openInterface();
    auto page = makePage();

    auto& sizes = page->getBufferSizeRow().getBox (0);
    // Ids count the listed items, not the device's sizes: 128 is the device's third size but has
    // id 2, because 96 is left out.
    EXPECT_EQ (itemTexts (sizes), (juce::StringArray { "64 samples#1", "128 samples#2", "256 samples#3" }));
    EXPECT_EQ (sizes.getText(), "96 samples");
    // Id 0 is JUCE's value for no selected item: the box shows the size as plain text without
    // offering it.
    EXPECT_EQ (sizes.getSelectedId(), 0);

    auto& rates = page->getSampleRateRow().getBox (0);
    EXPECT_EQ (itemTexts (rates), (juce::StringArray { "44100 Hz#1", "48000 Hz#2", "88200 Hz#3", "96000 Hz#4" }));
    // The expected rate is read from the device, so the test does not depend on which of the four
    // it opens at.
    EXPECT_EQ (rates.getText(), juce::String (juce::roundToInt (manager().getCurrentAudioDevice()->getCurrentSampleRate())) + " Hz");
    EXPECT_GT (rates.getSelectedId(), 0);

    auto& types = page->getDeviceTypeRow().getValue().boxes[0];
    EXPECT_EQ (itemTexts (types), (juce::StringArray { "ALSA#1", "Combined#2" }));
    EXPECT_EQ (types.getText(), "ALSA");
    EXPECT_EQ (itemTexts (page->getOutputDeviceRow().getBox (0)), (juce::StringArray { "Interface#1", "Headset#2", "Broken#3" }));
    EXPECT_EQ (page->getOutputDeviceRow().getBox (0).getText(), "Interface");

    // A size the box lists is applied; one it does not list (no selection) changes nothing.
    sizes.setSelectedId (3, juce::sendNotificationSync);
    // Id 3 is 256 samples. The synchronous notification runs the page's handler inside
    // setSelectedId, so the device can be checked without pumping.
    EXPECT_EQ (manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (page->getBufferSizeRow().getBox (0).getText(), "256 samples");
    saveComponentSnapshot (*page, "audio-settings-page.png");

    // Text that matches no item leaves the selected id at 0 yet still notifies; the page must not
    // turn that 0 into a size.
    sizes.setText ("512 samples", juce::sendNotificationSync);
    EXPECT_EQ (sizes.getSelectedId(), 0);
    EXPECT_EQ (manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
}

// Runs one device through playing, stopped and playing again while the same page stays open, to
// show that the page reads size and rate afresh on each change.
TEST_F (AudioSettingsTest, StoppedDeviceShowsNoBufferSizeAndShowsItAgainOnceItPlays)
{
    // A device that reads as a sound server's client does: nothing once its server has ended.
    OfflineTypeOptions server;
    server.typeName = "Server";
    auto client = makeDevice ("Server client");
    client.bufferSizes = { 128, 256, 512 };
    client.defaultBufferSize = 256;
    // Makes the closed device report no size and no rate, which is the state the blank boxes below
    // depend on.
    client.readsNothingWhenClosed = true;
    manager().addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (std::vector { client }, server));
    manager().setCurrentAudioDeviceType ("Server", true);
    // Kept to prove further down that the stopped device is still the very same object.
    auto* device = manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isPlaying());
    // Taken while the device plays, since a closed one no longer tells its rate.
    const auto rate = juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz";

    auto page = makePage();
    auto& sizes = page->getBufferSizeRow().getBox (0);
    auto& rates = page->getSampleRateRow().getBox (0);
    EXPECT_EQ (sizes.getText(), "256 samples");
    EXPECT_EQ (rates.getText(), rate);

    // The server ends: the device stays the manager's, stopped, and the page names no size and no rate.
    device->close();
    // Change messages are delivered asynchronously, so the page hears of the stop only during the
    // pumping that follows.
    manager().sendChangeMessage();
    pumpMessagesFor (30);
    // The blank texts must come from a stopped device, not from a missing one, which is a separate
    // case with its own reason label.
    ASSERT_EQ (manager().getCurrentAudioDevice(), device);
    EXPECT_EQ (sizes.getText(), juce::String());
    EXPECT_EQ (rates.getText(), juce::String());
    saveComponentSnapshot (*page, "audio-settings-stopped-device.png");

    // It plays again: both are back.
    manager().closeAudioDevice();
    // restartLastAudioDevice acts only while the manager holds no device, hence the close before
    // it. That close deleted the old object, so `device` must not be used from here on and the
    // manager is asked again.
    manager().restartLastAudioDevice();
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (manager().getCurrentAudioDevice()->isPlaying());
    pumpMessagesFor (30);
    EXPECT_EQ (sizes.getText(), "256 samples");
    EXPECT_EQ (rates.getText(), rate);
}

// Each box disables the channel that the other one holds, so the same output cannot be picked
// twice.
TEST_F (AudioSettingsTest, OutputChannelsExcludeEachOther)
{
    openInterface();
    auto page = makePage();
    auto& first = page->getOutputChannelsRow().getBox (0);
    auto& second = page->getOutputChannelsRow().getBox (1);
    const auto names = manager().getCurrentAudioDevice()->getOutputChannelNames();

    // openInterface set bits 2 and 3, and the names are zero-based too, so the boxes show names[2]
    // and names[3].
    EXPECT_EQ (first.getText(), names[2]);
    EXPECT_EQ (second.getText(), names[3]);

    for (int i = 0; i < 4; ++i)
    {
        // Item ids are the channel index plus one. The second box holds index 3, so item 4 is
        // disabled in the first box; the first box holds index 2, so item 3 is disabled in the
        // second.
        EXPECT_EQ (first.isItemEnabled (i + 1), i != 3) << i;
        EXPECT_EQ (second.isItemEnabled (i + 1), i != 2) << i;
    }

    // Choosing the first output in the first box makes the set-up use outputs 1 and 4.
    first.setSelectedId (1, juce::sendNotificationSync);
    // Bit 0 comes from the new choice and bit 3 from the untouched second box: 0b1001.
    EXPECT_EQ (manager().getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1001);
    // The second box has to follow: output 3 is free again and output 1 is now taken.
    EXPECT_TRUE (page->getOutputChannelsRow().getBox (1).isItemEnabled (3));
    EXPECT_FALSE (page->getOutputChannelsRow().getBox (1).isItemEnabled (1));
}

TEST_F (AudioSettingsTest, DeviceChangesOnSeparateAndCombinedTypes)
{
    openInterface();
    auto page = makePage();

    // Listed apart: the output changes alone.
    page->getOutputDeviceRow().getBox (0).setSelectedId (2, juce::sendNotificationSync);
    // Item 2 is Headset; the input must stay on Interface, where openInterface put it.
    EXPECT_EQ (manager().getAudioDeviceSetup().outputDeviceName, "Headset");
    EXPECT_EQ (manager().getAudioDeviceSetup().inputDeviceName, "Interface");

    // One device for both: the input follows the output.
    page->getDeviceTypeRow().getValue().boxes[0].setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager().getCurrentAudioDeviceType(), "Combined");
    // The device box is refilled during the switch of type, so id 2 now means Right card and no
    // longer Headset.
    EXPECT_EQ (itemTexts (page->getOutputDeviceRow().getBox (0)), (juce::StringArray { "Left card#1", "Right card#2" }));
    page->getOutputDeviceRow().getBox (0).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager().getAudioDeviceSetup().outputDeviceName, "Right card");
    // Only the output box was touched; the page itself has to set the input name on a type that
    // opens both as one device.
    EXPECT_EQ (manager().getAudioDeviceSetup().inputDeviceName, "Right card");
    EXPECT_EQ (page->getInputDeviceRow().getBox (0).getText(), "Right card");
    EXPECT_TRUE (page->getDeviceTypeRow().getValue().testButton.isEnabled());
}

TEST_F (AudioSettingsTest, RefusedSetUpShowsTheManagersText)
{
    openInterface();
    auto page = makePage();
    // Item 3 is Broken, whose openError makes the manager refuse the set-up.
    page->getOutputDeviceRow().getBox (0).setSelectedId (3, juce::sendNotificationSync);

    auto* warning = waitForOverlay<MessageOverlay>();
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getOptions().title, "Error opening audio device");
    EXPECT_EQ (warning->getOptions().kind, MessageOverlay::warningKind);
    // Checks only that the device's text is contained, so wording around it may differ; the whole
    // message is printed on failure.
    EXPECT_TRUE (warning->getOptions().message.contains ("The device is in use by another program")) << warning->getOptions().message;
    saveMainWindow ("audio-settings-refused.png");
}

// Follows the reason from its appearance through the Test button to its removal. The height taken
// before the failure is the yardstick at both ends: the page grows by exactly the label's height
// and shrinks back.
TEST_F (AudioSettingsTest, WithoutADeviceThePageAndItsTestButtonSayWhy)
{
    openInterface();
    auto page = makePage();
    const auto heightWithADevice = page->getContentHeight();
    int heightChanges = 0;
    page->onContentHeightChanged = [&heightChanges] { ++heightChanges; };
    EXPECT_FALSE (page->getProblemLabel().isVisible());

    // The broken device refuses to open: none is left.
    page->getOutputDeviceRow().getBox (0).setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (manager().getCurrentAudioDevice(), nullptr);
    // The page's own opening words followed by the openError of the broken device.
    const juce::String reason ("No sound device could be opened: The device is in use by another program");
    EXPECT_TRUE (page->getProblemLabel().isVisible());
    EXPECT_EQ (page->getProblemLabel().getText(), reason);
    EXPECT_EQ (page->getContentHeight(), heightWithADevice + page->getProblemHeight());
    // One failed change must announce one new height; a second announcement would mean the page
    // passed through another layout on the way.
    EXPECT_EQ (heightChanges, 1);

    // Where the page shows the device: under its type, above the device rows.
    const auto problem = page->getProblemLabel().getBounds();
    EXPECT_GE (problem.getY(), page->getDeviceTypeRow().getBottom());
    EXPECT_LE (problem.getBottom(), page->getOutputDeviceRow().getY());

    // The refusal raises an overlay of its own. It has to be gone before the click, or
    // waitForOverlay below could return it in place of the one from the Test button.
    auto* refused = waitForOverlay<MessageOverlay>();
    ASSERT_NE (refused, nullptr);
    refused->hide (false);
    ASSERT_TRUE (pumpUntil ([&] { return findOverlays<MessageOverlay>().isEmpty(); }));

    click (page->getDeviceTypeRow().getValue().testButton);
    auto* warning = waitForOverlay<MessageOverlay>();
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getOptions().title, "The test sound cannot play");
    // The overlay and the label must give the same text, so the user reads one explanation in both
    // places.
    EXPECT_EQ (warning->getOptions().message, reason);
    saveMainWindow ("audio-settings-test-without-device.png");

    // A device that opens again takes the reason away.
    warning->hide (false);
    // Item 2 is Headset, which has no openError and so opens.
    page->getOutputDeviceRow().getBox (0).setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (page->getProblemLabel().isVisible());
    EXPECT_EQ (page->getContentHeight(), heightWithADevice);
}

// Two heights are checked: 480 with the device rows and 120 without them. getContentHeight gives
// the new value straight after the setting changes, while the callback and the row visibility are
// checked after pumping.
TEST_F (AudioSettingsTest, HeightFollowsTheSystemDevicesSwitch)
{
    auto page = makePage();
    EXPECT_EQ (page->getContentHeight(), 480);
    int heightChanges = 0;
    page->onContentHeightChanged = [&heightChanges] { ++heightChanges; };

    app->getModel().getSettings().useSystemAudioDevices = true;
    EXPECT_EQ (page->getContentHeight(), 120);
    // Waits for the count to reach exactly 1; a change announced twice between two looks would
    // miss it and time out.
    EXPECT_TRUE (pumpUntil ([&] { return heightChanges == 1; }));
    EXPECT_FALSE (page->getOutputDeviceRow().isVisible());
    EXPECT_FALSE (page->getDeviceTypeRow().getValue().boxes[0].isEnabled());

    app->getModel().getSettings().useSystemAudioDevices = false;
    EXPECT_EQ (page->getContentHeight(), 480);
    // The counter is not reset, so 2 is the total over both changes.
    EXPECT_TRUE (pumpUntil ([&] { return heightChanges == 2; }));
    EXPECT_TRUE (page->getBufferSizeRow().isVisible());
    EXPECT_TRUE (page->getDeviceTypeRow().getValue().boxes[0].isEnabled());
}

// The page puts off listing devices until it really shows, which depends on its parents as well as
// on its own visibility.
TEST_F (AudioSettingsTest, APageMadeOutOfSightListsNothingUntilItsHolderShows)
{
    openInterface();
    // Declared before the page, so the page is destroyed first and leaves a parent that still
    // exists.
    juce::Component holder;
    holder.setSize (1000, 600);
    app->getMainWindow().setContent (&holder);
    // Hidden before the page is added, so that the page is not showing at any moment before the
    // holder is revealed.
    holder.setVisible (false);
    AudioSettings page (*app);
    page.setSize (1000, page.getContentHeight());
    holder.addAndMakeVisible (page);
    // Gives a posted update the chance to run, so the empty boxes below show a decision and not
    // merely a delay.
    pumpMessagesFor (20);

    auto& types = page.getDeviceTypeRow().getValue().boxes[0];
    EXPECT_EQ (types.getNumItems(), 0);
    EXPECT_EQ (page.getOutputDeviceRow().getBox (0).getNumItems(), 0);

    // A change of the devices while out of sight leaves the boxes for later too.
    auto setup = manager().getAudioDeviceSetup();
    // Differs from the 96 samples the page was made under, so the text at the end shows whether
    // the boxes are filled from the present state or from an old one.
    setup.bufferSize = 128;
    ASSERT_EQ (manager().setAudioDeviceSetup (setup, true), juce::String());
    pumpMessagesFor (20);
    EXPECT_EQ (types.getNumItems(), 0);

    holder.setVisible (true);
    // Nothing is pumped in between: the boxes must be filled within setVisible itself.
    EXPECT_EQ (itemTexts (types), (juce::StringArray { "ALSA#1", "Combined#2" }));
    EXPECT_EQ (page.getOutputDeviceRow().getBox (0).getText(), "Interface");
    EXPECT_EQ (page.getBufferSizeRow().getBox (0).getText(), "128 samples");
    // The window holds only a pointer to the holder, which is a local, so it lets go before the
    // test returns.
    app->getMainWindow().setContent (nullptr);
}

// The page goes before the message loop has run, so whatever its constructor posted is still
// queued and must cope with the page being gone.
TEST_F (AudioSettingsTest, PageDestroyedAtOnceSurvivesItsPostedCall)
{
    for (int i = 0; i < 3; ++i)
    {
        auto page = std::make_unique<AudioSettings> (*app);
        page.reset();
        // SetUp leaves the switch false, so the values true, false, true each make a real change
        // and notify whoever still listens.
        app->getModel().getSettings().useSystemAudioDevices = i % 2 == 0;
    }

    // The posted visibility updates run now, and reach no page.
    pumpMessagesFor (50);
    // There is no value to compare; the test passes by getting here without a crash.
    SUCCEED();
}

// The message has one line of its own plus the lines of the error, each 20 pixels high: "No
// device\nTry another one" gives 1 + 2 = 3 lines and 60 pixels. Without an error the sentence ends
// in a full stop instead of a colon and a line break.
TEST_F (AudioSettingsTest, ChangeOverlayMessageLines)
{
    const struct
    {
        const char* error;
        const char* message;
        int lines;
    } cases[] = {
        { "", "There was a problem with your audio setup.", 1 },
        { "No device", "There was a problem with your audio setup:\nNo device", 2 },
        { "No device\nTry another one", "There was a problem with your audio setup:\nNo device\nTry another one", 3 },
    };

    for (const auto& c : cases)
    {
        ChangeAudioSettingsOverlay overlay (*app, c.error);
        // The overlay is not in a window here; setting a size is enough to lay it out.
        overlay.setSize (1200, 1000);
        EXPECT_EQ (overlay.getMessageLabel().getText(), c.message);
        EXPECT_EQ (overlay.getMessageHeight(), 20 * c.lines) << c.error;
        EXPECT_EQ (overlay.getMessageLabel().getHeight(), 20 * c.lines) << c.error;
        EXPECT_EQ (overlay.getTitleLabel().getText(), "AUDIO DEVICE INITIALIZATION");
    }
}

// Lays the text out again the way the label paints it, because the label's height alone would not
// show whether the last words were cut off.
TEST_F (AudioSettingsTest, ChangeOverlayWrapsALongErrorInsideTheMessage)
{
    // Starts at 36 characters and grows by 33 a round to 432. It has no line break of its own, so
    // further lines can come only from wrapping.
    juce::String error ("The audio device could not be opened");
    while (error.length() < 400)
        error << " because another program holds it";
    ChangeAudioSettingsOverlay overlay (*app, error);
    overlay.setSize (1200, 1000);

    // The text as the label draws it, in its bounds: every line inside them, no character left out.
    const auto& label = overlay.getMessageLabel();
    const auto font = label.getFont();
    const auto area = label.getLocalBounds().toFloat();
    juce::GlyphArrangement drawn;
    // addFittedText ends the text with an ellipsis when the lines do not suffice, so an overlay
    // that is too low shows up as missing characters in the comparison below.
    drawn.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), label.getJustificationType(),
                         juce::jmax (1, (int) (area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    // -1 takes in all glyphs to the end and false leaves out white space, so trailing blanks do
    // not widen the box.
    const auto box = drawn.getBoundingBox (0, -1, false);
    // Half a pixel of tolerance for fractional font metrics.
    EXPECT_GE (box.getY(), area.getY() - 0.5f);
    EXPECT_LE (box.getBottom(), area.getBottom() + 0.5f);
    EXPECT_GE (label.getHeight(), 4 * 20);

    juce::String drawnText;
    for (int i = 0; i < drawn.getNumGlyphs(); ++i)
        if (! drawn.getGlyph (i).isWhitespace())
            drawnText << juce::String::charToString (drawn.getGlyph (i).getCharacter());
    // Wrapping may swallow or move blanks, so both sides are compared without spaces and line
    // breaks.
    EXPECT_EQ (drawnText, label.getText().removeCharacters (" \n"));
}

// Both overlays must notice that the page they hold has grown from 120 to 480 and give it the
// room.
TEST_F (AudioSettingsTest, StartUpOverlaysLayOutAgainWhenThePageGrows)
{
    app->getModel().getSettings().useSystemAudioDevices = true;
    pumpMessagesFor (20);

    for (int which = 0; which < 2; ++which)
    {
        std::unique_ptr<juce::Component> overlay;
        AudioSettings* page = nullptr;

        if (which == 0)
        {
            auto initial = std::make_unique<InitialAudioSettingsOverlay> (*app);
            // Taken before the overlay is moved away; moving the unique_ptr leaves the object
            // where it is, so the pointer stays valid while the overlay lives.
            page = &initial->getPage();
            overlay = std::move (initial);
        }
        else
        {
            auto change = std::make_unique<ChangeAudioSettingsOverlay> (*app, "The device is gone");
            page = &change->getPage();
            overlay = std::move (change);
        }

        // show takes over the ownership, so this pointer is what remains for the check that the
        // overlay is showing.
        auto* raw = overlay.get();
        velmora::OverlayPlacer::Options options;
        options.mode = velmora::OverlayPlacer::modal;
        // Gives the overlay the whole area of the window's component.
        options.placement = [] (const juce::Component& target) { return velmora::OverlayPlacer::Coordinates::inTarget (target.getLocalBounds()); };
        auto token = velmora::OverlayPlacer::show (std::move (overlay), app->getMainWindowComponent(), std::move (options));
        pumpMessagesFor (30);
        EXPECT_EQ (page->getHeight(), 120) << which;

        app->getModel().getSettings().useSystemAudioDevices = false;
        EXPECT_TRUE (pumpUntil ([&] { return page->getHeight() == 480; })) << which << " " << page->getHeight();
        EXPECT_EQ (page->getWidth(), 670);
        EXPECT_TRUE (raw->isShowing());
        saveMainWindow (which == 0 ? "initial-audio-settings.png" : "change-audio-settings.png");

        token.hide (false, true);
        // Back to the short page, or the second round would start at 480 and fail its first check.
        app->getModel().getSettings().useSystemAudioDevices = true;
        pumpMessagesFor (30);
    }
}

// The overlay's message follows the outcome of a change, not its course: it stays through two
// failures, one by device and one by type, and goes with the first device that plays.
TEST_F (AudioSettingsTest, ChangeOverlayMessageGoesOnceADevicePlaysNotWhileASwitchIsUnderWay)
{
    // A type whose one device refuses to open.
    OfflineTypeOptions refusing;
    refusing.typeName = "Refusing";
    auto broken = makeDevice ("Busy card");
    broken.openError = "The device is in use by another program";
    // Added after Combined, so it is item 3 of the type box.
    manager().addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (std::vector { broken }, refusing));
    // Begins with a playing device, so the choice of the broken one is a real loss.
    openInterface();

    auto owned = std::make_unique<ChangeAudioSettingsOverlay> (*app, "The device is in use by another program");
    // Taken before `owned` is moved into show; the overlay keeps its address.
    auto& overlay = *owned;
    auto& page = overlay.getPage();
    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::modal;
    options.placement = [] (const juce::Component& target) { return velmora::OverlayPlacer::Coordinates::inTarget (target.getLocalBounds()); };
    auto token = velmora::OverlayPlacer::show (std::move (owned), app->getMainWindowComponent(), std::move (options));
    pumpMessagesFor (30);

    // The interface's broken neighbour is chosen: no device plays, and the page says why.
    page.getOutputDeviceRow().getBox (0).setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (manager().getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (page.getProblemLabel().isVisible());
    EXPECT_TRUE (overlay.getMessageLabel().isVisible());
    auto* refused = waitForOverlay<MessageOverlay>();
    ASSERT_NE (refused, nullptr);
    // Closed before the next change, so the refusal does not stay on top of the boxes under test.
    refused->hide (false);
    ASSERT_TRUE (pumpUntil ([&] { return findOverlays<MessageOverlay>().isEmpty(); }));

    // A switch hides the line while it runs; one that fails leaves the message standing.
    auto& types = page.getDeviceTypeRow().getValue().boxes[0];
    // The ids used below depend on this order, so a different list ends the test here.
    ASSERT_EQ (itemTexts (types), (juce::StringArray { "ALSA#1", "Combined#2", "Refusing#3" }));
    types.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (page.getProblemLabel().isVisible());
    EXPECT_TRUE (overlay.getMessageLabel().isVisible());
    EXPECT_TRUE (overlay.getHintLabel().isVisible());

    // A type whose device plays takes the message and its hint down with the line.
    types.setSelectedId (2, juce::sendNotificationSync);
    // Item 2 is Combined, whose first card opens without an error.
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (page.getProblemLabel().isVisible());
    EXPECT_FALSE (overlay.getMessageLabel().isVisible());
    EXPECT_FALSE (overlay.getHintLabel().isVisible());
    // With the message gone the page may move up, but not over the title.
    EXPECT_GE (page.getY(), overlay.getTitleLabel().getBottom());
    saveMainWindow ("change-audio-settings-device-plays.png");

    token.hide (false, true);
    pumpMessagesFor (30);
}
} // namespace
} // namespace lirado::test
