/*
 * Builds the callbacks through which the preferences reach the rest of the program, both holding a
 * reference to the application, so the application has to outlive the services made here and their
 * copies.
 */
#include "overlays/preferences/PreferencesServices.h"

#include "controllers/ControllerHost.h"
#include "controllers/LibraryController.h"
#include "kit/FileDialog.h"

namespace velmora::Lirado::Features::Preferences
{
Services Services::makeDefault (ControllerHost& application)
{
    Services services;
    services.changeLibraryDirectory = [&application] (const juce::File& folder)
    {
        // The library controller is looked up on each call, not when the services are made, and
        // without one the request is dropped.
        if (auto* library = application.getController<LibraryController>())
            library->changeLibraryDirectory (folder);
    };
    services.chooseFile = makeChooser (application);
    return services;
}

Services::Chooser Services::makeChooser (velmora::ApplicationContext& application)
{
    return [&application] (const juce::String& title, const juce::File& start, bool chooseDirectory)
    {
        velmora::FileDialog::Request request;
        request.kind = chooseDirectory ? velmora::FileDialog::Kind::chooseFolder : velmora::FileDialog::Kind::openFile;
        request.title = title;
        request.start = start;
        return velmora::FileDialog::choose (application, request);
    };
}
} // namespace velmora::Lirado::Features::Preferences
