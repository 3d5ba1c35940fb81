#pragma once

#include "model/ModelPropertyListener.h"
#include "model/Settings.h"
#include "overlays/preferences/PreferencesServices.h"
#include "overlays/preferences/SettingRows.h"

#include <memory>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** A settings property as a `juce::Value` on its stored form, outside the undo history: preference
    edits are no document edits. [message thread] */
juce::Value getSettingValue (velmora::ModelPropertySpec& property);

/** The note level as a text: "-INF dB" at or below -100 dB, else the decibels with one decimal, a
    "+" before values of 0 and more, and " dB". [any thread] */
juce::String formatNoteLevel (double gain);

/** The tuning frequency as a text: one decimal and " Hz". [any thread] */
juce::String formatTuningFrequency (double frequencyInHz);

/** The general page: seven switches, the colour-theme and chord-bar choices and the tuning and
    note-level faders. Choosing a colour theme other than the running one asks for a restart. 660
    high. [message thread] */
class GeneralSettings : public GroupContent,
                        private velmora::ModelPropertyListener
{
public:
    GeneralSettings (ControllerHost& application, const Services& services);
    ~GeneralSettings() override;

    int getContentHeight() override { return getRowsHeight(); }

    /** The row at `index` in page order (0 to 10). */
    SettingBase& getRow (int index) const { return *rows[(size_t) index]; }
    EnumSetting<Model::Settings::ColourTheme>& getColourThemeRow() noexcept { return colourTheme; }
    EnumSetting<Model::Settings::ChordBarMode>& getChordBarRow() noexcept { return chordBarMode; }
    SliderSetting& getTuningRow() noexcept { return tuningFrequency; }
    SliderSetting& getNoteLevelRow() noexcept { return noteLevel; }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    ControllerHost& application;
    std::function<void()> restart;
    std::vector<std::unique_ptr<ToggleSetting>> toggles;
    EnumSetting<Model::Settings::ColourTheme> colourTheme;
    EnumSetting<Model::Settings::ChordBarMode> chordBarMode;
    SliderSetting tuningFrequency;
    SliderSetting noteLevel;
};

/** The default-apps page: the programs that open MIDI files and ChordPro files, chosen or typed.
    120 high. [message thread] */
class DefaultAppsSettings : public GroupContent
{
public:
    DefaultAppsSettings (ControllerHost& application, const Services& services);

    int getContentHeight() override { return getRowsHeight(); }

    FileSetting& getMidiAppRow() noexcept { return midiApp; }
    FileSetting& getChordProRow() noexcept { return chordProApp; }

private:
    FileSetting midiApp;
    FileSetting chordProApp;
};

/** The project-library page: the library folder (a chosen folder goes to the song library, which
    moves or refuses) and two switches. 180 high. [message thread] */
class ProjectLibrarySettings : public GroupContent
{
public:
    ProjectLibrarySettings (ControllerHost& application, const Services& services);

    int getContentHeight() override { return getRowsHeight(); }

    FileSetting& getLibraryDirectoryRow() noexcept { return libraryDirectory; }
    ToggleSetting& getStoreOriginalRow() noexcept { return storeOriginal; }
    ToggleSetting& getExportOriginalRow() noexcept { return exportOriginal; }

private:
    FileSetting libraryDirectory;
    ToggleSetting storeOriginal;
    ToggleSetting exportOriginal;
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
