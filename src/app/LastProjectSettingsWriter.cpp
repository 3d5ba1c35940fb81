#include "app/LastProjectSettingsWriter.h"

#include "app/Application.h"
#include "app/StandIns/Controllers.h"
#include "model/Model.h"

namespace velmora::Lirado
{
LastProjectSettingsWriter::LastProjectSettingsWriter (Application& application)
    : ControllerBase (application)
{
    listenTo (model.getSettings().lastOpenedProjectLibraryId);
}

LastProjectSettingsWriter::~LastProjectSettingsWriter()
{
    cancelPendingUpdate();
}

void LastProjectSettingsWriter::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    triggerAsyncUpdate();
}

void LastProjectSettingsWriter::handleAsyncUpdate()
{
    if (auto* settings = app.getController<SettingsController>())
        settings->saveSettings();
}
} // namespace velmora::Lirado
