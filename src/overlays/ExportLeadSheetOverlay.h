#pragma once

#include "overlays/FullWindowOverlay.h"

#include <memory>

namespace velmora::Lirado
{
class ControllerHost;

/** The choices before a lead sheet is exported, over the whole main window: ChordPro or plain text,
    whether the written file is opened afterwards and, for ChordPro with a usable ChordPro program,
    whether it is turned into a PDF. Starts from the stored `lastLeadsheetExportSettings`; Export hands
    the choice to the export controller (which asks for the file and stores the choice), Cancel and
    Escape close it. [message thread] */
class ExportLeadSheetOverlay : public FullWindowOverlay
{
public:
    /** Shows the overlay for the whole song, or for the current loop when `loopOnly` is set, and
        returns its token. Allocates. */
    static velmora::OverlayPlacer::HideToken show (ControllerHost& application, bool loopOnly);

    /** An overlay, not yet shown, set from the stored settings. Allocates. */
    ExportLeadSheetOverlay (ControllerHost& application, bool loopOnly);
    /** Deletes its parts first. */
    ~ExportLeadSheetOverlay() override;

    /** The parts, for tests and help texts. */
    juce::Label& getTitleLabel() noexcept;
    juce::Button& getChordProButton() noexcept;
    juce::Button& getPlainTextButton() noexcept;
    juce::Button& getOpenToggle() noexcept;
    juce::Label& getPdfLabel() noexcept;
    juce::Button& getPdfToggle() noexcept;
    juce::Button& getExportButton() noexcept;
    juce::Button& getCancelButton() noexcept;
    /** The bounds of the format, open and PDF rows, in the overlay's coordinates. */
    juce::Rectangle<int> getRowBounds (int row) const noexcept;

    /** Escape without Shift, Ctrl or Alt hides the overlay at once; other keys are not handled. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Lays out the title, the three rows and the buttons in one centred column. */
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ExportLeadSheetOverlay)
};
} // namespace velmora::Lirado
