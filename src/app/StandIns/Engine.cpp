/*
 * Logs the controllers' calls and hands a loop export to the exporter, which needs the application
 * that initialise() stored.
 */
#include "app/StandIns/Engine.h"

#include "app/Application.h"
#include "app/StandIns/StandInLog.h"
#include "engine/AudioLoopExporter.h"

namespace velmora::Lirado
{
void Engine::initialise (Application& owner)
{
    application = &owner;
}

void Engine::setPosition (juce::RelativeTime position)
{
    StandIns::log ("Engine::setPosition " + juce::String (position.inSeconds()));
}

juce::Result Engine::exportAudioLoop (const juce::File& target, velmora::CancellationToken token)
{
    StandIns::log ("Engine::exportAudioLoop " + target.getFullPathName());

    // Before initialise() there is no model to read, so the call is logged but reports failure.
    if (application == nullptr)
        return juce::Result::fail ({});

    // The exporter gets a function, not finished settings; the document is read when it calls that
    // function.
    auto* model = &application->getModel();
    AudioLoopExporter exporter;
    return exporter.run ([model]
                         {
                             AudioLoopExportSettings settings;
                             settings.readDocument (*model);
                             return settings;
                         },
                         target, std::move (token));
}
} // namespace velmora::Lirado
