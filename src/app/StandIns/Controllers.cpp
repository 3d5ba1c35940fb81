#include "app/StandIns/Controllers.h"

#include "app/Application.h"
#include "app/Appearance/ColourScheme.h"
#include "app/Appearance/Icons.h"
#include "app/StandIns/Engine.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
velmora::XmlProperty makeXmlProperty (const juce::XmlElement* element)
{
    velmora::XmlProperty property;

    if (element != nullptr)
    {
        const auto text = element->toString();
        property.data.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    return property;
}

std::unique_ptr<juce::XmlElement> parseXmlProperty (const velmora::XmlProperty& property)
{
    if (property.data.isEmpty())
        return {};

    return juce::parseXML (property.data.toString());
}
} // namespace

StandInController::StandInController (Application& application)
    : ControllerBase (application),
      frame (application)
{
}

//==============================================================================
void SettingsController::loadSettings (Application& application, bool& firstStart)
{
    auto& model = application.getModel();
    auto& settings = model.getSettings();
    firstStart = true;

    const auto file = Model::Settings::getSettingsFile();

    if (file.existsAsFile())
    {
        juce::FileInputStream in (file);

        if (in.openedOk())
            settings.load (in, model.getMixer());

        firstStart = false;
    }

    Appearance::selectIconSet (settings.colourTheme.get() == Model::Settings::ColourTheme::dark);

    if (settings.chordProApp.get().isEmpty())
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const juce::File candidates[] = { juce::File ("/usr/bin/chordpro"), juce::File ("/usr/local/bin/chordpro"),
                                          home.getChildFile (".local/bin/chordpro"), juce::File ("/opt/chordpro/bin/chordpro") };

        for (const auto& candidate : candidates)
        {
            if (candidate.existsAsFile())
            {
                settings.chordProApp = candidate.getFullPathName();
                break;
            }
        }
    }

    installEnglishTranslations();
}

void SettingsController::restoreKeyMappings()
{
    if (const auto xml = parseXmlProperty (model.getSettings().keyPressMapping.get()))
        frame.getCommandManager().getKeyMappings()->restoreFromXml (*xml);
}

bool SettingsController::saveSettings()
{
    auto& settings = model.getSettings();

    if (const auto state = frame.getEngine().getDeviceManager().createStateXml())
        settings.audioDeviceManagerState = makeXmlProperty (state.get());

    if (auto* plugins = app.getController<PluginController>())
    {
        const auto list = plugins->getKnownPluginList().createXml();
        settings.knownPluginList = makeXmlProperty (list.get());
    }

    settings.lastMainWindowBounds = frame.getMainWindow().getBounds();

    // Written beside the old file and swapped in only when complete, so a failed write keeps the
    // user's settings.
    const bool written = settings.saveToFile (Model::Settings::getSettingsFile(), model.getMixer());
    StandIns::log (juce::String ("SettingsController::saveSettings ") + (written ? "written" : "failed"));
    return written;
}

//==============================================================================
ViewStateController::ViewStateController (Application& application)
    : StandInController (application)
{
    if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        Appearance::applyColourScheme ((int) model.getSettings().colourTheme.get(), *lookAndFeel);

    frame.getMainWindow().repaint();
    listenTo (model.getFile().viewState.isMainMenuShowing);
}

void ViewStateController::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    if (model.getFile().viewState.isMainMenuShowing.get())
        frame.getMainWindow().showMainMenu();
}

//==============================================================================
AmplitubeScanResult PluginController::scanForAmplitube()
{
    StandIns::log ("PluginController::scanForAmplitube");
    return {};
}

juce::Result AudioDeviceController::initialiseAudioDevices()
{
    StandIns::log ("AudioDeviceController::initialiseAudioDevices");
    return StandIns::getBehaviour().audioDevices;
}
} // namespace velmora::Lirado
