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
    // At once rather than later: a crash right after the open must find the song.
    if (auto* settings = app.getController<SettingsController>())
        settings->saveSettings();
}
} // namespace velmora::Lirado
