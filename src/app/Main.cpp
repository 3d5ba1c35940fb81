/*
 * Registers the function that creates the application before entering JUCE's main, which calls it,
 * and returns that main's result as the exit code.
 */
#include "app/Application.h"
#include "app/WindowProtocols.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new velmora::Lirado::Application();
}
} // namespace

int main (int argc, char* argv[])
{
    const velmora::Lirado::WindowProtocolAtoms windowProtocolAtoms;
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
