#include "app/StandIns/Features.h"

#include "app/Application.h"
#include "app/StandIns/AppCommands.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowContent.h"
#include "kit/ColoredBox.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
using ViewState = Model::ViewState;

const char* describe (juce::CommandID id)
{
    switch (id)
    {
        case CommandUtils::openFileFromDisk: return "Open a file";
        case CommandUtils::showMainView: return "Show the current project";
        case CommandUtils::showPreferencesView: return "Show the settings";
        case CommandUtils::deleteSelectedLibraryItem: return "Remove the selected project";
        case CommandUtils::showHelpOverlay: return "Show help";
        case CommandUtils::showProjectHistory: return "Show the project history";
        case CommandUtils::toggleFullscreen: return "Full screen";
        case CommandUtils::exportProject: return "Export the project";
        case CommandUtils::exportLoop: return "Export the loop as audio";
        case CommandUtils::exportSongNotesToMidi: return "Export the song's notes as MIDI";
        case CommandUtils::exportLoopNotesToMidi: return "Export the loop's notes as MIDI";
        case CommandUtils::exportLoopNotesToMidiAndOpen: return "Export the loop's notes as MIDI and open them";
        case CommandUtils::exportSongChordsToMidi: return "Export the song's chords as MIDI";
        case CommandUtils::exportLoopChordsToMidi: return "Export the loop's chords as MIDI";
        case CommandUtils::exportSongLeadSheet: return "Export the song's lead sheet";
        case CommandUtils::exportLoopLeadSheet: return "Export the loop's lead sheet";
        default: return "";
    }
}

/** The placeholder content of a main view that has not landed yet. */
class Placeholder : public velmora::ColoredBox
{
public:
    explicit Placeholder (const juce::String& textToShow) : velmora::ColoredBox (0x300001c), text (textToShow) {}

    void paint (juce::Graphics& g) override
    {
        velmora::ColoredBox::paint (g);
        g.setColour (findColour (0x3000002));
        g.setFont (juce::Font (17.0f));
        g.drawFittedText (text, getLocalBounds().reduced (20), juce::Justification::centred, 2);
    }

private:
    juce::String text;
};
} // namespace

StandInFeature::StandInFeature (Application& application, const juce::String& featureName, juce::Array<juce::CommandID> commands)
    : app (application),
      name (featureName),
      commandIds (std::move (commands))
{
}

StandInFeature::~StandInFeature() = default;

void StandInFeature::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (commandIds);
}

void StandInFeature::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    result.setInfo (describe (commandID), describe (commandID), name, 0);

    if (commandID == CommandUtils::toggleFullscreen)
        result.setTicked (app.getModel().getFile().viewState.isInFullscreenMode.get());
}

bool StandInFeature::perform (const InvocationInfo& info)
{
    auto& viewState = app.getModel().getFile().viewState;
    StandIns::log ("perform " + juce::String (info.commandID));

    switch (info.commandID)
    {
        case CommandUtils::showMainView:
            viewState.mainWindowContent = ViewState::MainWindowContent::mainView;
            return true;
        case CommandUtils::showPreferencesView:
            viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView;
            return true;
        case CommandUtils::toggleFullscreen:
            viewState.isInFullscreenMode = ! viewState.isInFullscreenMode.get();
            return true;
        default:
            return commandIds.contains (info.commandID);
    }
}

//==============================================================================
class StandInContentFeature::Watcher : private velmora::ModelPropertyListener
{
public:
    Watcher (StandInContentFeature& ownerToUse) : owner (ownerToUse)
    {
        listenTo (juce::sendNotificationSync, owner.app.getModel().getFile().viewState.mainWindowContent);
    }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        if ((int) owner.app.getModel().getFile().viewState.mainWindowContent.get() == owner.contentValue)
            owner.app.getMainWindow().setContent (owner.content.get());
    }

    StandInContentFeature& owner;
};

StandInContentFeature::StandInContentFeature (Application& application, const juce::String& featureName, juce::Array<juce::CommandID> commands,
                                              int value, const juce::String& placeholderText)
    : StandInFeature (application, featureName, std::move (commands)),
      content (std::make_unique<Placeholder> (placeholderText)),
      contentValue (value)
{
}

StandInContentFeature::~StandInContentFeature()
{
    watcher.reset();

    if (auto* windowContent = app.getMainWindow().getMainWindowContent())
        if (windowContent->getContent() == content.get())
            windowContent->setContent (nullptr, false);
}

void StandInContentFeature::initialise()
{
    watcher = std::make_unique<Watcher> (*this);
}

//==============================================================================
Features::MainView::Feature::Feature (Application& application)
    : StandInContentFeature (application, "MainView",
                             { CommandUtils::showMainView, CommandUtils::openFileFromDisk, CommandUtils::toggleFullscreen,
                               CommandUtils::exportProject, CommandUtils::exportLoop, CommandUtils::exportSongNotesToMidi,
                               CommandUtils::exportLoopNotesToMidi, CommandUtils::exportLoopNotesToMidiAndOpen,
                               CommandUtils::exportSongChordsToMidi, CommandUtils::exportLoopChordsToMidi,
                               CommandUtils::exportSongLeadSheet, CommandUtils::exportLoopLeadSheet },
                             (int) ViewState::MainWindowContent::mainView, TRANS ("msgDropAudioFile"))
{
}

Features::WaveformView::Feature::Feature (Application& application) : StandInFeature (application, "WaveformView", {}) {}
Features::PianoRollView::Feature::Feature (Application& application) : StandInFeature (application, "PianoRollView", {}) {}
Features::FocusView::Feature::Feature (Application& application) : StandInFeature (application, "FocusView", {}) {}

Features::LibraryView::Feature::Feature (Application& application)
    : StandInFeature (application, "LibraryView", { CommandUtils::deleteSelectedLibraryItem, CommandUtils::showProjectHistory })
{
}

Features::Preferences::Feature::Feature (Application& application)
    : StandInContentFeature (application, "Preferences", { CommandUtils::showPreferencesView },
                             (int) ViewState::MainWindowContent::preferencesView, TRANS ("labelSettings"))
{
}

Features::HelpOverlays::Feature::Feature (Application& application)
    : StandInFeature (application, "HelpOverlays", { CommandUtils::showHelpOverlay })
{
}
} // namespace velmora::Lirado
