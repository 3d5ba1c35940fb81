#include "app/StandIns/Engine.h"

namespace velmora::Lirado
{
void Engine::initialise (Application&)
{
}
} // namespace velmora::Lirado
