#include "controllers/SettingsController.h"

#include "controllers/ControllerEngine.h"
#include "kit/EnglishTranslations.h"
#include "model/AtomicFileWriter.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/SettingsIdentifiers.h"

#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
/** Writes a setting outside the undo history: saving and loading are no user edits. */
template <typename T>
void storeSetting (Model::Model& model, velmora::ModelProperty<T>& property, const T& value)
{
    auto node = model.getValueTree().getChildWithName (Model::SettingsIDs::SETTINGS);
    node.setProperty (property.getName(), velmora::StoredForm<T>::toVar (value), nullptr);
}

bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}
} // namespace

SettingsController::SettingsController (ControllerHost& host)
    : ControllerBase (host),
      lastMainWindowContent (host.getModel().getFile().viewState.mainWindowContent.get())
{
    listenTo (model.getFile().viewState.mainWindowContent);
    host.addListener (this);
}

SettingsController::~SettingsController()
{
    app.removeListener (this);
}

juce::String SettingsController::findChordProProgram (const juce::String& searchPath)
{
    juce::StringArray folders;
    folders.addTokens (searchPath, ":", {});

    for (const auto* name : { "chordpro", "wxchordpro" })
    {
        for (const auto& folder : folders)
        {
            // Only absolute folders: an empty or relative entry would name the working folder.
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (isExecutableFile (candidate))
                return candidate.getFullPathName();
        }
    }

    return {};
}

void SettingsController::loadSettings (ControllerHost& host, bool& firstStart, juce::String* damagedNotice)
{
    auto& model = host.getModel();
    auto& settings = model.getSettings();
    firstStart = true;

    const auto file = Model::Settings::getSettingsFile();
    std::function<void()> tellDamaged;

    if (file.existsAsFile())
    {
        firstStart = false;
        bool taken = false;

        {
            juce::FileInputStream in (file);
            taken = in.openedOk() && settings.load (in, model.getMixer());
        }

        if (! taken)
        {
            // Kept for the user (or for support) before the defaults are written over it.
            const auto damaged = file.getSiblingFile (file.getFileName() + ".damaged");
            // A checked copy: on a full disk a plain copy would report a short or empty file as kept.
            juce::String notKeptBecause;
            const bool kept = Model::AtomicFileWriter::copy (file, damaged, &notKeptBecause);
            juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " could not be read; the defaults are used"
                                      + (kept ? " and the file is kept as " + damaged.getFullPathName()
                                              : " and it could not be kept as " + damaged.getFullPathName() + ": " + notKeptBecause));

            // The library is the user's work: a folder the damaged file or the record still names
            // is opened rather than an empty library in the default place.
            juce::File library;

            for (const auto& folder : Model::Settings::findKnownLibraryDirectories (file))
            {
                if (folder.getChildFile (StorageNames::libraryDatabaseFile).existsAsFile())
                {
                    library = folder;
                    storeSetting (model, settings.libraryDirectory, folder);
                    break;
                }
            }

            // Said once the translations are in place.
            tellDamaged = [damagedNotice, kept, damaged, notKeptBecause, library]
            {
                if (damagedNotice == nullptr)
                    return;

                *damagedNotice = juce::translate ("msgSettingsDamaged");

                if (kept)
                    *damagedNotice << "\n\n" << juce::translate ("msgSettingsDamagedKeptAs") << "\n\"" << damaged.getFullPathName() << "\"";
                else
                    *damagedNotice << "\n\n" << withFileAndCause (juce::translate ("msgSettingsDamagedNotKept"), damaged, notKeptBecause);

                if (library != juce::File())
                    *damagedNotice << "\n\n" << juce::translate ("msgSettingsDamagedLibraryKept") << "\n\"" << library.getFullPathName() << "\"";
            };
        }
    }

    if (settings.chordProApp.get().isEmpty())
    {
        const auto program = findChordProProgram (juce::SystemStats::getEnvironmentVariable ("PATH", {}));

        if (program.isNotEmpty())
            storeSetting (model, settings.chordProApp, program);
    }

    installEnglishTranslations();

    if (tellDamaged)
        tellDamaged();
}

void SettingsController::restoreKeyMappings()
{
    auto* mappings = app.getCommandManager().getKeyMappings();

    if (mappings == nullptr)
        return;

    if (const auto xml = model.getSettings().keyPressMapping.get().createXml())
        mappings->restoreFromXml (*xml);
}

void SettingsController::stopWritingSettings() noexcept
{
    settingsHandedOver = true;
    model.getSettings().handOverFile();
}

bool SettingsController::saveSettings()
{
    if (settingsHandedOver)
        return false;

    auto& settings = model.getSettings();

    // Without an open device there is no state: the stored one stays for the next start.
    if (const auto state = app.getControllerEngine().getDeviceManager().createStateXml())
        storeSetting (model, settings.audioDeviceManagerState, velmora::XmlProperty (state.get()));

    if (auto* mappings = app.getCommandManager().getKeyMappings())
        storeSetting (model, settings.keyPressMapping, velmora::XmlProperty (mappings->createXml (true)));

    storeSetting (model, settings.lastMainWindowBounds, app.getMainWindowComponent().getBounds());

    const auto file = Model::Settings::getSettingsFile();
    juce::String failure;
    const bool written = settings.saveToFile (file, model.getMixer(), &failure);

    if (! written)
    {
        juce::Logger::writeToLog ("The settings could not be written to " + file.getFullPathName() + ": " + failure);

        // Once per run of failures, and not while the program ends, when no one would see the box.
        if (! toldNotSaved && ! quitting)
        {
            toldNotSaved = true;
            app.showErrorMessage (withFileAndCause (juce::translate ("errorSettingsNotSaved"), file, failure));
        }
    }
    else
    {
        toldNotSaved = false;
    }

    return written;
}

void SettingsController::applicationQuitRequested()
{
    quitting = true;
}

void SettingsController::applicationShuttingDown()
{
    quitting = true;
}

void SettingsController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& content = model.getFile().viewState.mainWindowContent;

    if (property != content)
        return;

    const auto previous = std::exchange (lastMainWindowContent, content.get());

    if (previous == Model::ViewState::MainWindowContent::preferencesView)
        saveSettings();
}
} // namespace velmora::Lirado
