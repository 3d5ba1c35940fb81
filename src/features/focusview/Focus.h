#pragma once

#include "features/focusview/AnimatedFocusDisplay.h"
#include "features/focusview/AzimuthGridLabels.h"
#include "features/focusview/FrequencyGridLabels.h"
#include "features/focusview/SelectionRectangle.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::FocusView
{
/** The focus panel: the animated focus display framed by its axis labels ("L", "C", "R" above and
    below, "100", "1 k", "5 k" on both sides), on which the user draws, moves, resizes and clears
    the focus selection. Every edit goes to the model through the focus controller; the rectangle
    is placed from the model's ranges when they change, so it always shows what the model holds.

    The display animates exactly while the focus is enabled, the panel is expanded and the song
    plays. [message thread] */
class Focus : public juce::Component,
              private velmora::ModelPropertyListener,
              private Model::File::Listener,
              private Model::EngineState::Listener
{
public:
    /** Left and top edge of the display inside the panel, in pixels. */
    static constexpr int displayX = 29, displayY = 18;

    /** A panel over `application`'s model, with points from `source` and edits sent to `actions`
        (both must outlive it). [allocates] */
    Focus (velmora::ApplicationContext& application, FocusDataSource& source, FocusViewActions& actions);
    ~Focus() override;

    /** Sends `rect` (display coordinates) to the model: an empty rectangle clears the focus band
        (0 Hz .. 0 Hz, -1 .. 1); otherwise its columns give the stereo range and its rows the
        frequency range. When `isFinal`, the high-resolution spectrogram is restarted as well. */
    void applySelection (juce::Rectangle<int> rect, bool isFinal);

    /** Places the selection rectangle (and the display's selection) from the model's frequency and
        azimuth ranges; a 0 Hz-wide band over the whole stereo width is no selection. */
    void updateSelectionFromModel();

    /** Runs the display while the focus is enabled, the panel expanded and the song playing, then
        repaints it. */
    void updateActiveState();

    /** The display's area in the panel: (29, 18, max (0, W - 60), max (0, H - 36)). */
    juce::Rectangle<int> getDisplayArea() const;

    /** The animated display. */
    AnimatedFocusDisplay& getDisplay() noexcept { return display; }

    /** The handle of the selection, a child of the display (display coordinates). */
    SelectionRectangle& getSelectionRectangle() noexcept { return selectionRectangle; }

    /** True while the last rectangle sent to the model was at least 1 x 1 pixel: a press outside
        it then clears it instead of starting a new one. */
    bool hasSelection() const noexcept { return selectionPresent; }

    /** Places the display and the labels, then the selection from the model. */
    void resized() override;

    /** Clears the selection when there is one, else starts drawing a new one: the 45 x 45 square
        around the press, clipped to the display. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Once the pointer moved, draws the rectangle spanned by the press point and the pointer, each
        side at least 45 pixels (grown evenly about the middle), clipped to the display. */
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Sends a drawn selection again as final. */
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void selectFromMouse (const juce::MouseEvent& e);
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileOpened() override;
    void playbackStateChanged (bool isPlaying) override;

    velmora::ApplicationContext& application;
    Model::Model& model;
    FocusViewActions& actions;
    AnimatedFocusDisplay display;
    AzimuthGridLabels topLabels, bottomLabels;
    FrequencyGridLabels leftLabels, rightLabels;
    SelectionRectangle selectionRectangle;
    juce::Rectangle<int> dragSelection;
    bool selectionPresent = false;
    bool isDrawing = false;
    bool hasDrawnSinceMouseDown = false;
};
} // namespace velmora::Lirado::Features::FocusView
