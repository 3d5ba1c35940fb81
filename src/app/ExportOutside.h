#pragma once

#include "controllers/ExportController.h"

#include <memory>

namespace velmora::Lirado
{
/** The export controller's dialog, openers and progress overlay as the application gives them: the
    application's save dialog (`velmora::FileDialog`, where Ctrl+Q quits and no other key command acts), the outside-applications service and the progress overlay over the main window.
    [message thread] */
std::unique_ptr<ExportController::Outside> createExportOutside (velmora::ApplicationContext& application);
} // namespace velmora::Lirado
