#include "app/StandIns/Engine.h"

#include "app/StandIns/StandInLog.h"

namespace velmora::Lirado
{
void Engine::initialise (Application&)
{
}

void Engine::setPosition (juce::RelativeTime position)
{
    StandIns::log ("Engine::setPosition " + juce::String (position.inSeconds()));
}
} // namespace velmora::Lirado
