#include "engine/SoundServerDeviceType.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
/** True when the JACK client library that JUCE loads is JACK 2's own, whose servers put their sockets in
    /dev/shm; false for a stand-in such as PipeWire's, or when there is none. */
bool usesServerSocketsInSharedMemory()
{
    static const bool answer = []
    {
        auto* library = ::dlopen ("libjack.so.0", RTLD_LAZY);

        if (library == nullptr)
            library = ::dlopen ("libjack.so", RTLD_LAZY);

        if (library == nullptr)
            return false;

        bool jack2 = false;
        Dl_info info {};

        if (auto* symbol = ::dlsym (library, "jack_client_open"); symbol != nullptr && ::dladdr (symbol, &info) != 0 && info.dli_fname != nullptr)
        {
            char resolved[PATH_MAX] {};
            const std::string path = ::realpath (info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
            jack2 = path.find ("pipewire") == std::string::npos;
        }

        // JUCE opens the library itself and never closes it; ours is one more reference.
        ::dlclose (library);
        return jack2;
    }();

    return answer;
}
} // namespace

SoundServerDeviceType::SoundServerDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType)
    : juce::AudioIODeviceType (jackType->getTypeName()),
      type (std::move (jackType))
{
    type->addListener (this);
}

SoundServerDeviceType::~SoundServerDeviceType()
{
    type->removeListener (this);
}

bool SoundServerDeviceType::mayHaveServer()
{
    // A server shared with other users names its socket otherwise; libjack decides there.
    if (std::getenv ("JACK_PROMISCUOUS_SERVER") != nullptr || ! usesServerSocketsInSharedMemory())
        return true;

    const auto socket = "/dev/shm/jack_" + getServerName().toStdString() + "_" + std::to_string (::getuid()) + "_0";
    struct stat status {};
    return ::stat (socket.c_str(), &status) == 0;
}

juce::String SoundServerDeviceType::getServerName()
{
    const char* name = std::getenv ("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != 0 ? juce::String::fromUTF8 (name) : juce::String ("default");
}

void SoundServerDeviceType::scanForDevices()
{
    serverFound = mayHaveServer();

    if (serverFound)
    {
        type->scanForDevices();
        listed = true;
    }
}

juce::StringArray SoundServerDeviceType::getDeviceNames (bool wantInputNames) const
{
    return serverFound ? type->getDeviceNames (wantInputNames) : juce::StringArray();
}

int SoundServerDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return serverFound ? type->getDefaultDeviceIndex (forInput) : -1;
}

int SoundServerDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return listed ? type->getIndexOfDevice (device, asInput) : -1;
}

bool SoundServerDeviceType::hasSeparateInputsAndOutputs() const
{
    return type->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* SoundServerDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (! serverFound)
        return nullptr;

    return type->createDevice (outputDeviceName, inputDeviceName);
}
} // namespace velmora::Lirado
