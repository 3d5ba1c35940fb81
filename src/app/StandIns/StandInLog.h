#pragma once

#include <juce_core/juce_core.h>

// Stand-in support until the controllers, features and overlays land: the stand-ins note what they
// were asked to do here, so that the application frame's behaviour can be observed.
namespace velmora::Lirado::StandIns
{
/** The calls the stand-ins received, oldest first, as "Class::operation argument". [message thread,
    also the start-up sequence's worker; locked] */
juce::StringArray getLog();

/** Appends one line. [any thread; allocates] */
void log (const juce::String& line);

/** Empties the log. [any thread] */
void clearLog();

/** How the stand-ins answer; tests change it before the application starts. [message thread] */
struct Behaviour
{
};

/** The behaviour in effect (defaults: everything works, nothing known). */
Behaviour& getBehaviour();
} // namespace velmora::Lirado::StandIns
