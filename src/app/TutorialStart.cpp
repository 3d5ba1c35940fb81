#include "app/TutorialStart.h"

#include "app/Application.h"
#include "app/DemoProjectInstall.h"
#include "app/Views/MainWindow.h"
#include "features/help/StepByStepTutorial.h"

namespace velmora::Lirado
{
void startTutorial (Application& application)
{
    Features::HelpOverlays::StepByStepTutorialServices services;
    services.hideWindowOverlays = [&application] { application.getMainWindow().hideOverlays (false, true); };
    services.demoProjectFile = installDemoProject (false);

    // The tutorial hides itself; the main window does not keep it, so other overlays leave it open.
    Features::HelpOverlays::StepByStepTutorial::show (application, std::move (services));
}
} // namespace velmora::Lirado
