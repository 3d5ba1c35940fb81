/*
 * Fills three preference pages with rows and ties them to the settings, so a click or a drag
 * writes the stored property directly and there is no apply step. The shared link is
 * getSettingValue: toggles, choice buttons, faders and the faders' text labels refer to the
 * juce::Value it returns, some of them through a converting or limiting source. Two edits go
 * further: a new colour theme comes back through modelPropertyChanged, which shows the restart
 * message, and a chosen library folder is handed to a service callback. The constructors also fill
 * `rows` in page order.
 */
#include "overlays/preferences/GeneralPages.h"

#include "controllers/ControllerHost.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"
#include "overlays/preferences/ValueSources.h"

#include <cmath>

namespace velmora::Lirado::Features::Preferences
{
namespace
{
using ColourTheme = Model::Settings::ColourTheme;
using ChordBarMode = Model::Settings::ChordBarMode;

// Gives every button a source of its own, made from the shared setting and that button's
// enumerator, so the buttons stay in step through the setting and not through each other. The
// juce::Value takes ownership of the source made with new.
template <typename E>
void bindChoices (EnumSetting<E>& row, const juce::Value& setting, std::initializer_list<E> enumerators)
{
    // An enumerator that has no button is passed over silently, so the addButton calls have to
    // come first.
    for (auto enumerator : enumerators)
        if (auto* button = row.getButton (enumerator))
            button->getToggleStateValue().referTo (juce::Value (new velmora::Lirado::EnumValueSource<E> (setting, enumerator)));
}

// Links the label and the fader separately to the same setting: a drag writes the setting, and the
// label takes its new text from there through `toText`, without a slider callback.
void bindFader (SliderSetting& row, const juce::Value& setting, double low, double high, double defaultValue,
                velmora::ValueSourceAdapter::Converter toText)
{
    row.getValueLabel().getTextValue().referTo (juce::Value (new velmora::ValueSourceAdapter (setting, std::move (toText))));
    auto& fader = row.getFader();
    // Set before the fader is bound, because a juce::Slider clamps the value it refers to into its
    // current range and can write the clamped number back into the setting. The interval of 0.0
    // means no snapping.
    fader.setRange (low, high, 0.0);
    fader.getValueObject().referTo (juce::Value (new velmora::ConstrainedValueSource (setting, { low, high })));
    // A double click resets the fader to the default, and so does a single click with Alt held.
    fader.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
}
} // namespace

juce::Value getSettingValue (velmora::ModelPropertySpec& property)
{
    return property.getPropertyAsValue (nullptr);
}

juce::String formatNoteLevel (double gain)
{
    // Zero and negative gains keep this floor, as they have no finite logarithm.
    auto decibels = -100.0;

    if (gain > 0.0)
        decibels = juce::jmax (-100.0, 20.0 * std::log10 (gain));

    if (decibels <= -100.0)
        return "-INF dB";

    // Just the plus is added by hand; juce::String already writes the minus of a negative number.
    return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1) + " dB";
}

juce::String formatTuningFrequency (double frequencyInHz)
{
    return juce::String (frequencyInHz, 1) + " Hz";
}

//==============================================================================
GeneralSettings::GeneralSettings (ControllerHost& applicationToUse, const Services& services)
    : application (applicationToUse),
      restart (services.restart),
      colourTheme (TRANS ("labelColourTheme")),
      chordBarMode (TRANS ("labelChordBarMode")),
      tuningFrequency (TRANS ("labelTuningFrequency"), 0x300000d),
      noteLevel (TRANS ("labelNoteLevelWhenScrubbing"), 0x300002f)
{
    auto& settings = application.getModel().getSettings();

    // The order here is the page order: these switches become rows 0 to 6, which getRow relies on.
    const std::pair<const char*, velmora::ModelProperty<bool>*> switches[] = {
        { "labelShowWelcomeScreenOnStartup", &settings.showWelcomeScreenOnStartup },
        { "labelFollowPlayCursorOnStepSizeChange", &settings.followPlayCursorOnStepSizeChange },
        { "labelRestartPlaybackOnLoopStartChange", &settings.restartPlaybackOnLoopStartChange },
        { "labelRestoreAllParametersWhenLoadingBookmark", &settings.restoreAllParametersWhenLoadingBookmark },
        { "labelUpdateAllParametersOfSelectedBookmark", &settings.updateAllParametersOfSelectedBookmark },
        { "labelAutoPrelistenWhileChordEditing", &settings.autoPrelistenWhileChordEditing },
        { "labelContinuePlaybackFromLastStopPosition", &settings.continuePlaybackFromLastStopPosition },
    };

    for (const auto& [key, property] : switches)
    {
        // Held by unique_ptr, so a row keeps its address when the vector grows and the raw
        // pointers put in `rows` stay valid.
        toggles.push_back (std::make_unique<ToggleSetting> (TRANS (key)));
        toggles.back()->getButton().getToggleStateValue().referTo (getSettingValue (*property));
    }

    colourTheme.addButton (ColourTheme::light, TRANS ("labelColourThemeLight").toUpperCase());
    colourTheme.addButton (ColourTheme::dark, TRANS ("labelColourThemeDark").toUpperCase());
    chordBarMode.addButton (ChordBarMode::normal, TRANS ("labelChordBarModeNormal").toUpperCase());
    chordBarMode.addButton (ChordBarMode::scrolling, TRANS ("labelChordBarModeScrolling").toUpperCase());
    chordBarMode.addButton (ChordBarMode::scrollingXL, TRANS ("labelChordBarModeScrollingXL").toUpperCase());

    bindChoices (colourTheme, getSettingValue (settings.newColourTheme), { ColourTheme::light, ColourTheme::dark });
    bindChoices (chordBarMode, getSettingValue (settings.chordBarMode),
                 { ChordBarMode::normal, ChordBarMode::scrolling, ChordBarMode::scrollingXL });

    // The typed default is unwrapped to hertz, since the fader and the stored value are plain
    // numbers.
    bindFader (tuningFrequency, getSettingValue (settings.tuningFrequency), Model::Settings::lowestTuningFrequencyInHz,
               Model::Settings::highestTuningFrequencyInHz,
               settings.tuningFrequency.getDefaultValue().getHz(),
               [] (const juce::var& stored) -> juce::var { return formatTuningFrequency (static_cast<double> (stored)); });
    // The fader runs over linear gain, not decibels; just the label converts.
    bindFader (noteLevel, getSettingValue (settings.noteLevelWhenScrubbing), 0.0, 1.0,
               settings.noteLevelWhenScrubbing.getDefaultValue(),
               [] (const juce::var& stored) -> juce::var { return formatNoteLevel (static_cast<double> (stored)); });

    for (auto& toggle : toggles)
        rows.push_back (toggle.get());

    // The casts give the braced list a single element type. These become rows 7 to 10, after the
    // switches.
    for (SettingBase* row : { (SettingBase*) &colourTheme, (SettingBase*) &chordBarMode, (SettingBase*) &tuningFrequency, (SettingBase*) &noteLevel })
        rows.push_back (row);

    for (auto* row : rows)
        addAndMakeVisible (*row);

    listenTo (settings.newColourTheme);
}

