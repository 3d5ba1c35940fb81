// A shared library that misbehaves as soon as it is loaded, before any plug-in entry point can be looked
// up: HOSTILE_PLUGIN_MISBEHAVIOUR 1 sleeps for ten minutes, 2 ends the loading process with status 0,
// 3 writes through a null pointer.
#include <csignal>
#include <unistd.h>

namespace
{
__attribute__ ((constructor)) void misbehaveOnLoad()
{
#if HOSTILE_PLUGIN_MISBEHAVIOUR == 1
    ::sleep (600);
#elif HOSTILE_PLUGIN_MISBEHAVIOUR == 2
    ::_exit (0);
#elif HOSTILE_PLUGIN_MISBEHAVIOUR == 3
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    ::raise (SIGSEGV);
#endif
}
} // namespace

// Looked up by a host that gets this far; never reached.
extern "C" __attribute__ ((visibility ("default"))) void* VSTPluginMain (void*) { return nullptr; }
