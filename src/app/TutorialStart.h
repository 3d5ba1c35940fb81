#pragma once

namespace velmora::Lirado
{
class Application;

/** Starts the step-by-step tutorial over the main window, on the demo project (installed into the
    application data folder first when it is missing). [message thread] */
void startTutorial (Application& application);
} // namespace velmora::Lirado
