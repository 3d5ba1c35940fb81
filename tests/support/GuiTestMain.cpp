// Entry point of test executables that use JUCE's message thread or GUI classes. It makes Xlib
// thread-safe and tolerant of X errors before JUCE opens the display (an X error would otherwise
// end the process), then runs every test on the message thread with JUCE initialised.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int reportAndIgnoreXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error ignored in test: code %d, request %d\n", event->error_code, event->request_code);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (reportAndIgnoreXError);
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
