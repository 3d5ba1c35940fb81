/*
 * Copies a framework mouse event into a plain value that can be kept after the callback returns,
 * and makes altered copies of such values.
 */
#include "kit/PointerEvent.h"

namespace velmora
{
PointerEvent PointerEvent::fromMouseEvent (const juce::MouseEvent& event)
{
    PointerEvent result;
    result.inputType = static_cast<int> (event.source.getType());
    result.sourceIndex = event.source.getIndex();
    // Held as a safe pointer, so it reads as null if the component is deleted while the value is
    // still kept.
    result.component = event.eventComponent;
    result.position = event.position;
    result.screenPosition = event.getScreenPosition();
    result.pressScreenPosition = event.getMouseDownScreenPosition();
    result.mods = event.mods;
    result.eventTimeMs = event.eventTime.toMilliseconds();
    result.pressTimeMs = event.mouseDownTime.toMilliseconds();
    result.clickCount = event.getNumberOfClicks();
    result.movedSincePress = event.mouseWasDraggedSinceMouseDown();
    return result;
}

PointerEvent PointerEvent::withClickCount (int newClickCount) const
{
    auto copy = *this;
    copy.clickCount = newClickCount;
    return copy;
}
} // namespace velmora
