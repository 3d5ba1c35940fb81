/*
 * Turns button presses, drags, releases, double clicks and wheel movements into one line of text
 * each and sends it to a log. The handlers build their line with formatLine and hand it to log,
 * which is virtual, so a subclass can send the lines elsewhere without touching the handlers. No
 * state is kept between events.
 */
#include "kit/MouseEventLogger.h"

namespace velmora
{
namespace
{
juce::String sourceKind (const juce::MouseInputSource& source)
{
    if (source.isMouse())
        return "mouse";

    if (source.isPen())
        return "pen";

    if (source.isTouch())
        return "touch";

    return "unknown";
}
} // namespace

void MouseEventLogger::log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

juce::String MouseEventLogger::formatLine (const juce::MouseEvent& event, const juce::String& eventName,
                                           const juce::MouseWheelDetails* wheel)
{
    // Relative to the component the event is reported for, not to the screen, so lines from
    // different components have different origins.
    const auto position = event.getPosition();

    juce::String line;
    line << juce::String (event.eventTime.toMilliseconds())
         << " " << sourceKind (event.source) << "[" << event.source.getIndex() << "] "
         << eventName << ";"
         << " pos (" << position.x << ", " << position.y << ");"
         << " mods " << event.mods.getRawFlags() << ";"
         << (event.mouseWasDraggedSinceMouseDown() ? " dragged; " : " clicked; ")
         << " pressed " << event.getLengthOfMousePress() << " ms;";

    // Only mouseWheelMove passes wheel details; a mark missing from its line means that the flag
    // was false.
    if (wheel != nullptr)
    {
        line << " delta (" << juce::String (wheel->deltaX) << ", " << juce::String (wheel->deltaY) << ");";

        if (wheel->isInertial)
            line << " inertial;";

        if (wheel->isReversed)
            line << " reversed;";

        if (wheel->isSmooth)
            line << " smooth;";
    }

    return line;
}

void MouseEventLogger::mouseDown (const juce::MouseEvent& event)
{
    // The name is padded to the five characters of "wheel", to keep the fields after it aligned.
    log (formatLine (event, "down "));
}

void MouseEventLogger::mouseDrag (const juce::MouseEvent& event)
{
    log (formatLine (event, "drag "));
}

void MouseEventLogger::mouseUp (const juce::MouseEvent& event)
{
    log (formatLine (event, "up   "));
}

void MouseEventLogger::mouseDoubleClick (const juce::MouseEvent& event)
{
    log (formatLine (event, "doubleclick"));
}

void MouseEventLogger::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    log (formatLine (event, "wheel", &wheel));
}
} // namespace velmora
