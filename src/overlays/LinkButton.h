#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado
{
/** A hyperlink button whose click hands its address to `onOpen` and does nothing without one. The
    framework's own click handling would launch the browser through a shell; whoever shows the
    button passes the application's opener instead. [message thread] */
class LinkButton : public juce::HyperlinkButton
{
public:
    /** Called with the button's address on every click. */
    std::function<void (const juce::URL&)> onOpen;

protected:
    void clicked() override
    {
        if (onOpen != nullptr)
            onOpen (getURL());
    }
};
} // namespace velmora::Lirado
