/*
 * Gives the application's dialogs their common frame: a backdrop, keyboard focus, label styling
 * and an end at shutdown. `showFullWindow` passes an overlay to the placer with the main window's
 * component as target; being put there triggers `parentHierarchyChanged`, which takes the focus.
 * The constructor and destructor pair up the listener registration through which
 * `applicationShuttingDown` arrives.
 */
#include "overlays/FullWindowOverlay.h"

#include "appearance/ColourScheme.h"

namespace velmora::Lirado
{
namespace
{
constexpr int backdropSchemeColourId = 0x3000000;
constexpr int overlayTextColourId = 0x300001d;
} // namespace

FullWindowOverlay::FullWindowOverlay (velmora::ApplicationContext& applicationToUse, float backdropAlpha)
    : applicationContext (applicationToUse)
{
    // Looked up once and stored, so a later change of the scheme reaches the backdrop only through
    // `setBackdropColour`.
    setBackdropColour (Appearance::withAlphaReplaced (findColour (backdropSchemeColourId), backdropAlpha));
    setWantsKeyboardFocus (true);
    applicationContext.addListener (this);
}

FullWindowOverlay::~FullWindowOverlay()
{
    applicationContext.removeListener (this);
}

void FullWindowOverlay::setBackdropColour (juce::Colour colour)
{
    setColour (velmora::ColoredBox::defaultColourId, colour);
    repaint();
}

velmora::OverlayPlacer::HideToken FullWindowOverlay::showFullWindow (velmora::ApplicationContext& application,
                                                                     std::unique_ptr<juce::Component> overlay,
                                                                     std::function<void()> onHidden, int mode)
{
    velmora::OverlayPlacer::Options options;
    options.mode = mode;
    // Uses the target's local bounds, so the overlay starts at its top left corner and covers all
    // of it.
    options.placement = [] (const juce::Component& target)
    { return velmora::OverlayPlacer::Coordinates::inTarget (target.getLocalBounds()); };
    options.onHidden = std::move (onHidden);
    return velmora::OverlayPlacer::show (std::move (overlay), application.getMainWindowComponent(), std::move (options));
}

bool FullWindowOverlay::isUnmodifiedKey (const juce::KeyPress& key, int keyCode) noexcept
{
    const auto modifiers = key.getModifiers();
    return key.getKeyCode() == keyCode && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();
}

void FullWindowOverlay::styleLabel (juce::Label& label, float fontHeight, juce::Justification justification)
{
    styleLabel (label, fontHeight, justification, overlayTextColourId);
}

// Replaces font, justification and minimum scale together, so a caller that wants a different one
// must set it after this call. The colour is copied into the label.
void FullWindowOverlay::styleLabel (juce::Label& label, float fontHeight, juce::Justification justification, int colourId)
{
    label.setColour (juce::Label::textColourId, label.findColour (colourId));
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setJustificationType (justification);
    label.setMinimumHorizontalScale (1.0f);
}

void FullWindowOverlay::parentHierarchyChanged()
{
    // This also runs when the overlay is taken out of its parent or the parent is not on screen
    // yet, and a component can take the focus only while showing.
    if (isShowing())
        grabKeyboardFocus();
}

void FullWindowOverlay::applicationShuttingDown()
{
    // The overlay may be gone when this returns, so no member may be touched after it.
    hide (false);
}
} // namespace velmora::Lirado
