// JUCE declares its X window system only for those who ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/KeyEventModifiers.h"

namespace velmora::Lirado
{
namespace
{
// JUCE reads a key press's text through this pointer of its own, once per key press event, just
// before it builds the key from the modifiers it keeps: the one moment at which the event's state can
// stand for them. [message thread]
juce::X11Symbols::XLookupString lookUpKeyAsJuceDoes = nullptr;
// The modifier bit the server gives Alt (the one that holds the left Alt key), as JUCE finds it.
unsigned int altMask = 0;

int lookUpKeyWithItsOwnModifiers (XKeyEvent* event, const char* text, int textSize, KeySym* symbol, XComposeStatus* status)
{
    const auto result = lookUpKeyAsJuceDoes (event, text, textSize, symbol, status);

    // X's KeyPress (2): JUCE's headers hide the macro's name.
    if (event != nullptr && event->type == 2)
    {
        int held = 0;

        if ((event->state & ShiftMask) != 0)
            held |= juce::ModifierKeys::shiftModifier;

        if ((event->state & ControlMask) != 0)
            held |= juce::ModifierKeys::ctrlModifier;

        if (altMask != 0 && (event->state & altMask) != 0)
            held |= juce::ModifierKeys::altModifier;

        constexpr int keyboardModifiers = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
        auto& modifiers = juce::ModifierKeys::currentModifiers;
        modifiers = modifiers.withoutFlags (keyboardModifiers).withFlags (held);
    }

    return result;
}

unsigned int findAltMask (::Display* display)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto altCode = x->xKeysymToKeycode (display, XK_Alt_L);
    auto* mapping = x->xGetModifierMapping (display);
    unsigned int mask = 0;

    if (mapping == nullptr)
        return 0;

    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int key = 0; key < mapping->max_keypermod; ++key)
            if (altCode != 0 && mapping->modifiermap[modifier * mapping->max_keypermod + key] == altCode)
                mask = 1u << modifier;

    x->xFreeModifiermap (mapping);
    return mask;
}
} // namespace

KeyEventModifiers::KeyEventModifiers()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || lookUpKeyAsJuceDoes != nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    altMask = findAltMask (display);
    auto* x = juce::X11Symbols::getInstance();
    lookUpKeyAsJuceDoes = x->xLookupString;
    x->xLookupString = lookUpKeyWithItsOwnModifiers;
    installed = true;
}

KeyEventModifiers::~KeyEventModifiers()
{
    if (! installed)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstanceWithoutCreating();

    // JUCE's table of X calls may have gone already, and ours with it.
    if (x == nullptr)
    {
        lookUpKeyAsJuceDoes = nullptr;
        return;
    }

    // Left in place (for ever) when someone else has put a reader of their own over it.
    if (x->xLookupString == lookUpKeyWithItsOwnModifiers)
    {
        x->xLookupString = lookUpKeyAsJuceDoes;
        lookUpKeyAsJuceDoes = nullptr;
    }
}
} // namespace velmora::Lirado