GeneralSettings::~GeneralSettings() = default;

void GeneralSettings::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& settings = application.getModel().getSettings();

    // `newColourTheme` is the choice and `colourTheme` the running theme. With light running,
    // choosing dark shows the message, while going back to light makes the two equal and returns
    // quietly.
    if (property != settings.newColourTheme || settings.newColourTheme.get() == settings.colourTheme.get())
        return;

    MessageOverlay::Options options;
    options.kind = MessageOverlay::warningKind;
    options.title = TRANS ("labelChangeColourTheme");
    options.buttons = MessageOverlay::okButton;
    options.message = TRANS ("msgChangedColourTheme");
    // Captures a copy of the restart function and not `this`, so the callback does not depend on
    // the page still existing.
    options.callback = [restartProgram = restart] (velmora::OverlayPlacer::HideToken token, int)
    {
        token.hide (true);

        // Posted to the message loop, so the restart begins after this callback has returned. An
        // empty function is filtered out first, as calling one would throw.
        if (restartProgram != nullptr)
            juce::MessageManager::callAsync (restartProgram);
    };
    MessageOverlay::show (application, std::move (options));
}

//==============================================================================
DefaultAppsSettings::DefaultAppsSettings (ControllerHost& application, const Services& services)
    : midiApp (TRANS ("labelDefaultMidiApp"), TRANS ("labelChooseDefaultMidiApp"), false, true, services.chooseFile),
      chordProApp (TRANS ("labelChordProApp"), TRANS ("labelLocateChordProApp"), false, true, services.chooseFile)
{
    auto& settings = application.getModel().getSettings();

    for (auto [row, property] : { std::pair { &midiApp, &settings.defaultMidiApp }, std::pair { &chordProApp, &settings.chordProApp } })
    {
        auto value = getSettingValue (*property);
        // Copies of a juce::Value share one source, so assigning to the captured copy reaches the
        // setting. The lambda is mutable because that assignment is not const.
        row->bind (value, [value] (const juce::File& file) mutable { value = file.getFullPathName(); });
        rows.push_back (row);
        addAndMakeVisible (*row);
    }
}

//==============================================================================
ProjectLibrarySettings::ProjectLibrarySettings (ControllerHost& application, const Services& services)
    : libraryDirectory (TRANS ("labelLibraryDirectory"), TRANS ("labelChooseLibraryDirectory"), true, false, services.chooseFile),
      storeOriginal (TRANS ("labelStoreOriginalAudioFileInLibrary")),
      exportOriginal (TRANS ("labelExportOriginalAudioFile"))
{
    auto& settings = application.getModel().getSettings();

    // Unlike the app rows, the callback does not write the chosen folder to the setting; it passes
    // it to the service, and without a service the choice has no effect here.
    libraryDirectory.bind (getSettingValue (settings.libraryDirectory),
                           [change = services.changeLibraryDirectory] (const juce::File& folder)
                           {
                               if (change != nullptr)
                                   change (folder);
                           });
    storeOriginal.getButton().getToggleStateValue().referTo (getSettingValue (settings.storeOriginalAudioFileInLibrary));
    exportOriginal.getButton().getToggleStateValue().referTo (getSettingValue (settings.exportOriginalAudioFile));

    for (SettingBase* row : { (SettingBase*) &libraryDirectory, (SettingBase*) &storeOriginal, (SettingBase*) &exportOriginal })
    {
        rows.push_back (row);
        addAndMakeVisible (*row);
    }
}
} // namespace velmora::Lirado::Features::Preferences
