#include "overlays/preferences/PreferencesServices.h"

#include "controllers/ControllerHost.h"
#include "controllers/LibraryController.h"

namespace velmora::Lirado::Features::Preferences
{
Services Services::makeDefault (ControllerHost& application)
{
    Services services;
    services.changeLibraryDirectory = [&application] (const juce::File& folder)
    {
        if (auto* library = application.getController<LibraryController>())
            library->changeLibraryDirectory (folder);
    };
    services.chooseFile = &Services::showNativeChooser;
    return services;
}

std::optional<juce::File> Services::showNativeChooser (const juce::String& title, const juce::File& start, bool chooseDirectory)
{
    juce::FileChooser chooser (title, start, {});
    const auto confirmed = chooseDirectory ? chooser.browseForDirectory() : chooser.browseForFileToOpen();

    if (! confirmed)
        return std::nullopt;

    return chooser.getResult();
}
} // namespace velmora::Lirado::Features::Preferences
