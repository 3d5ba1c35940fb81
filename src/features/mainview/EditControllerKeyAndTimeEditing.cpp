/*
 * Forwards each beat-grid, loop, time-signature, downbeat and reset request unchanged to the edit
 * controller that the host holds. The controller is asked for anew in each method and its pointer
 * is not kept, so this object can be built before the controller exists. A request made without
 * one is dropped silently, and the caller gets no sign of it.
 */
#include "features/mainview/EditControllerKeyAndTimeEditing.h"

#include "controllers/EditController.h"

namespace velmora::Lirado::Features::MainView
{
void EditControllerKeyAndTimeEditing::correctBeats (juce::RelativeTime barStart, Model::Tempo tempo)
{
    if (auto* controller = host.getController<EditController>())
        controller->correctBeats (barStart, tempo);
}

void EditControllerKeyAndTimeEditing::setSelectedRange (juce::Range<juce::RelativeTime> range)
{
    if (auto* controller = host.getController<EditController>())
        controller->setSelectedRange (range);
}

void EditControllerKeyAndTimeEditing::changeTimeSignature (MusicTheory::TimeSignature timeSignature)
{
    if (auto* controller = host.getController<EditController>())
        controller->changeTimeSignature (timeSignature);
}

void EditControllerKeyAndTimeEditing::shiftDownbeat (int beats)
{
    if (auto* controller = host.getController<EditController>())
        controller->shiftDownbeat (beats);
}

void EditControllerKeyAndTimeEditing::resetKeyAndTime()
{
    if (auto* controller = host.getController<EditController>())
        controller->resetKeyAndTime();
}
} // namespace velmora::Lirado::Features::MainView
