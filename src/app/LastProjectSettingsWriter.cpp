#include "app/LastProjectSettingsWriter.h"

#include "app/Application.h"
#include "controllers/SettingsController.h"
#include "model/Model.h"

namespace velmora::Lirado
{
LastProjectSettingsWriter::LastProjectSettingsWriter (Application& application)
    : app (application)
{
    listenTo (application.getModel().getSettings().lastOpenedProjectLibraryId);
}

void LastProjectSettingsWriter::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // A quit writes the settings once, after the closing song's save.
    if (app.isQuitRequested())
        return;

    // At once rather than later: a crash right after the open must find the song. The message
    // thread does not wait for the disk meanwhile.
    if (auto* settings = app.getController<SettingsController>())
        settings->saveSettingsInBackground();
}
} // namespace velmora::Lirado
