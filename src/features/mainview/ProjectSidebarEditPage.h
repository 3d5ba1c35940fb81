#pragma once

#include "features/mainview/CorrectionServices.h"
#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{
class LabelAlignedToBaseline;
}

namespace velmora::Lirado::Features::MainView
{
class CorrectionOverlay;
class SidebarUpDownEditor;

/** The project sidebar's page for correcting the analysis: the key (tonic and major or minor), the
    time signature (2 .. 16 beats of quarters or eighths), the downbeat, the beat grid (through the
    correction overlay, which the page owns) and, after a confirmation, a reset of all of it to the
    analysis results. It also shows the song's tempo. Every value shown is a view of the model; keys
    are written into the model, everything else goes to the edit controller.

    The "Edit Beat Grid" button is bound to the edit state's "isInCorrectionMode", and the overlay is
    shown exactly while that is on. Since the main view must never be in correction mode without its
    overlay, a page built while the mode is on shows the overlay at once, and a page destroyed while
    it is on (the sidebar closing) cancels the drawn bar and turns the mode off.
    [message thread] */
class ProjectSidebarEditPage : public juce::Component
{
public:
    /** A page on `application`'s model that calls `editing` and builds its correction overlay over
        `shell`'s loop view. Both must outlive the page. [allocates] */
    ProjectSidebarEditPage (velmora::ApplicationContext& application, KeyAndTimeEditing& editing, MainViewShellParts& shell);
    ~ProjectSidebarEditPage() override;

    /** The tempo as the display shows it: the nearest whole number of beats per minute (a half to the
        even neighbour); empty for no tempo (0 bpm) or a tempo that is not a finite positive number. */
    static juce::String formatTempo (double beatsPerMinute);

    /** The parts, for the sidebar and for tests. */
    SidebarUpDownEditor& getKeyEditor() noexcept;
    SidebarUpDownEditor& getScaleEditor() noexcept;
    SidebarUpDownEditor& getNumeratorEditor() noexcept;
    SidebarUpDownEditor& getDenominatorEditor() noexcept;
    juce::Button& getShiftDownbeatLeftButton() noexcept;
    juce::Button& getShiftDownbeatRightButton() noexcept;
    juce::Button& getEditBeatGridButton() noexcept;
    juce::Button& getResetButton() noexcept;
    velmora::LabelAlignedToBaseline& getTempoDisplay() noexcept;
    CorrectionOverlay& getCorrectionOverlay() noexcept;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ProjectSidebarEditPage)
};
} // namespace velmora::Lirado::Features::MainView
