#pragma once

#include "kit/ApplicationContext.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** The conventions that every dialog of the application shares, as one base: the overlay covers the
    whole content of the main window and follows its size, fills itself with a translucent backdrop
    (the scheme colour 0x3000000 with its alpha replaced, stored under the box colour id 0x9000100),
    wants the keyboard focus and takes it as soon as it is on screen, and hides itself at once when
    the application shuts down. Derived overlays lay out their parts in `resized` with flex boxes and
    answer Escape (see `isUnmodifiedKey`). [message thread] */
class FullWindowOverlay : public velmora::ColoredBox,
                          public velmora::OverlayPlacer::Overlay,
                          public velmora::ApplicationContext::Listener
{
public:
    /** The backdrop alpha of most overlays. */
    static constexpr float defaultBackdropAlpha = 0.9f;

    /** Sets the backdrop to the scheme colour 0x3000000 at `backdropAlpha`, asks for the keyboard
        focus and registers with `application` as a listener. Allocates. */
    FullWindowOverlay (velmora::ApplicationContext& application, float backdropAlpha = defaultBackdropAlpha);

    /** Unregisters the listener. */
    ~FullWindowOverlay() override;

    /** The application this overlay belongs to. */
    velmora::ApplicationContext& getApplication() const noexcept { return applicationContext; }

    /** Replaces the backdrop colour (stored under 0x9000100) and repaints. */
    void setBackdropColour (juce::Colour colour);

    /** Shows `overlay` over the whole content of the application's main window (placer mode
        `mode`) and returns its token; the placer owns the overlay from then on. `onHidden`, when
        set, runs once when the overlay is hidden by whatever means. Allocates. */
    static velmora::OverlayPlacer::HideToken showFullWindow (velmora::ApplicationContext& application,
                                                             std::unique_ptr<juce::Component> overlay,
                                                             std::function<void()> onHidden = {},
                                                             int mode = velmora::OverlayPlacer::passThrough);

    /** True for `keyCode` pressed without Shift, Ctrl or Alt. */
    static bool isUnmodifiedKey (const juce::KeyPress& key, int keyCode) noexcept;

    /** Gives `label` the overlay text colour (scheme colour 0x300001d), a plain font of
        `fontHeight` and `justification`; the text is drawn at full width, never squeezed. */
    static void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification);

    /** The same with the scheme colour `colourId` in place of the overlay text colour. */
    static void styleLabel (juce::Label& label, float fontHeight, juce::Justification justification, int colourId);

    /** Takes the keyboard focus while showing, so that keys reach the overlay as soon as the placer
        has put it on screen. */
    void parentHierarchyChanged() override;

    /** Hides the overlay synchronously: its container is deleted before this returns. */
    void applicationShuttingDown() override;

private:
    velmora::ApplicationContext& applicationContext;

    JUCE_DECLARE_NON_COPYABLE (FullWindowOverlay)
};
} // namespace velmora::Lirado
