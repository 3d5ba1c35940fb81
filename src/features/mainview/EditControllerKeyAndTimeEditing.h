#pragma once

#include "controllers/ControllerHost.h"
#include "features/mainview/CorrectionServices.h"

namespace velmora::Lirado::Features::MainView
{
/** The key and time editing of the application's edit controller, looked up on each call; every
    call does nothing when the application has no edit controller. [message thread] */
class EditControllerKeyAndTimeEditing : public KeyAndTimeEditing
{
public:
    /** Calls the edit controller of `application`, which must outlive this. */
    explicit EditControllerKeyAndTimeEditing (ControllerHost& application) : host (application) {}

    void correctBeats (juce::RelativeTime barStart, Model::Tempo tempo) override;
    void setSelectedRange (juce::Range<juce::RelativeTime> range) override;
    void changeTimeSignature (MusicTheory::TimeSignature timeSignature) override;
    void shiftDownbeat (int beats) override;
    void resetKeyAndTime() override;

private:
    ControllerHost& host;
};
} // namespace velmora::Lirado::Features::MainView
