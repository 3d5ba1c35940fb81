#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace velmora::Lirado::Features::MainView
{
/** The play cursor's picture: a 2 px white line at x 4 of its 10 px wide bounds with a soft glow on
    both sides. Buffered to an image. [message thread] */
class CursorLine : public juce::Component
{
public:
    /** Width of the cursor's bounds, in pixels; the line sits 4 px from the left edge. */
    static constexpr int width = 10;

    CursorLine();
    void paint (juce::Graphics& g) override;
};

/** A transparent layer that shows the play position as a glowing vertical line while the song
    plays. It follows the view state's zoom bounds until setTimeRange is called. The cursor moves
    only when its rounded x changes, and the layer listens to the engine state only while it is
    visible. Takes no mouse clicks.

    On screen, while the engine state has a play clock, the cursor is placed at every vertical blank
    of the display (juce::VBlankAttachment) where the clock says the song heard is at that moment;
    otherwise it follows the play positions the engine state reports. [message thread] */
class PlayCursorLayer : public juce::Component
{
public:
    /** A layer reading `application`'s model. [allocates] */
    explicit PlayCursorLayer (velmora::ApplicationContext& application);
    ~PlayCursorLayer() override;

    /** Stops following the zoom bounds and maps `range` over the layer; the cursor is updated for
        the current play position. Nothing happens when `range` is the range shown already. */
    void setTimeRange (juce::Range<juce::RelativeTime> range);

    /** Places the cursor at the x of `time`: hidden when that x lies outside [0, width) or the song
        is not playing; unchanged when the x is the one shown. */
    void updateCursor (juce::RelativeTime time);

    /** Places the cursor where the song heard at `millisecondCounter` is
        (Model::EngineState::getPlayPositionAt): what each displayed frame does while on screen. */
    void updateCursorAt (double millisecondCounter);

    /** The song time at the cursor's line as drawn now; empty while the cursor is hidden. */
    std::optional<juce::RelativeTime> getCursorTime() const;

    /** The cursor component. */
    CursorLine& getCursorLine();

    void visibilityChanged() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PlayCursorLayer)
};
} // namespace velmora::Lirado::Features::MainView
