#pragma once

#include "engine/PluginScanner.h"

namespace velmora::Lirado
{
/** Lets the code that starts a plug-in scan wait until the scan is over. Register it with the scanner
    before any other listener: listeners are told last-registered first, so this one is told last and
    nothing touches the scanner after it. */
class ScanFinishedListener : public PluginScanner::Listener
{
public:
    /** Signals the event. [message thread] */
    void scanFinished() override;

    /** Waits until `scanFinished` has been called, at most `timeoutMs` milliseconds (-1: for ever); the
        event resets itself when the wait returns.
        @returns true when the scan finished. [the starting thread, never the message thread] */
    bool waitForScanFinished (int timeoutMs = -1);

private:
    juce::WaitableEvent finished; // auto-reset
};

} // namespace velmora::Lirado
