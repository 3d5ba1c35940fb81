#pragma once

#include "controllers/PluginWindowController.h"

#include <memory>

namespace velmora::Lirado
{
class Application;

/** The application's side of the plug-in window controller: the plug-in window of the views, the plug-in
    setup page of the overlays, and the engine's editor of the live-input plug-in with its load and
    remove notifications. [message thread] */
std::unique_ptr<PluginWindowController::Parts> createPluginWindowParts (Application& application);
} // namespace velmora::Lirado
